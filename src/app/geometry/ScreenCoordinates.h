#pragma once

#include "geometry/ScreenRect.h"

#include <QPointF>
#include <QRectF>

// The one crossing between the panel's screen space (bottom-left origin of the primary screen,
// y up) and Qt's global space (top-left origin, y down). Every rule works in screen space; a frame
// becomes a Qt geometry only where it is applied to a window, and a Qt pointer or screen geometry
// becomes screen space only where it is read. `primary` is the primary screen's geometry in Qt's
// global space (QScreen::geometry() of QGuiApplication::primaryScreen()).
namespace wendlark::ScreenCoordinates {

ScreenRect rectFromQt(const QRectF &qtRect, const QRectF &primary);
QRectF rectToQt(const ScreenRect &rect, const QRectF &primary);

// Pointer positions name a pixel by its corner: Qt by the top-left one, screen space by the
// bottom-left one. Flipping a pixel rather than a point keeps the pointer inside exactly the
// rectangles that hold it in Qt: on the primary screen's top row it lies at y = height - 1, inside
// the screen and inside a hover strip along the top edge.
QPointF pointerFromQt(QPointF qtPointer, const QRectF &primary);
QPointF pointerToQt(QPointF pointer, const QRectF &primary);

} // namespace wendlark::ScreenCoordinates
