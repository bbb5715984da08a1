#pragma once

#include "base/HotKey.h"

#include <QString>

// The hot key on GNOME, which lets no application grab keys: one custom shortcut in GNOME's own
// settings that runs `wendlark --toggle`, added when the user accepts and removed when they ask.
// It is appended to the user's list of custom shortcuts and taken out of it again, so every other
// shortcut the user has stays as it was. Through GSettings, so it reaches the same store GNOME's
// Settings application edits.
namespace wendlark::GnomeShortcut {

// Whether this session's desktop is GNOME ($XDG_CURRENT_DESKTOP names it).
bool isGnome();
// Whether GNOME's shortcut schema is installed here.
bool isAvailable();

// GNOME's name of a chord: "<Control>grave", "<Super><Shift>F5"; empty for a keysym without a name.
QString accelerator(const HotKey::Chord &chord);

// Whether our shortcut is in the user's list.
bool isAdded();
// Adds our shortcut for `chord` at the end of the user's list, or updates it where it is there
// already. False when GNOME's schema is missing.
bool add(const HotKey::Chord &chord);
// Takes our shortcut out of the list and clears it; the rest of the list stays in its order.
bool remove();

} // namespace wendlark::GnomeShortcut
