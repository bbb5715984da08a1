#include "geometry/ScreenCoordinates.h"

namespace wendlark::ScreenCoordinates {

namespace {

// The y of Qt's global space that is y = 0 in screen space: the primary screen's lower edge.
double flipLine(const QRectF &primary)
{
    return primary.y() + primary.height();
}

} // namespace

ScreenRect rectFromQt(const QRectF &qtRect, const QRectF &primary)
{
    return ScreenRect(qtRect.x() - primary.x(), flipLine(primary) - (qtRect.y() + qtRect.height()),
                      qtRect.width(), qtRect.height());
}

QRectF rectToQt(const ScreenRect &rect, const QRectF &primary)
{
    return QRectF(rect.minX() + primary.x(), flipLine(primary) - rect.maxY(), rect.width(),
                  rect.height());
}

QPointF pointerFromQt(QPointF qtPointer, const QRectF &primary)
{
    return QPointF(qtPointer.x() - primary.x(), flipLine(primary) - 1 - qtPointer.y());
}

QPointF pointerToQt(QPointF pointer, const QRectF &primary)
{
    return QPointF(pointer.x() + primary.x(), flipLine(primary) - 1 - pointer.y());
}

} // namespace wendlark::ScreenCoordinates
