#pragma once

#include <QPointF>
#include <QSizeF>

class QDebug;

namespace wendlark {

// A rectangle in the panel's screen space: origin at the bottom left of the primary screen, y
// growing upwards. `origin` is the bottom-left corner and maxY() the top edge. QRectF is kept out
// of this space on purpose: its top() is the smaller y, which here is the bottom.
struct ScreenRect {
    QPointF origin;
    QSizeF size;

    constexpr ScreenRect() = default;
    constexpr ScreenRect(QPointF bottomLeft, QSizeF extent) : origin(bottomLeft), size(extent) {}
    constexpr ScreenRect(double x, double y, double width, double height)
        : origin(x, y)
        , size(width, height)
    {
    }

    constexpr double minX() const { return origin.x(); }
    constexpr double minY() const { return origin.y(); }
    constexpr double maxX() const { return origin.x() + size.width(); }
    constexpr double maxY() const { return origin.y() + size.height(); }
    constexpr double midX() const { return origin.x() + size.width() / 2; }
    constexpr double midY() const { return origin.y() + size.height() / 2; }
    constexpr double width() const { return size.width(); }
    constexpr double height() const { return size.height(); }

    constexpr bool isEmpty() const { return size.width() <= 0 || size.height() <= 0; }

    // The minimum edges belong to the rectangle, the maximum edges do not, so two rectangles that
    // share an edge never both contain a point on it.
    constexpr bool contains(QPointF p) const
    {
        return p.x() >= minX() && p.x() < maxX() && p.y() >= minY() && p.y() < maxY();
    }

    // True when the two overlap with a positive area; touching edges do not count.
    constexpr bool intersects(const ScreenRect &other) const
    {
        return !isEmpty() && !other.isEmpty() && minX() < other.maxX() && other.minX() < maxX()
            && minY() < other.maxY() && other.minY() < maxY();
    }

    friend bool operator==(const ScreenRect &a, const ScreenRect &b)
    {
        return a.origin == b.origin && a.size == b.size;
    }
};

QDebug operator<<(QDebug debug, const ScreenRect &rect);

} // namespace wendlark
