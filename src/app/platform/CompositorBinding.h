#pragma once

#include "base/HotKey.h"

#include <QString>

// The hot key where a compositor grabs keys itself and no portal is offered (sway and the other
// wlroots compositors): the line the user adds to its configuration, which runs
// `wendlark --toggle`.
namespace wendlark::CompositorBinding {

// The command the binding runs.
inline constexpr char toggleCommand[] = "wendlark --toggle";

// Whether the session's compositor is sway (it names its socket in $SWAYSOCK).
bool isSway();

// The sway configuration line for `chord`: "bindsym Ctrl+grave exec wendlark --toggle". Sway
// names keys by their keysyms in the active layout and modifiers as Ctrl, Shift, Mod1 (Alt) and
// Mod4 (Super). Empty for a keysym without a name.
QString swayLine(const HotKey::Chord &chord);

} // namespace wendlark::CompositorBinding
