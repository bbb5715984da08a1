#pragma once

#include "base/HotKey.h"

#include <QObject>

#include <memory>
#include <optional>

namespace wendlark {

// The user's hot key chord, wherever the keyboard is: a passive grab on the root window of every
// screen, so the server hands the key to us alone whatever monitor the pointer is on, and neither
// the application that has the keyboard nor a terminal of ours receives it. Lock and NumLock do
// not matter; a held key's repeats do not toggle again. Only this one chord is grabbed. The key is
// found again after every keymap change; where the keymap lacks it or another program holds it,
// it logs once and tries again at the next change. Without an X11 display it logs once and never
// fires.
class GlobalHotKey : public QObject {
    Q_OBJECT

public:
    explicit GlobalHotKey(const HotKey::Chord &chord = HotKey::defaultChord(),
                          QObject *parent = nullptr);
    ~GlobalHotKey() override;

    // Whether the chord is grabbed now (false without X11, while the keymap lacks its key or
    // another program holds it, and after release()).
    bool isActive() const;
    HotKey::Chord chord() const;

    // Grabs `chord` in place of the one held. A chord the server refuses, or whose key the keymap
    // lacks, is not taken: the one held stays grabbed and the result says why. Without X11 every
    // chord is taken, as nothing can be grabbed anyway.
    HotKey::Grab setChord(const HotKey::Chord &chord);

    // Whether a key-down that reached a window of ours (its X keycode and core state, as Qt's
    // native scan code and modifiers carry them) is the chord: it does while a window of ours
    // holds the whole keyboard.
    bool matches(quint32 keycode, unsigned state) const;

    // Gives the key back to the server, as at exit: from then on it goes where the keyboard is.
    void release();

    // The chord a key-down on the application's display makes (its X keycode and core state),
    // by the key's XKB name and base-level keysym; none without X11 or for a key of no name and
    // no keysym.
    static std::optional<HotKey::Chord> chordOfKey(quint32 keycode, unsigned state);

signals:
    void activated();

private:
    struct Private;
    void readEvents();

    std::unique_ptr<Private> d;
};

} // namespace wendlark
