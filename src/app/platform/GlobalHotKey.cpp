#include "platform/GlobalHotKey.h"

#include "base/HotKey.h"

#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>

#include "platform/X11Support.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace wendlark {

namespace {

Q_LOGGING_CATEGORY(lcHotKey, "com.wendlark.GlobalHotKey", QtInfoMsg)

bool loggedNoDisplay = false;
bool loggedNotGrabbed = false;

// Xlib reports a refused grab only through the error handler, and only once the request is done.
bool grabRefused = false;

int noteRefusal(Display *, XErrorEvent *error)
{
    if (error->error_code == BadAccess)
        grabRefused = true;
    return 0;
}

} // namespace

struct GlobalHotKey::Private {
    // A connection of our own: the grabbed key arrives as an event for the root window, which
    // Qt's connection would drop, and the grab ends with this connection whatever happens.
    Display *display = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    int keycode = 0;
    QList<unsigned> grabbedSets;
    bool held = false; // the key is down: its repeats do not toggle again

    ~Private()
    {
        close();
        notifier.reset();
    }

    enum class Grab { taken, noKey, heldElsewhere };

    // Grabs the key at its keycode in the current keymap.
    Grab grab();
    void ungrab();
    void close();
    // The keymap changed: grabs the key again where it now lies.
    Grab regrab();
    // Logs once why the key is not ours and lets go of the connection.
    void giveUp(Grab why);
};

GlobalHotKey::Private::Grab GlobalHotKey::Private::grab()
{
    keycode = X11Support::keycodeNamed(display, HotKey::xkbKeyName, HotKey::graveKeysym);
    if (keycode == 0)
        return Grab::noKey;
    const QList<unsigned> sets = HotKey::grabModifierSets(XkbKeysymToModifiers(display, XK_Num_Lock));
    grabRefused = false;
    XSync(display, 0);
    const XErrorHandler previous = XSetErrorHandler(noteRefusal);
    for (unsigned set : sets)
        XGrabKey(display, keycode, set, X11Support::rootWindow(display), 0, GrabModeAsync,
                 GrabModeAsync);
    XSync(display, 0);
    XSetErrorHandler(previous);
    grabbedSets = sets;
    if (grabRefused) {
        // Some sets may have been granted: none is kept, so the key behaves the same with or
        // without the locks.
        ungrab();
        return Grab::heldElsewhere;
    }
    return Grab::taken;
}

void GlobalHotKey::Private::ungrab()
{
    for (unsigned set : std::as_const(grabbedSets))
        XUngrabKey(display, keycode, set, X11Support::rootWindow(display));
    grabbedSets.clear();
    XSync(display, 0);
}

void GlobalHotKey::Private::close()
{
    // Disabled, not deleted: close() may run inside the notifier's own signal.
    if (notifier)
        notifier->setEnabled(false);
    if (!display)
        return;
    ungrab();
    XCloseDisplay(display);
    display = nullptr;
}

GlobalHotKey::Private::Grab GlobalHotKey::Private::regrab()
{
    const int previousKeycode = keycode;
    const QList<unsigned> previousSets = grabbedSets;
    const int newKeycode = X11Support::keycodeNamed(display, HotKey::xkbKeyName, HotKey::graveKeysym);
    const QList<unsigned> newSets =
        HotKey::grabModifierSets(XkbKeysymToModifiers(display, XK_Num_Lock));
    // Tools such as xdotool change the keymap for a moment all the time: keep a grab that holds.
    if (newKeycode == previousKeycode && newSets == previousSets)
        return Grab::taken;
    ungrab();
    return grab();
}

void GlobalHotKey::Private::giveUp(Grab why)
{
    close();
    if (loggedNotGrabbed)
        return;
    loggedNotGrabbed = true;
    if (why == Grab::noKey)
        qCWarning(lcHotKey, "The keyboard has no backtick key: the global hot key is off");
    else
        qCWarning(lcHotKey, "Another program holds Control+backtick: the global hot key is off");
}

GlobalHotKey::GlobalHotKey(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    Display *qt = X11Support::displayOrLogOnce(loggedNoDisplay, lcHotKey(),
                                               "No X11 display: the global hot key is off");
    if (!qt)
        return;
    d->display = XOpenDisplay(DisplayString(qt));
    if (!d->display) {
        qCWarning(lcHotKey, "Could not open the X11 display: the global hot key is off");
        return;
    }
    // A held key then repeats as presses alone, so a press while held is a repeat.
    XkbSetDetectableAutoRepeat(d->display, 1, nullptr);
    if (const Private::Grab result = d->grab(); result != Private::Grab::taken) {
        d->giveUp(result);
        return;
    }
    d->notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(d->display), QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, &GlobalHotKey::readEvents);
    // Events may already sit in Xlib's queue, where the notifier does not see them.
    QMetaObject::invokeMethod(this, &GlobalHotKey::readEvents, Qt::QueuedConnection);
}

GlobalHotKey::~GlobalHotKey() = default;

bool GlobalHotKey::isActive() const
{
    return d->display != nullptr;
}

void GlobalHotKey::release()
{
    d->close();
}

void GlobalHotKey::readEvents()
{
    QPointer<GlobalHotKey> self(this);
    while (d->display && XPending(d->display) > 0) {
        XEvent event;
        XNextEvent(d->display, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            if (const Private::Grab result = d->regrab(); result != Private::Grab::taken)
                d->giveUp(result);
            continue;
        }
        if ((event.type != KeyPress && event.type != KeyRelease)
            || int(event.xkey.keycode) != d->keycode)
            continue;
        if (event.type == KeyRelease) {
            d->held = false;
            continue;
        }
        if (d->held || !HotKey::modifiersMatch(event.xkey.state))
            continue;
        d->held = true;
        emit activated();
        if (!self) // a receiver may delete the hot key
            return;
    }
}

} // namespace wendlark
