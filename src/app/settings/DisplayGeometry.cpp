/*
 * Builds the display position map's view of the screens: frames that cannot be drawn are dropped,
 * their bounding union is taken, and that union is fitted into the canvas's drawing area with one
 * uniform scale, centred, and flipped so screen space's upward y becomes the map's downward y. The
 * resulting transform turns screen points into map points, and screenPoint() undoes it
 * arithmetically. Each frame is mapped once and kept, both for drawing and for the edge hints a
 * dragged dot lights. Nothing changes after construction.
 */
#include "settings/DisplayGeometry.h"

#include "settings/DockMapMetrics.h"

#include <algorithm>
#include <cmath>

namespace wendlark {

namespace {

// The canvas less the inset on both sides: 232 - 32 = 200 points wide and 96 - 32 = 64 points
// high.
constexpr double drawingWidth = DockMapMetrics::canvasWidth - 2 * DockMapMetrics::inset;
constexpr double drawingHeight = DockMapMetrics::canvasHeight - 2 * DockMapMetrics::inset;

// A frame counts only with four finite edges and a non-empty area, so the divisions by the union's
// width and height below always have a nonzero divisor.
bool drawable(const ScreenRect &frame)
{
    return std::isfinite(frame.minX()) && std::isfinite(frame.minY()) && std::isfinite(frame.maxX())
        && std::isfinite(frame.maxY()) && !frame.isEmpty();
}

// Smallest rectangle covering both, given as origin plus size: (0,0,100,50) and (100,0,80,60) give
// (0,0,180,60).
ScreenRect united(const ScreenRect &a, const ScreenRect &b)
{
    const double minX = std::min(a.minX(), b.minX());
    const double minY = std::min(a.minY(), b.minY());
    return ScreenRect(minX, minY, std::max(a.maxX(), b.maxX()) - minX,
                      std::max(a.maxY(), b.maxY()) - minY);
}

} // namespace

DisplayGeometry::DisplayGeometry(const QList<ScreenRect> &screenFrames)
{
    QList<ScreenRect> frames;
    std::copy_if(screenFrames.begin(), screenFrames.end(), std::back_inserter(frames), drawable);
    // With no frames left, whether there were no screens or none was drawable, the fallback frame
    // keeps the union non-empty and the scale finite.
    if (frames.isEmpty())
        frames = {fallbackFrame};

    m_union = frames.first();
    for (qsizetype i = 1; i < frames.size(); ++i)
        m_union = united(m_union, frames[i]);

    // The tighter axis sets the scale. For one 1440×900 screen: 200/1440 ≈ 0.139 and 64/900 ≈
    // 0.0711, so 0.0711 is used and the union is drawn 102.4 wide by 64 high.
    m_scale = std::min(drawingWidth / m_union.width(), drawingHeight / m_union.height());
    // Spare room is split evenly. In the example left = 16 + (200 - 102.4)/2 = 64.8 and top = 16 +
    // 0 = 16.
    const double left = DockMapMetrics::inset + (drawingWidth - m_scale * m_union.width()) / 2;
    const double top = DockMapMetrics::inset + (drawingHeight - m_scale * m_union.height()) / 2;
    // x' = s·x + (left - s·minX) and y' = -s·y + (top + s·maxY), so the union's minX lands on
    // `left` and its maxY on `top`. In the example the screen point (0, 900) maps to (64.8, 16).
    m_transform = QTransform(m_scale, 0, 0, -m_scale, left - m_scale * m_union.minX(),
                             top + m_scale * m_union.maxY());

    for (const ScreenRect &frame : frames) {
        const QRectF qtFrame(frame.origin, frame.size);
        // mapRect returns the bounding rectangle of the mapped corners, so the flip still yields a
        // normal rectangle whose top is the screen's maximum y.
        m_displayRects.append(m_transform.mapRect(qtFrame));
    }
}

QPointF DisplayGeometry::mapPoint(QPointF screenPoint) const
{
    return m_transform.map(screenPoint);
}

QPointF DisplayGeometry::screenPoint(QPointF mapPoint) const
{
    // Undone step by step rather than through an inverted matrix, so a point that went through
    // mapPoint() comes back as it was (up to the last bit), not through a second rounding of
    // 1 / scale.
    return QPointF((mapPoint.x() - m_transform.dx()) / m_scale,
                   (m_transform.dy() - mapPoint.y()) / m_scale);
}

// Each axis is clamped on its own to the union's bounds. A point lying in a gap between screens is
// therefore returned unchanged.
QPointF DisplayGeometry::clampToUnion(QPointF p) const
{
    return QPointF(std::min(std::max(p.x(), m_union.minX()), m_union.maxX()),
                   std::min(std::max(p.y(), m_union.minY()), m_union.maxY()));
}

QList<QRectF> DisplayGeometry::edgeHints(QPointF point) const
{
    const double near = DockMapMetrics::edgeHint;
    QList<QRectF> hints;
    // Each lit edge becomes a 1-point strip centred on the drawn line. A point near a corner
    // lights two edges of one screen, and neighbouring screens can each add their own.
    for (const QRectF &r : m_displayRects) {
        const bool withinX = point.x() >= r.left() && point.x() <= r.right();
        const bool withinY = point.y() >= r.top() && point.y() <= r.bottom();
        // Map y grows downwards: a drawn rectangle's minimum y is its screen's top edge.
        if (withinX && std::abs(point.y() - r.top()) <= near)
            hints.append(QRectF(r.left(), r.top() - 0.5, r.width(), 1));
        // The four tests are independent: a screen drawn no more than 8 points high can light both
        // its top and its bottom edge.
        if (withinX && std::abs(point.y() - r.bottom()) <= near)
            hints.append(QRectF(r.left(), r.bottom() - 0.5, r.width(), 1));
        if (withinY && std::abs(point.x() - r.left()) <= near)
            hints.append(QRectF(r.left() - 0.5, r.top(), 1, r.height()));
        if (withinY && std::abs(point.x() - r.right()) <= near)
            hints.append(QRectF(r.right() - 0.5, r.top(), 1, r.height()));
    }
    // Empty when the point is within the hint distance of no edge.
    return hints;
}

} // namespace wendlark
