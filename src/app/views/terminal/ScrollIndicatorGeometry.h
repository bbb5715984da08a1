#pragma once

#include <QPointF>
#include <QRectF>

namespace wendlark::ScrollIndicatorGeometry {

inline constexpr qreal thumbHeight = 110;
inline constexpr qreal thumbWidth = 4;
// The part of the thumb that takes the pointer is wider than what is drawn.
inline constexpr qreal frameWidth = 14;
inline constexpr qreal edgeGap = 12;
inline constexpr qreal trailingInset = 8;

// How far the thumb's centre travels in an area `height` high, never below 1 so the drag maths
// never divides by zero in a very short area.
qreal trackLength(qreal height);
// The thumb's centre. It is at the top of its track at position 1 (the newest output) and at the
// bottom at 0, so moving it down moves towards older output.
QPointF thumbCentre(qreal width, qreal height, double position);
// The rectangle of the thumb that takes the pointer.
QRectF thumbFrame(qreal width, qreal height, double position);
// The position a drag that began at `startPosition` reaches after the pointer moved `dy` down.
double dragPosition(double startPosition, qreal dy, qreal track);

} // namespace wendlark::ScrollIndicatorGeometry
