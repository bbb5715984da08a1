#pragma once

#include <QtGlobal>

// X11 keysyms as Qt keys, stated over the protocol's own numbers so the rule is tested without a
// display. Qt's own table lives inside its platform plugin, out of reach.
namespace wendlark::X11Keysym {

// The Qt::Key of a keysym as Qt reports it for a key event: letters in upper case whatever the
// level, symbols as they are ("{" for braceleft), named keys by their Qt name; 0 for a keysym with
// no Qt key.
int qtKey(quint32 keysym);

// Whether the keysym belongs to a modifier key (Shift, Control, Alt, Super, the locks, ...): such
// keys alone are no key-down for the monitors.
bool isModifier(quint32 keysym);

} // namespace wendlark::X11Keysym
