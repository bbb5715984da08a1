#include "platform/GlobalHotKey.h"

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
    // A connection of our own: the grabbed key arrives as an event for a root window, which Qt's
    // connection would drop, and the grab ends with this connection whatever happens.
    Display *display = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    HotKey::Chord chord;
    int keycode = 0;
    QList<unsigned> grabbedSets; // empty while nothing is grabbed
    bool held = false; // the key is down: its repeats do not toggle again
    // Why the chord is not grabbed, said once until a grab holds again.
    bool problemLogged = false;

    ~Private()
    {
        close();
        notifier.reset();
    }

    // Grabs the chord's key at its keycode in the current keymap, on every screen.
    HotKey::Grab grab();
    void ungrab();
    void close();
    // The keymap changed: grabs the key again where it now lies.
    void keymapChanged();
    void logProblemOnce(HotKey::Grab why);
};

HotKey::Grab GlobalHotKey::Private::grab()
{
    keycode = X11Support::keycodeNamed(display, chord.keyName.toLatin1().constData(), chord.keysym);
    if (keycode == 0)
        return HotKey::Grab::keyMissing;
    const QList<unsigned> sets = HotKey::grabModifierSets(chord.modifiers,
                                                          XkbKeysymToModifiers(display, XK_Num_Lock));
    grabRefused = false;
    XSync(display, 0);
    const XErrorHandler previous = XSetErrorHandler(noteRefusal);
    for (Window root : X11Support::rootWindows(display)) {
        for (unsigned set : sets)
            XGrabKey(display, keycode, set, root, 0, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, 0);
    XSetErrorHandler(previous);
    grabbedSets = sets;
    if (grabRefused) {
        // Some sets may have been granted: none is kept, so the key behaves the same with or
        // without the locks.
        ungrab();
        return HotKey::Grab::inUse;
    }
    return HotKey::Grab::taken;
}

void GlobalHotKey::Private::ungrab()
{
    if (grabbedSets.isEmpty())
        return;
    for (Window root : X11Support::rootWindows(display)) {
        for (unsigned set : std::as_const(grabbedSets))
            XUngrabKey(display, keycode, set, root);
    }
    grabbedSets.clear();
    held = false;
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

void GlobalHotKey::Private::keymapChanged()
{
    const int newKeycode = X11Support::keycodeNamed(display, chord.keyName.toLatin1().constData(),
                                                    chord.keysym);
    const QList<unsigned> newSets = HotKey::grabModifierSets(chord.modifiers,
                                                             XkbKeysymToModifiers(display, XK_Num_Lock));
    // Tools such as xdotool change the keymap for a moment all the time: keep a grab that holds.
    if (!grabbedSets.isEmpty() && newKeycode == keycode && newSets == grabbedSets)
        return;
    ungrab();
    const HotKey::Grab result = grab();
    if (result == HotKey::Grab::taken)
        problemLogged = false;
    else
        logProblemOnce(result);
}

void GlobalHotKey::Private::logProblemOnce(HotKey::Grab why)
{
    if (problemLogged)
        return;
    problemLogged = true;
    const QByteArray chordText = HotKey::label(chord).toUtf8();
    if (why == HotKey::Grab::keyMissing)
        qCWarning(lcHotKey,
                  "The keymap has no key for %s: the global hot key is off until the "
                  "keymap changes",
                  chordText.constData());
    else
        qCWarning(lcHotKey, "Another program holds %s: the global hot key is off",
                  chordText.constData());
}

GlobalHotKey::GlobalHotKey(const HotKey::Chord &chord, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->chord = chord;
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
    if (const HotKey::Grab result = d->grab(); result != HotKey::Grab::taken)
        d->logProblemOnce(result);
    // Kept open whatever became of the grab: the next keymap change tries again.
    d->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d->display), QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, &GlobalHotKey::readEvents);
    // Events may already sit in Xlib's queue, where the notifier does not see them.
    QMetaObject::invokeMethod(this, &GlobalHotKey::readEvents, Qt::QueuedConnection);
}

GlobalHotKey::~GlobalHotKey() = default;

bool GlobalHotKey::isActive() const
{
    return d->display && !d->grabbedSets.isEmpty();
}

HotKey::Chord GlobalHotKey::chord() const
{
    return d->chord;
}

HotKey::Grab GlobalHotKey::setChord(const HotKey::Chord &chord)
{
    if (!d->display) {
        d->chord = chord;
        return HotKey::Grab::taken;
    }
    const HotKey::Chord previous = d->chord;
    d->ungrab();
    d->chord = chord;
    const HotKey::Grab result = d->grab();
    if (result == HotKey::Grab::taken) {
        d->problemLogged = false;
        return result;
    }
    d->chord = previous;
    if (d->grab() != HotKey::Grab::taken)
        d->problemLogged = true; // it was not grabbed before either, and that was said
    return result;
}

bool GlobalHotKey::matches(quint32 keycode, unsigned state) const
{
    return d->display && int(keycode) == d->keycode && HotKey::modifiersMatch(d->chord, state);
}

void GlobalHotKey::release()
{
    d->close();
}

std::optional<HotKey::Chord> GlobalHotKey::chordOfKey(quint32 keycode, unsigned state)
{
    Display *display = X11Support::qtDisplay();
    if (!display)
        return std::nullopt;
    HotKey::Chord chord;
    chord.modifiers = state & HotKey::chordMask;
    chord.keyName = QString::fromLatin1(X11Support::keyNameOf(display, int(keycode)));
    chord.keysym = quint32(XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0));
    if (chord.keyName.isEmpty() && chord.keysym == 0)
        return std::nullopt;
    return chord;
}

void GlobalHotKey::readEvents()
{
    QPointer<GlobalHotKey> self(this);
    while (d->display && XPending(d->display) > 0) {
        XEvent event;
        XNextEvent(d->display, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request != MappingPointer)
                d->keymapChanged();
            continue;
        }
        if ((event.type != KeyPress && event.type != KeyRelease) || int(event.xkey.keycode) != d->keycode
            || d->grabbedSets.isEmpty())
            continue;
        if (event.type == KeyRelease) {
            d->held = false;
            continue;
        }
        if (d->held || !HotKey::modifiersMatch(d->chord, event.xkey.state))
            continue;
        d->held = true;
        emit activated();
        if (!self) // a receiver may delete the hot key
            return;
    }
}

} // namespace wendlark
