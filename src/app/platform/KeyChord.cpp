#include "platform/KeyChord.h"

#include "platform/GlobalHotKey.h"

#include <QKeyEvent>

#include <memory>

#include <xkbcommon/xkbcommon.h>

#include "platform/X11Support.h"

namespace wendlark::KeyChord {

namespace {

struct KeymapDeleter {
    void operator()(xkb_keymap *keymap) const { xkb_keymap_unref(keymap); }
};

// The default keymap (xkbcommon's rules and the XKB_DEFAULT_* variables a compositor reads too),
// made once: its key names are evdev's, the same for every layout.
xkb_keymap *defaultKeymap()
{
    static const std::unique_ptr<xkb_keymap, KeymapDeleter> keymap([] {
        xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context)
            return static_cast<xkb_keymap *>(nullptr);
        xkb_keymap *made = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
        xkb_context_unref(context);
        return made;
    }());
    return keymap.get();
}

// The keysym the key gives at `level` of the first layout; 0 for none or several.
xkb_keysym_t keysymAt(xkb_keymap *keymap, xkb_keycode_t key, xkb_level_index_t level)
{
    const xkb_keysym_t *syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap, key, 0, level, &syms) == 1 ? syms[0] : 0;
}

// The key's first-level keysym where `keysym` is one of its levels in `keymap`.
xkb_keysym_t firstLevelGiving(xkb_keymap *keymap, xkb_keycode_t key, xkb_keysym_t keysym)
{
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, key, 0);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
        if (keysymAt(keymap, key, level) == keysym)
            return keysymAt(keymap, key, 0);
    }
    return 0;
}

} // namespace

std::optional<HotKey::Chord> ofKeyEvent(const QKeyEvent &event)
{
    if (X11Support::qtDisplay())
        return GlobalHotKey::chordOfKey(event.nativeScanCode(), event.nativeModifiers());
    return ofEvdevKey(event.nativeScanCode(), event.nativeVirtualKey(), event.modifiers());
}

std::optional<HotKey::Chord> ofEvdevKey(quint32 keycode, quint32 keysym, Qt::KeyboardModifiers modifiers)
{
    HotKey::Chord chord;
    chord.modifiers = HotKey::maskOf(modifiers);
    chord.keysym = xkb_keysym_to_lower(keysym);
    chord.keyName.clear();
    xkb_keymap *keymap = defaultKeymap();
    if (keymap && keycode >= xkb_keymap_min_keycode(keymap)
        && keycode <= xkb_keymap_max_keycode(keymap)) {
        if (const char *name = xkb_keymap_key_get_name(keymap, keycode))
            chord.keyName = QString::fromLatin1(name);
        if (const xkb_keysym_t first = keysym ? firstLevelGiving(keymap, keycode, keysym)
                                              : keysymAt(keymap, keycode, 0))
            chord.keysym = first;
    }
    if (chord.keyName.isEmpty() && chord.keysym == 0)
        return std::nullopt;
    return chord;
}

} // namespace wendlark::KeyChord
