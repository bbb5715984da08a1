#pragma once

#include "geometry/ScreenRect.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTransform>

namespace wendlark {

// How the display position map draws the screens: screen space (y up) scaled into the map
// canvas's drawing area (y down), keeping proportions and centred. A value fixed at creation.
class DisplayGeometry {
public:
    // The frame used when there are no screens to draw.
    static constexpr ScreenRect fallbackFrame{0, 0, 1440, 900};

    // Frames in screen space, in the desktop's order. Frames without area are left out: they
    // cannot be drawn and would make the scale infinite.
    explicit DisplayGeometry(const QList<ScreenRect> &screenFrames);

    // Screen space to map coordinates.
    const QTransform &transform() const { return m_transform; }
    // The bounding rectangle of every screen, in screen space.
    const ScreenRect &unionRect() const { return m_union; }
    // Each frame as drawn, in the order given.
    const QList<QRectF> &displayRects() const { return m_displayRects; }

    QPointF mapPoint(QPointF screenPoint) const;
    QPointF screenPoint(QPointF mapPoint) const;

    // A screen point kept inside the union (a gap between screens counts as inside).
    QPointF clampToUnion(QPointF screenPoint) const;

    // The edges lit for a dot at `mapPoint`, in map coordinates: per drawn screen its top, bottom,
    // left and right edge, each when the point is within the hint distance of it and within its
    // span.
    QList<QRectF> edgeHints(QPointF mapPoint) const;

private:
    QTransform m_transform;
    ScreenRect m_union;
    QList<QRectF> m_displayRects;
    double m_scale = 1;
};

} // namespace wendlark
