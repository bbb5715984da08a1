#include <QGuiApplication>
#include <QWindow>

#include "platform/X11Support.h"

#include <X11/XKBlib.h>
#include <xcb/xcb.h>
#include <X11/Xatom.h>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace wendlark::X11Support {

bool displayAccepts(const QByteArray &display)
{
    // XCB writes the server's refusal to our error output itself; the user gets our one line
    // alone. Asked before any thread exists, so borrowing the descriptor disturbs nobody.
    const int savedErrors = ::dup(STDERR_FILENO);
    const int discard = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedErrors >= 0 && discard >= 0)
        ::dup2(discard, STDERR_FILENO);
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool accepted = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (savedErrors >= 0 && discard >= 0)
        ::dup2(savedErrors, STDERR_FILENO);
    if (discard >= 0)
        ::close(discard);
    if (savedErrors >= 0)
        ::close(savedErrors);
    return accepted;
}

Display *qtDisplay()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

Display *displayOrLogOnce(bool &logged, const QLoggingCategory &category, const char *message)
{
    Display *display = qtDisplay();
    if (!display && !logged) {
        logged = true;
        qCWarning(category, "%s", message);
    }
    return display;
}

Atom atom(Display *display, const char *name)
{
    return XInternAtom(display, name, 0);
}

Window rootWindow(Display *display)
{
    return DefaultRootWindow(display);
}

QList<Window> rootWindows(Display *display)
{
    QList<Window> roots{rootWindow(display)};
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        if (!roots.contains(RootWindow(display, screen)))
            roots.append(RootWindow(display, screen));
    }
    return roots;
}

QList<unsigned long> property32(Display *display, Window window, Atom property, Atom type)
{
    Atom actualType = noWindow;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    QList<unsigned long> values;
    if (XGetWindowProperty(display, window, property, 0, 1024, 0, type, &actualType, &format, &count,
                           &remaining, &data)
            == 0
        && data && actualType == type && format == 32) {
        // Xlib hands 32-bit items back as longs.
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            values.append(items[i]);
    }
    if (data)
        XFree(data);
    return values;
}

std::optional<PointerState> queryPointer(Display *display)
{
    Window root = noWindow;
    Window child = noWindow;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, rootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask))
        return std::nullopt;
    return PointerState{QPoint(rootX, rootY), (mask & anyButtonMask) != 0};
}

bool managerAnnounced(Display *display)
{
    return !property32(display, rootWindow(display), atom(display, "_NET_SUPPORTING_WM_CHECK"),
                       XA_WINDOW)
                .isEmpty();
}

bool managerSupports(Display *display, const char *feature)
{
    const QList<unsigned long> supported = property32(display, rootWindow(display),
                                                      atom(display, "_NET_SUPPORTED"), XA_ATOM);
    return supported.contains(atom(display, feature));
}

bool isViewable(Display *display, Window window)
{
    if (window == noWindow)
        return false;
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

Window topLevelOf(Display *display, Window window)
{
    const Window root = rootWindow(display);
    Window current = window;
    while (current != noWindow && current != root) {
        Window rootReturn = noWindow;
        Window parent = noWindow;
        Window *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, current, &rootReturn, &parent, &children, &count) == 0)
            return noWindow;
        if (children)
            XFree(children);
        if (parent == root)
            return current;
        current = parent;
    }
    return noWindow;
}

bool isOwnWindow(Display *display, Window window)
{
    const Window top = topLevelOf(display, window);
    if (top == noWindow)
        return false;
    const QList<QWindow *> windows = QGuiApplication::allWindows();
    for (QWindow *own : windows) {
        // winId() of a window without a native handle would create one.
        if (!own->handle())
            continue;
        const Window id = Window(own->winId());
        if (id == window || topLevelOf(display, id) == top)
            return true;
    }
    return false;
}

bool keyboardIsOurs(Display *display)
{
    Window focus = noWindow;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    if (focus == PointerRoot) {
        // The keyboard follows the pointer: it goes to the top level beneath it.
        Window rootReturn = noWindow;
        Window child = noWindow;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        XQueryPointer(display, rootWindow(display), &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
        focus = child;
    }
    return focus != noWindow && isOwnWindow(display, focus);
}

int keycodeNamed(Display *display, const char *xkbName, unsigned long fallback)
{
    int keycode = 0;
    XkbDescPtr keyboard = *xkbName ? XkbGetMap(display, 0, XkbUseCoreKbd) : nullptr;
    if (keyboard) {
        if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == 0 && keyboard->names
            && keyboard->names->keys) {
            for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
                if (std::strncmp(keyboard->names->keys[code].name, xkbName, XkbKeyNameLength) == 0) {
                    keycode = code;
                    break;
                }
            }
        }
        XkbFreeKeyboard(keyboard, 0, 1);
    }
    return keycode != 0 ? keycode : XKeysymToKeycode(display, fallback);
}

QByteArray keyNameOf(Display *display, int keycode)
{
    QByteArray name;
    if (XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd)) {
        if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == 0 && keyboard->names
            && keyboard->names->keys && keycode >= keyboard->min_key_code
            && keycode <= keyboard->max_key_code) {
            const char *raw = keyboard->names->keys[keycode].name;
            name = QByteArray(raw, int(qstrnlen(raw, XkbKeyNameLength)));
        }
        XkbFreeKeyboard(keyboard, 0, 1);
    }
    return name;
}

void sendToRoot(Display *display, Window window, const char *messageType, long l0, long l1, long l2,
                long l3)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, messageType);
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    XSendEvent(display, rootWindow(display), 0, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

} // namespace wendlark::X11Support
