#pragma once

#include <QtGlobal>

#include <functional>

class QObject;
class QWindow;

// The window manager's side of the panel window on X11: EWMH states and hints set on a QWindow's
// native window, and who has the keyboard. Each call works on a window that is shown or not yet
// shown: it writes the property a window manager reads when it takes the window on, and sends the
// request EWMH asks for once it has. Nothing here recreates the window; a QWindow without a native
// window gets one (for a QWidget, pass windowHandle() once winId() made it). Without an X11
// display every call logs once (for all of them together) and does nothing.
namespace wendlark::X11Window {

// Whether windows are X11 windows here.
bool isAvailable();

// Whether they are X11 windows of a Wayland session (XWayland): the X server sees the pointer
// only while it is over an X window, and keeps the last place it saw it there.
bool isXWayland();

// On every desktop (_NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE_STICKY); off puts it on the
// current desktop only.
void setSticky(QWindow *window, bool sticky);

// Above normal windows (_NET_WM_STATE_ABOVE).
void setKeepAbove(QWindow *window, bool above);

// Left out of taskbars and pagers (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER).
void setSkipTaskbar(QWindow *window, bool skip);

// Clicks and pointer moves pass through to whatever lies beneath (an empty input shape), as the
// collapsed pill needs on X11; off gives the window its whole area back.
void setTransparentForInput(QWindow *window, bool transparent);

// Whether the window manager may give the window the keyboard (WM_HINTS input). A window that
// refuses it is not focused by clicks, by mapping or by activate(); refusing does not take the
// keyboard from it when it has it (KeyboardHandback does).
void setAcceptsFocus(QWindow *window, bool accepts);

// Asks the window manager to make the window active and give it the keyboard, as a pager would
// ask, so focus-stealing prevention lets it through (a hot key pressed in another application is
// not our user time). The window must accept focus.
void activate(QWindow *window);

// Whether the window manager gives our windows the keyboard when they ask for it (activate(), or
// a focus set on them). Judged from what it announces: one that can keep a window above others
// (_NET_WM_STATE_ABOVE in _NET_SUPPORTED) manages desktop windows such as the panel. weston's
// announces only moving, the full-screen and maximized states and the active window, and on
// weston 10 the _NET_ACTIVE_WINDOW message changes nothing, a focus we set is set back at once,
// and a utility window such as the panel is activated neither when mapped nor when clicked.
// Without a window manager the focus is ours to set: true.
bool managerGivesFocus();

// Calls `answer` once, on the main thread, with managerGivesFocus(): as soon as a window manager
// has announced itself, or after a while without one. A compositor may start XWayland, and its
// window manager with it, only for our first connection. Nothing is called once `context` is gone.
void askManagerGivesFocus(QObject *context, std::function<void(bool)> answer);

// The active window of the desktop (_NET_ACTIVE_WINDOW; without a window manager that keeps it,
// the focus window); 0 when there is none.
quint64 activeWindow();

// Whether the X11 window `window` is, or lies inside, one of this application's windows.
bool isOwnWindow(quint64 window);

// Whether the keyboard goes to another application's window (or to nobody) right now.
bool anotherApplicationHasKeyboard();

} // namespace wendlark::X11Window
