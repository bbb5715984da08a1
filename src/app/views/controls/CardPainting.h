#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace wendlark::CardPainting {

// A rounded rectangle in `fill`, a 0.5 line inside its edge in `border` (skipped when clear),
// and, with `highlight` valid, a second inside line fading from it at the top to clear at the
// vertical centre: the raised look of the bar, its tabs and its buttons.
void paint(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border,
           const QColor &highlight = QColor());

// A soft shadow under a raised card, drawn as a few widening translucent outlines instead of a
// blur, so many tabs stay cheap to paint.
void paintShadow(QPainter &painter, const QRectF &rect, qreal radius, qreal blur, QPointF offset,
                 const QColor &color);

// Blends two colours channel by channel (alpha included); t = 0 gives `from`.
QColor mix(const QColor &from, const QColor &to, qreal t);

// `top` laid over `ground` as a painter blends them (source over).
QColor over(const QColor &top, const QColor &ground);

} // namespace wendlark::CardPainting
