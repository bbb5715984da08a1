/*
 * Size rules for the expanded panel: sizeLimit feeds the limit that clampExpandedSize,
 * maximizedSize and resizeStep take. resizeStep rebuilds the frame from the drag's start on every
 * call and clamps the size. It then bounds the dragged sides by the visible frame and re-derives
 * the origin from the fixed opposite sides.
 */
#include "geometry/ResizeGeometry.h"

#include <algorithm>

namespace wendlark::ResizeGeometry {

QSizeF sizeLimit(bool fillsScreen, std::optional<QSizeF> visibleSize)
{
    if (!fillsScreen || !visibleSize)
        return maxExpandedSize;
    // Raised to the minimum, so the limit never falls below it and clamping keeps its order on a
    // small screen.
    return QSizeF(std::max(visibleSize->width(), minExpandedSize.width()),
                  std::max(visibleSize->height(), minExpandedSize.height()));
}

QSizeF clampExpandedSize(QSizeF size, QSizeF limit)
{
    const double w = std::min(std::max(size.width(), minExpandedSize.width()), limit.width());
    const double h = std::min(std::max(size.height(), minExpandedSize.height()), limit.height());
    return QSizeF(w, h);
}

double maxExpandedHeight(std::optional<double> visibleHeight, QSizeF limit)
{
    if (!visibleHeight)
        return limit.height();
    return std::max(minExpandedSize.height(), std::min(*visibleHeight, limit.height()));
}

QSizeF clampExpandedSize(QSizeF size, std::optional<double> visibleHeight, QSizeF limit)
{
    const QSizeF limited = clampExpandedSize(size, limit);
    return QSizeF(limited.width(), std::min(limited.height(), maxExpandedHeight(visibleHeight, limit)));
}

QSizeF maximizedSize(std::optional<QSizeF> visibleSize, QSizeF limit)
{
    if (!visibleSize)
        return limit;
    return QSizeF(std::min(visibleSize->width(), limit.width()),
                  std::min(visibleSize->height(), limit.height()));
}

QSizeF restoredSize()
{
    return minExpandedSize;
}

ScreenRect resizeStep(ResizeEdge edge, const ResizeDrag &drag, QPointF pointer,
                      const std::optional<ScreenRect> &visibleFrame, QSizeF limit)
{
    const double x0 = drag.startOrigin.x();
    const double y0 = drag.startOrigin.y();
    const double w0 = drag.startSize.width();
    const double h0 = drag.startSize.height();
    const double dx = pointer.x() - drag.startPointer.x();
    const double dy = pointer.y() - drag.startPointer.y();

    double x = x0;
    double w = w0;
    if (movesLeft(edge)) {
        w = w0 - dx;
        x = x0 + dx;
    } else if (movesRight(edge)) {
        w = w0 + dx;
    }

    double y = y0;
    double h = h0;
    if (movesTop(edge)) {
        // y grows upwards, so the top handle changes only the height, and the origin (the
        // bottom-left corner) stays.
        h = h0 + dy;
    } else if (movesBottom(edge)) {
        h = h0 - dy;
        y = y0 + dy;
    }

    // E.g. left handle, start x 100, width 600, dragged 600 right: width 0 is raised to 520, so x
    // becomes 180 and the right side stays at 700.
    QSizeF size = clampExpandedSize(QSizeF(w, h), limit);

    if (visibleFrame) {
        const ScreenRect &v = *visibleFrame;
        w = size.width();
        h = size.height();
        if (movesLeft(edge)) {
            x = std::max(v.minX(), x);
            // The width is taken from the fixed right side, which discards the first clamp; the
            // second clamp below handles that.
            w = (x0 + w0) - x;
        }
        if (movesRight(edge))
            w = std::min(w, v.maxX() - x);
        if (movesTop(edge))
            h = std::min(h, v.maxY() - y);
        if (movesBottom(edge)) {
            y = std::max(v.minY(), y);
            h = (y0 + h0) - y;
        }
        // The minimum can push a bounded side back past the visible frame; in that case the
        // minimum wins.
        size = clampExpandedSize(QSizeF(w, h), limit);
    }

    // A limit changes the size of a moved left or bottom side, so the origin follows from the
    // opposite side, which stays where it was.
    if (movesLeft(edge))
        x = (x0 + w0) - size.width();
    if (movesBottom(edge))
        y = (y0 + h0) - size.height();

    return ScreenRect(QPointF(x, y), size);
}

} // namespace wendlark::ResizeGeometry
