/*
 * Computes where the scroll thumb sits for a position from 0 to 1 in an area of a given size, and
 * which position a vertical drag reaches.
 */
#include "views/terminal/ScrollIndicatorGeometry.h"

#include "views/terminal/TerminalSessionView.h"

#include <algorithm>

namespace wendlark::ScrollIndicatorGeometry {

namespace {
// The track's lower end sits above the scroll bar's bottom inset plus the edge gap.
constexpr qreal bottomEnd = scrollBarBottomInset + edgeGap;
}

qreal trackLength(qreal height)
{
    const qreal track = height - edgeGap - bottomEnd - thumbHeight;
    return track <= 1 ? 1 : track;
}

QPointF thumbCentre(qreal width, qreal height, double position)
{
    return {width - trailingInset,
            height - bottomEnd - thumbHeight / 2 - trackLength(height) * position};
}

QRectF thumbFrame(qreal width, qreal height, double position)
{
    const QPointF c = thumbCentre(width, height, position);
    return {c.x() - frameWidth / 2, c.y() - thumbHeight / 2, frameWidth, thumbHeight};
}

double dragPosition(double startPosition, qreal dy, qreal track)
{
    // The track runs upwards, so moving down lowers the position. Example: start 1, dy 50, track
    // 200 gives 0.75; the result is clamped to 0..1.
    return std::clamp(startPosition - dy / track, 0.0, 1.0);
}

} // namespace wendlark::ScrollIndicatorGeometry
