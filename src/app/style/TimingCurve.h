#pragma once

#include <QEasingCurve>

// The usual cubic timing curves of user interfaces, shared by the pure timelines and the views'
// own animations so both move alike.
namespace wendlark::TimingCurve {

enum class Curve { easeIn, easeOut, easeInOut };

QEasingCurve easingCurve(Curve curve);
// The curve's value at `progress` (0 to 1, clamped).
double valueAt(Curve curve, double progress);

} // namespace wendlark::TimingCurve
