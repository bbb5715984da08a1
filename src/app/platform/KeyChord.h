#pragma once

#include "base/HotKey.h"

#include <QtGlobal>

#include <optional>

class QKeyEvent;

// The hot-key chord that a key-down reaching a window of ours makes, as the recorder takes it.
// On X11 the display's own keymap names the key (GlobalHotKey::chordOfKey). Without an X display
// (native Wayland) it comes from the event alone: Qt's modifiers, and its native scan code, which
// is the evdev code plus 8 as X keycodes are, so xkbcommon's evdev key names name the same
// physical key on every layout.
namespace wendlark::KeyChord {

std::optional<HotKey::Chord> ofKeyEvent(const QKeyEvent &event);

// The chord of a key by its XKB keycode (evdev + 8), the keysym the compositor's keymap gave it
// with the modifiers held, and Qt's modifiers. The chord's keysym is the key's first level: read
// from the default keymap where that keymap agrees with the event's keysym on this key, else the
// event's own keysym in lower case (the user's layout is not the default one). None for a
// keycode without a name and no keysym.
std::optional<HotKey::Chord> ofEvdevKey(quint32 keycode, quint32 keysym,
                                        Qt::KeyboardModifiers modifiers);

} // namespace wendlark::KeyChord
