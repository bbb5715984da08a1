#include "platform/KeyboardHandback.h"

#include "platform/X11Window.h"

#include <QWindow>

#include <ranges>

#include "platform/X11Support.h"

#include <X11/Xatom.h>

namespace wendlark {

namespace {

// Docks and desktops never take the keyboard from a collapsing panel.
bool isOrdinaryWindow(Display *d, Window w)
{
    const QList<unsigned long> types = X11Support::property32(
        d, w, X11Support::atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM);
    return !types.contains(X11Support::atom(d, "_NET_WM_WINDOW_TYPE_DOCK"))
        && !types.contains(X11Support::atom(d, "_NET_WM_WINDOW_TYPE_DESKTOP"));
}

// The topmost viewable window of another application, from the manager's stacking list.
Window topmostOtherWindow(Display *d)
{
    const QList<unsigned long> stacking = X11Support::property32(
        d, X11Support::rootWindow(d), X11Support::atom(d, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    for (const unsigned long w : stacking | std::views::reverse) {
        if (!X11Support::isOwnWindow(d, w) && X11Support::isViewable(d, w) && isOrdinaryWindow(d, w))
            return w;
    }
    return X11Support::noWindow;
}

void giveKeyboardTo(Display *d, Window w)
{
    if (w != X11Support::noWindow && X11Support::managerSupports(d, "_NET_ACTIVE_WINDOW")) {
        // As a pager asks: the window manager grants it whatever the window's user time.
        X11Support::sendToRoot(d, w, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
        return;
    }
    XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
    XFlush(d);
}

} // namespace

void KeyboardHandback::remember()
{
    const quint64 active = X11Window::activeWindow();
    if (active != 0 && !X11Window::isOwnWindow(active))
        m_previous = active;
}

void KeyboardHandback::takeKeyboard(QWindow *window)
{
    remember();
    X11Window::activate(window);
}

void KeyboardHandback::handBack()
{
    const quint64 previous = m_previous;
    m_previous = 0;
    Display *d = X11Support::qtDisplay();
    if (!d || !X11Support::keyboardIsOurs(d))
        return;
    Window target = Window(previous);
    if (!X11Support::isViewable(d, target))
        target = topmostOtherWindow(d);
    giveKeyboardTo(d, target);
}

} // namespace wendlark
