#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

// The global hot key: a chord of the user's choosing, Control with the backtick key unless they
// recorded another. Stated over X11's own numbers (the core protocol's modifier bits and keysyms)
// so the rules are tested without a display; the X11 layer in platform/ grabs the chord's key,
// found by its XKB name, with these sets.
namespace wendlark::HotKey {

// The core protocol's key-state bits.
inline constexpr unsigned shiftMask = 1u << 0;
inline constexpr unsigned lockMask = 1u << 1;
inline constexpr unsigned controlMask = 1u << 2;
inline constexpr unsigned mod1Mask = 1u << 3; // Alt
inline constexpr unsigned mod2Mask = 1u << 4; // NumLock on common setups
inline constexpr unsigned mod4Mask = 1u << 6; // Super

// The bits a chord is made of; Lock, NumLock and AltGr's bit never count.
inline constexpr unsigned chordMask = shiftMask | controlMask | mod1Mask | mod4Mask;
// A chord needs one of these: Shift alone would take a letter from every text field.
inline constexpr unsigned requiredMask = controlMask | mod1Mask | mod4Mask;

// A chord's bits as Qt's modifiers, and back: Alt is Mod1 and Super Mod4, as a chord states them.
inline constexpr std::pair<unsigned, Qt::KeyboardModifier> qtModifierOfMask[] = {
    {shiftMask, Qt::ShiftModifier},
    {controlMask, Qt::ControlModifier},
    {mod1Mask, Qt::AltModifier},
    {mod4Mask, Qt::MetaModifier}};

inline Qt::KeyboardModifiers qtModifiers(unsigned mask)
{
    Qt::KeyboardModifiers modifiers;
    for (const auto &[bit, modifier] : qtModifierOfMask)
        modifiers.setFlag(modifier, mask & bit);
    return modifiers;
}

inline unsigned maskOf(Qt::KeyboardModifiers modifiers)
{
    unsigned mask = 0;
    for (const auto &[bit, modifier] : qtModifierOfMask)
        mask |= modifiers.testFlag(modifier) ? bit : 0;
    return mask;
}

// The backtick key's base-level keysym.
inline constexpr quint32 graveKeysym = 0x0060;

struct Chord {
    unsigned modifiers = controlMask; // within chordMask
    // The key by its XKB name, so it stays the same physical key whatever the layout: "TLDE" is
    // the key left of 1 on every keyboard.
    QString keyName = QStringLiteral("TLDE");
    // The key's base-level keysym when it was recorded: the key's label, and the key to look
    // for where the server names no keys.
    quint32 keysym = graveKeysym;

    friend bool operator==(const Chord &, const Chord &) = default;
};

// What became of a try to grab a chord.
enum class Grab {
    taken,
    keyMissing, // the keymap has no such key
    inUse, // the X server refused it: another application holds it
};

// Control with the backtick key.
inline Chord defaultChord()
{
    return Chord();
}

// Whether a key's core state holds exactly the chord's modifiers, locks aside.
bool modifiersMatch(const Chord &chord, unsigned state);

// The modifier sets a passive grab of the chord's key needs, since a grab matches its set
// exactly: the chord's modifiers alone and with every combination of Lock and NumLock
// (`numLockMask`, found at run time; 0 when no modifier carries NumLock).
QList<unsigned> grabModifierSets(unsigned modifiers, unsigned numLockMask);

// How the shortcuts list and the settings name a chord: "Ctrl+`", "Ctrl+Alt+A", "Super+F5".
QString label(const Chord &chord);
// A keysym as a key's name in a label; empty for one without a name of ours.
QString keyLabel(quint32 keysym);

// The chord as the settings keep it, "Ctrl+Alt+<AC01>:61" (modifiers, XKB key name, keysym in
// hex), and back; none for a text of another form or a chord without Control, Alt or Super.
QString encode(const Chord &chord);
std::optional<Chord> decode(const QString &text);

} // namespace wendlark::HotKey
