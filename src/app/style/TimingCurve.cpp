/*
 * Builds each timing curve as one cubic Bézier segment from (0,0) to (1,1) and evaluates it at a
 * clamped progress.
 */
#include "style/TimingCurve.h"

#include <QPointF>

#include <algorithm>

namespace wendlark::TimingCurve {

QEasingCurve easingCurve(Curve curve)
{
    // Each added segment starts where the last ended, at (0,0) for the first; its arguments are
    // two control points, then the end point.
    QEasingCurve easing(QEasingCurve::BezierSpline);
    switch (curve) {
    case Curve::easeIn:
        easing.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
        break;
    case Curve::easeOut:
        easing.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        break;
    case Curve::easeInOut:
        easing.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        break;
    }
    return easing;
}

double valueAt(Curve curve, double progress)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    // The ends return exactly 0 and 1 and skip building the spline.
    if (p == 0 || p == 1)
        return p;
    return easingCurve(curve).valueForProgress(p);
}

} // namespace wendlark::TimingCurve
