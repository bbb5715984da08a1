#pragma once

#include "geometry/ScreenLayout.h"

#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <optional>

// The running application's screens and pointer in the panel's screen space: the one place that
// reads them from Qt (QScreen geometries, QCursor) and converts them through ScreenCoordinates.
namespace wendlark::QtScreens {

// Every screen in Qt's order, the primary screen as the main one; the visible frame of a screen is
// its available geometry (less the desktop's panels and docks).
ScreenLayout layout();

// The primary screen's geometry in Qt's global space; empty without screens.
QRectF primaryGeometry();

// The pointer now, in screen space. On native Wayland, where a client sees the pointer only over
// its own windows, the last place it was seen there, or just past the edge it left by.
QPointF pointer();
// Where the pointer went when it left our windows on native Wayland (Qt's global space), which
// pointer() tells until it is seen over them again; nothing clears it.
void setPointerLeftAt(const std::optional<QPointF> &qtPoint);

// A pointer position in the window system's pixels (X11 root window coordinates, as the X server
// reports the pointer), in screen space.
QPointF pointerFromNative(QPoint native);

} // namespace wendlark::QtScreens
