#include "platform/X11Window.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QWindow>

#include <memory>

#include "platform/X11Support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>


namespace wendlark::X11Window {

namespace {

Q_LOGGING_CATEGORY(lcWindow, "com.wendlark.X11Window", QtInfoMsg)

bool loggedNoDisplay = false;

constexpr long allDesktops = 0xFFFFFFFF;
constexpr long sourceApplication = 1;
constexpr long sourcePager = 2;
// How long a window manager that XWayland starts with may take to announce itself, asked so often.
constexpr int managerWaitMs = 3000;
constexpr int managerPollMs = 50;

Display *display()
{
    return X11Support::displayOrLogOnce(loggedNoDisplay, lcWindow(),
                                        "No X11 display: window states and focus are left alone");
}

Window nativeWindow(QWindow *window)
{
    return window ? Window(window->winId()) : X11Support::noWindow;
}

void replaceProperty(Display *d, Window w, const char *name, Atom type,
                     const QList<unsigned long> &values)
{
    const auto *data = reinterpret_cast<const unsigned char *>(values.constData());
    XChangeProperty(d, w, X11Support::atom(d, name), type, 32, PropModeReplace, data,
                    int(values.size()));
}

// Adds or removes states, in the property and through the window manager.
void changeStates(QWindow *window, bool on, const char *first, const char *second = nullptr)
{
    Display *d = display();
    const Window w = nativeWindow(window);
    if (!d || w == X11Support::noWindow)
        return;
    const Atom stateAtom = X11Support::atom(d, "_NET_WM_STATE");
    const Atom firstAtom = X11Support::atom(d, first);
    const Atom secondAtom = second ? X11Support::atom(d, second) : X11Support::noWindow;
    QList<unsigned long> states = X11Support::property32(d, w, stateAtom, XA_ATOM);
    for (const Atom a : {firstAtom, secondAtom}) {
        if (a == X11Support::noWindow)
            continue;
        states.removeAll(a);
        if (on)
            states.append(a);
    }
    replaceProperty(d, w, "_NET_WM_STATE", XA_ATOM, states);
    X11Support::sendToRoot(d, w, "_NET_WM_STATE", on ? 1 : 0, long(firstAtom), long(secondAtom),
                           sourceApplication);
}

} // namespace

bool isAvailable()
{
    return X11Support::qtDisplay() != nullptr;
}

bool isXWayland()
{
    // As the session was told apart at start: XWayland of this session serves the display.
    return isAvailable() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void setSticky(QWindow *window, bool sticky)
{
    changeStates(window, sticky, "_NET_WM_STATE_STICKY");
    Display *d = X11Support::qtDisplay();
    const Window w = nativeWindow(window);
    if (!d || w == X11Support::noWindow)
        return;
    long desktop = allDesktops;
    if (!sticky) {
        const QList<unsigned long> current = X11Support::property32(
            d, X11Support::rootWindow(d), X11Support::atom(d, "_NET_CURRENT_DESKTOP"), XA_CARDINAL);
        desktop = current.isEmpty() ? 0 : long(current.first());
    }
    replaceProperty(d, w, "_NET_WM_DESKTOP", XA_CARDINAL, {static_cast<unsigned long>(desktop)});
    X11Support::sendToRoot(d, w, "_NET_WM_DESKTOP", desktop, sourceApplication);
}

void setKeepAbove(QWindow *window, bool above)
{
    changeStates(window, above, "_NET_WM_STATE_ABOVE");
}

void setSkipTaskbar(QWindow *window, bool skip)
{
    changeStates(window, skip, "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER");
}

void setTransparentForInput(QWindow *window, bool transparent)
{
    Display *d = display();
    const Window w = nativeWindow(window);
    if (!d || w == X11Support::noWindow)
        return;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    // Input shapes came with SHAPE 1.1.
    if (!XShapeQueryExtension(d, &event, &error) || !XShapeQueryVersion(d, &major, &minor)
        || (major == 1 && minor < 1)) {
        qCWarning(lcWindow, "The X server has no input shapes: the window keeps taking clicks");
        return;
    }
    if (transparent)
        XShapeCombineRectangles(d, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, 0);
    else
        XShapeCombineMask(d, w, ShapeInput, 0, 0, X11Support::noWindow, ShapeSet);
    XFlush(d);
}

void setAcceptsFocus(QWindow *window, bool accepts)
{
    Display *d = display();
    const Window w = nativeWindow(window);
    if (!d || w == X11Support::noWindow)
        return;
    XWMHints *hints = XGetWMHints(d, w);
    XWMHints fresh{};
    XWMHints *target = hints ? hints : &fresh;
    target->flags |= InputHint;
    target->input = accepts ? 1 : 0;
    XSetWMHints(d, w, target);
    if (hints)
        XFree(hints);
    XFlush(d);
}

void activate(QWindow *window)
{
    Display *d = display();
    const Window w = nativeWindow(window);
    if (!d || w == X11Support::noWindow)
        return;
    if (X11Support::managerSupports(d, "_NET_ACTIVE_WINDOW")) {
        X11Support::sendToRoot(d, w, "_NET_ACTIVE_WINDOW", sourcePager, CurrentTime,
                               long(activeWindow()));
    } else if (X11Support::isViewable(d, w)) {
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XFlush(d);
    }
}

bool managerGivesFocus()
{
    Display *d = display();
    if (!d)
        return false;
    return !X11Support::managerAnnounced(d) || X11Support::managerSupports(d, "_NET_WM_STATE_ABOVE");
}

void askManagerGivesFocus(QObject *context, std::function<void(bool)> answer)
{
    Display *d = display();
    if (!d || X11Support::managerAnnounced(d)) {
        answer(managerGivesFocus());
        return;
    }
    auto *timer = new QTimer(context);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, context, [d, timer, waited, answer = std::move(answer)] {
        *waited += managerPollMs;
        if (!X11Support::managerAnnounced(d) && *waited < managerWaitMs)
            return;
        timer->stop();
        timer->deleteLater();
        answer(managerGivesFocus());
    });
    timer->start(managerPollMs);
}

quint64 activeWindow()
{
    Display *d = display();
    if (!d)
        return 0;
    if (X11Support::managerSupports(d, "_NET_ACTIVE_WINDOW")) {
        const QList<unsigned long> active = X11Support::property32(
            d, X11Support::rootWindow(d), X11Support::atom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
        return active.isEmpty() ? 0 : quint64(active.first());
    }
    Window focus = X11Support::noWindow;
    int revertTo = 0;
    XGetInputFocus(d, &focus, &revertTo);
    return focus == PointerRoot ? 0 : quint64(focus);
}

bool isOwnWindow(quint64 window)
{
    Display *d = display();
    return d && window != 0 && X11Support::isOwnWindow(d, Window(window));
}

bool anotherApplicationHasKeyboard()
{
    Display *d = display();
    return d && !X11Support::keyboardIsOurs(d);
}

} // namespace wendlark::X11Window
