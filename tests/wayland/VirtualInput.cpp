// A keyboard and a pointer of the tests' own on a Wayland compositor (the virtual keyboard
// protocol with a us keymap and the wlr virtual pointer protocol, or else KWin's fake input, whose
// keys go through KWin's own us keymap): types into whatever has the keyboard and moves the
// pointer, as a person would. They stay plugged in while it runs, since a
// seat whose last keyboard goes away takes the keyboard from every client, and it reads its work
// from its standard input, a line each: "type <text>", "chord <keys>" (an xkb chord like
// "ctrl+grave" or "Return"), "move <x> <y> <width> <height>" (a point of an output of that
// size), "click <x> <y> <width> <height>" (a move, then the left button), "rightclick ..." (the
// same with the right button), "press" and "release" (the left button held down where the
// pointer is, and let go: a drag between them), or "wheel <steps>" (the wheel turned down that
// many notches where the pointer is); it answers "ok" or "error" on its output once the compositor
// has them.

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

wl_seat *seat = nullptr;
zwp_virtual_keyboard_manager_v1 *manager = nullptr;
zwlr_virtual_pointer_manager_v1 *pointers = nullptr;
org_kde_kwin_fake_input *fakeInput = nullptr;

void announced(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        manager = static_cast<zwp_virtual_keyboard_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointers = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        fakeInput = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void removed(void *, wl_registry *, uint32_t)
{
}

const wl_registry_listener listener = {announced, removed};

struct Stroke {
    xkb_keycode_t keycode;
    xkb_mod_mask_t mods;
};

uint32_t now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// The key and the modifiers of the keymap's first level that make `sym`.
bool strokeFor(xkb_keymap *keymap, xkb_keysym_t sym, Stroke &stroke)
{
    const xkb_mod_mask_t shift = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap);
         ++key) {
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t *syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, level, &syms) == 1 && syms[0] == sym) {
                stroke = {key, level == 1 ? shift : 0};
                return true;
            }
        }
    }
    return false;
}

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fputs("no Wayland display\n", stderr);
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    const bool virtualDevices = seat && manager && pointers;
    if (!virtualDevices && !fakeInput) {
        std::fputs("the compositor has no virtual keyboard or pointer\n", stderr);
        return 1;
    }
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    zwp_virtual_keyboard_v1 *keyboard = nullptr;
    zwlr_virtual_pointer_v1 *pointer = nullptr;
    if (virtualDevices) {
        char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("wendlark-test-keymap", MFD_CLOEXEC);
        if (fd < 0 || write(fd, text, size) != ssize_t(size))
            return 1;
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
        zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
        pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
    } else {
        // KWin takes events from a fake input device only once it asked to be let in.
        org_kde_kwin_fake_input_authenticate(fakeInput, "wendlark tests", "drive the panel");
    }
    // On KWin the point is in the compositor's own coordinates, where the tests' one output
    // starts at the origin.
    auto move = [&](const std::string &where) {
        unsigned x = 0, y = 0, width = 0, height = 0;
        if (std::sscanf(where.c_str(), "%u %u %u %u", &x, &y, &width, &height) != 4)
            return false;
        if (pointer) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else {
            org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_int(int(x)),
                                                            wl_fixed_from_int(int(y)));
        }
        wl_display_roundtrip(display);
        return true;
    };
    // A button (evdev's BTN_LEFT or BTN_RIGHT) pressed or let go where the pointer is.
    constexpr uint32_t leftButton = 0x110;
    constexpr uint32_t rightButton = 0x111;
    auto button = [&](uint32_t code, uint32_t state) {
        if (pointer) {
            zwlr_virtual_pointer_v1_button(pointer, now(), code, state);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else {
            org_kde_kwin_fake_input_button(fakeInput, code, state);
        }
        wl_display_roundtrip(display);
        return true;
    };
    // A notch as KWin counts one; wlroots counts 10, where it only scrolls further.
    auto wheel = [&](const std::string &steps) {
        const int count = std::atoi(steps.c_str());
        for (int step = 0; step < count; ++step) {
            if (pointer) {
                zwlr_virtual_pointer_v1_axis(pointer, now(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                             wl_fixed_from_int(15));
                zwlr_virtual_pointer_v1_frame(pointer);
            } else {
                org_kde_kwin_fake_input_axis(fakeInput, WL_POINTER_AXIS_VERTICAL_SCROLL,
                                             wl_fixed_from_int(15));
            }
            wl_display_roundtrip(display);
        }
        return count > 0;
    };
    auto click = [&](uint32_t code) {
        return button(code, WL_POINTER_BUTTON_STATE_PRESSED)
            && button(code, WL_POINTER_BUTTON_STATE_RELEASED);
    };
    xkb_state *state = xkb_state_new(keymap);
    auto send = [&](xkb_keycode_t key, bool down) {
        xkb_state_update_key(state, key, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        const uint32_t keyState = down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED;
        // Evdev numbers are XKB's less 8. KWin's fake keys carry no modifiers: its own keymap
        // sees the modifier keys go down.
        if (keyboard) {
            zwp_virtual_keyboard_v1_key(keyboard, now(), key - 8, keyState);
            zwp_virtual_keyboard_v1_modifiers(keyboard,
                                              xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                              xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                              xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED), 0);
        } else {
            org_kde_kwin_fake_input_keyboard_key(fakeInput, key - 8, keyState);
        }
        wl_display_roundtrip(display);
    };
    Stroke shift{};
    strokeFor(keymap, XKB_KEY_Shift_L, shift);
    auto press = [&](const std::vector<Stroke> &chord) {
        const bool shifted = chord.size() == 1 && chord.front().mods != 0;
        if (shifted)
            send(shift.keycode, true);
        for (const Stroke &s : chord)
            send(s.keycode, true);
        for (auto it = chord.rbegin(); it != chord.rend(); ++it)
            send(it->keycode, false);
        if (shifted)
            send(shift.keycode, false);
    };
    // Every part but the last is a modifier held while the last is pressed.
    auto pressChord = [&](std::string rest) {
        std::vector<Stroke> chord;
        for (;;) {
            const size_t plus = rest.find('+');
            const std::string part = rest.substr(0, plus);
            const std::string name = part == "ctrl"  ? "Control_L"
                                   : part == "shift" ? "Shift_L"
                                   : part == "super" ? "Super_L"
                                   : part == "alt"   ? "Alt_L"
                                                     : part;
            Stroke stroke{};
            if (!strokeFor(keymap, xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS), stroke))
                return false;
            chord.push_back(stroke);
            if (plus == std::string::npos)
                break;
            rest = rest.substr(plus + 1);
        }
        press(chord);
        return true;
    };
    auto typeText = [&](const std::string &typed) {
        for (const char c : typed) {
            Stroke stroke{};
            if (!strokeFor(keymap, xkb_utf32_to_keysym(uint32_t(c)), stroke))
                return false;
            press({stroke});
        }
        return true;
    };
    wl_display_roundtrip(display);
    std::puts("ready");
    std::fflush(stdout);
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string command(line);
        while (!command.empty() && command.back() == '\n')
            command.pop_back();
        bool done = false;
        if (command.rfind("type ", 0) == 0)
            done = typeText(command.substr(5));
        else if (command.rfind("chord ", 0) == 0)
            done = pressChord(command.substr(6));
        else if (command.rfind("move ", 0) == 0)
            done = move(command.substr(5));
        else if (command.rfind("click ", 0) == 0)
            done = move(command.substr(6)) && click(leftButton);
        else if (command.rfind("rightclick ", 0) == 0)
            done = move(command.substr(11)) && click(rightButton);
        else if (command == "press")
            done = button(leftButton, WL_POINTER_BUTTON_STATE_PRESSED);
        else if (command == "release")
            done = button(leftButton, WL_POINTER_BUTTON_STATE_RELEASED);
        else if (command.rfind("wheel ", 0) == 0)
            done = wheel(command.substr(6));
        std::puts(done ? "ok" : "error");
        std::fflush(stdout);
    }
    if (keyboard)
        zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
