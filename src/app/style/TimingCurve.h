#pragma once

#include <QEasingCurve>

// The usual cubic timing curves of user interfaces, shared by the pure timelines and the views'
// own animations so both move alike.
namespace wendlark::TimingCurve {

enum class Curve { easeIn, easeOut, easeInOut };

// How long a control's hover look takes to fade in or out; also the plain fade that stands in
// for a motion when motion is reduced.
inline constexpr int hoverFadeMs = 120;

QEasingCurve easingCurve(Curve curve);
// The curve's value at `progress` (0 to 1, clamped).
double valueAt(Curve curve, double progress);

} // namespace wendlark::TimingCurve
