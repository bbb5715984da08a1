/*
 * Decides whether the scroll buttons show, from the scroll state, where the grid ends and where
 * the pointer is.
 */
#include "views/terminal/ScrollButtonsReveal.h"

#include <QRectF>

namespace wendlark {

bool ScrollButtonsReveal::inEdgeZone(QPointF pointer, QSizeF area)
{
    // Example: the block is 40 wide and 72 high, so the zone is the bottom-right rectangle 64 wide
    // and 96 high.
    const qreal width = columnWidth + edgeZoneMargin;
    const qreal height = columnHeight + edgeZoneMargin;
    return QRectF(area.width() - width, area.height() - height, width, height).contains(pointer);
}

bool ScrollButtonsReveal::shown(std::optional<QPointF> pointer, QSizeF area, qreal gridRight,
                                bool scrolledBack)
{
    if (scrolledBack)
        return true;
    if (gridRight + columnWidth <= area.width())
        return true;
    return pointer && inEdgeZone(*pointer, area);
}

} // namespace wendlark
