#pragma once

// Private to platform/: the one header that brings in Xlib. Include it after every Qt and project
// header and before the other X11 headers: Xlib defines macros (None, Bool, Status, KeyPress,
// FocusIn, ...) that collide with names in Qt's headers and ours.

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QPoint>

#include <optional>

#include <X11/Xlib.h>

namespace wendlark::X11Support {

// X11's "no window" and "no atom", for Xlib's `None` macro.
inline constexpr unsigned long noWindow = 0;

// The core state bits of the five mouse buttons (the wheel's included).
inline constexpr unsigned anyButtonMask = Button1Mask | Button2Mask | Button3Mask | Button4Mask
                                        | Button5Mask;

// Whether the X server at `display` (as $DISPLAY) accepts a connection of ours: asked before Qt
// opens its own, which aborts the process when the server refuses it.
bool displayAccepts(const QByteArray &display);

// Qt's own connection, or nullptr when the application does not run on X11 (offscreen, Wayland).
Display *qtDisplay();

// Qt's connection, or nullptr after logging `message` once per `logged` flag: where there is no X11
// display, every facility of the platform layer does nothing but log once.
Display *displayOrLogOnce(bool &logged, const QLoggingCategory &category, const char *message);

Atom atom(Display *display, const char *name);
Window rootWindow(Display *display);
// The root window of every screen of the display, the default screen's first.
QList<Window> rootWindows(Display *display);

// A 32-bit property (windows, atoms, cardinals) as a list; empty when absent or of another type.
QList<unsigned long> property32(Display *display, Window window, Atom property, Atom type);

struct PointerState {
    QPoint position; // root window coordinates, in the server's pixels
    bool buttonHeld = false; // any of anyButtonMask
};

// Where the pointer is now, asked of the server; nothing when it is on another X screen.
std::optional<PointerState> queryPointer(Display *display);

// Whether a window manager has announced itself (_NET_SUPPORTING_WM_CHECK on the root window).
bool managerAnnounced(Display *display);

// Whether the window manager announces `feature` in _NET_SUPPORTED.
bool managerSupports(Display *display, const char *feature);

// Whether `window` still exists and is mapped and viewable.
bool isViewable(Display *display, Window window);

// The child of the root that holds `window`: the frame a window manager put around a top level.
Window topLevelOf(Display *display, Window window);

// Whether `window` is, or lies inside, a top level of this application.
bool isOwnWindow(Display *display, Window window);

// Whether the keyboard goes to one of this application's windows right now, asked of the server
// (Qt learns of focus changes later, and only for its own windows).
bool keyboardIsOurs(Display *display);

// The keycode of the key with the XKB name `xkbName` ("TLDE"), or, where the server names no
// keys, the first key that carries `fallback`; 0 when there is none.
int keycodeNamed(Display *display, const char *xkbName, unsigned long fallback);
// The XKB name of the key at `keycode` ("TLDE"); empty where the server names no keys.
QByteArray keyNameOf(Display *display, int keycode);

// A client message about `window` to the root, as EWMH asks of clients that change their state.
void sendToRoot(Display *display, Window window, const char *messageType, long l0, long l1 = 0,
                long l2 = 0, long l3 = 0);

} // namespace wendlark::X11Support
