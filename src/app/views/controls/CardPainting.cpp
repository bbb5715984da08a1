/*
 * Paints card pieces with a QPainter: a rounded card with an optional fill, a half-pixel border
 * and a highlight stroke that fades downward, plus a stepped soft shadow. Two colour helpers sit
 * beside them: a linear mix and source-over compositing. Both painting functions save and restore
 * the painter, so render hints, pens and brushes never leak to the caller.
 */
#include "views/controls/CardPainting.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace wendlark::CardPainting {

void paint(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border,
           const QColor &highlight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    if (fill.alpha() > 0)
        painter.fillPath(shape, fill);
    // The inset is half the 0.5 px pen width, so each stroke lies wholly inside rect; the radius
    // shrinks by the same amount, clamped at 0.
    const QRectF inside = rect.adjusted(0.25, 0.25, -0.25, -0.25);
    const qreal insideRadius = std::max<qreal>(0, radius - 0.25);
    if (border.alpha() > 0) {
        painter.setPen(QPen(border, 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inside, insideRadius, insideRadius);
    }
    if (highlight.isValid() && highlight.alpha() > 0) {
        // The gradient runs from the top edge to the vertical middle. Qt's default pad spread
        // keeps the clear end below the middle, so only the upper half of the outline is lit.
        QLinearGradient gradient(rect.topLeft(), QPointF(rect.left(), rect.center().y()));
        gradient.setColorAt(0, highlight);
        QColor clear = highlight;
        // The same colour at zero alpha keeps the fade from shifting hue.
        clear.setAlpha(0);
        gradient.setColorAt(1, clear);
        painter.setPen(QPen(QBrush(gradient), 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inside, insideRadius, insideRadius);
    }
    painter.restore();
}

void paintShadow(QPainter &painter, const QRectF &rect, qreal radius, qreal blur, QPointF offset,
                 const QColor &color)
{
    // A fully clear colour, or no blur, draws nothing.
    if (color.alpha() == 0 || blur <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const int steps = 3;
    // Three rings are drawn, largest first, each at a quarter of the colour's alpha, so the
    // overlap darkens toward the card. For a blur of 12, they reach 6, 4 and 2 px beyond the
    // offset rect on each side.
    for (int i = steps; i >= 1; --i) {
        const qreal grow = blur * i / steps;
        QColor ring = color;
        ring.setAlphaF(float(color.alphaF() / (steps + 1)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ring);
        painter.drawRoundedRect(
            rect.translated(offset).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
            radius + grow / 2, radius + grow / 2);
    }
    painter.restore();
}

QColor mix(const QColor &from, const QColor &to, qreal t)
{
    auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
    // A clear end keeps the other end's hue, so fading in does not pass through black.
    const QColor a = from.alpha() == 0 ? QColor::fromRgbF(to.redF(), to.greenF(), to.blueF(), 0) : from;
    // For example, mixing clear black into opaque red at t 0.5 gives red at alpha 0.5, not dark
    // red.
    const QColor b = to.alpha() == 0 ? QColor::fromRgbF(a.redF(), a.greenF(), a.blueF(), 0) : to;
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                            lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

QColor over(const QColor &top, const QColor &ground)
{
    // Standard source-over with straight alpha: out alpha = a + ground alpha·(1 − a), and each
    // channel is weighted by its colour's share of that total. For white at 0.5 over opaque black,
    // g is 0.5, alpha is 1 and each channel is 0.5, a mid grey.
    const float a = top.alphaF();
    const float g = ground.alphaF() * (1 - a);
    const float alpha = a + g;
    // When both colours are clear, the result is transparent black, which avoids dividing by zero.
    if (alpha <= 0)
        return QColor::fromRgbF(0, 0, 0, 0);
    auto blend = [&](float t, float b) { return (t * a + b * g) / alpha; };
    return QColor::fromRgbF(blend(top.redF(), ground.redF()), blend(top.greenF(), ground.greenF()),
                            blend(top.blueF(), ground.blueF()), alpha);
}

} // namespace wendlark::CardPainting
