#pragma once

#include <QList>
#include <QtGlobal>

// The global hot key: Control with the backtick key, wherever the keyboard is. Stated over X11's
// own numbers (the core protocol's modifier bits and keysyms) so the rule is tested without a
// display; the X11 layer in platform/ grabs the key it finds by its XKB name with these sets.
namespace wendlark::HotKey {

// The key is found by this XKB key name, so it is the key left of 1 on every layout.
inline constexpr const char *xkbKeyName = "TLDE";

// The core protocol's key-state bits.
inline constexpr unsigned shiftMask = 1u << 0;
inline constexpr unsigned lockMask = 1u << 1;
inline constexpr unsigned controlMask = 1u << 2;
inline constexpr unsigned mod1Mask = 1u << 3; // Alt
inline constexpr unsigned mod2Mask = 1u << 4; // NumLock on common setups
inline constexpr unsigned mod4Mask = 1u << 6; // Super

// The keysyms of the backtick key's base level: "grave", and "dead_grave" where it is a dead key.
inline constexpr quint32 graveKeysym = 0x0060;
inline constexpr quint32 deadGraveKeysym = 0xfe50;

// Control held; Shift, Alt and Super not held; Lock, NumLock and the other bits ignored.
bool modifiersMatch(unsigned state);

// The predicate for a key-down whose base-level keysym is `keysym`.
bool isHotKey(quint32 keysym, unsigned state);

// The modifier sets a passive grab of the key needs, since a grab matches its set exactly:
// Control alone and with every combination of Lock and NumLock (`numLockMask`, found at run time;
// 0 when no modifier carries NumLock).
QList<unsigned> grabModifierSets(unsigned numLockMask);

} // namespace wendlark::HotKey
