/*
 * A button painted from a Look its owner supplies: an optional shadow, then a round or rounded
 * fill, a border, the symbol and, optionally, a text, all centred as one group. Entering and
 * leaving set the hover flag. followHover() then drives a NotesMotion whose steps repaint the
 * button, and currentFill() turns the eased value into the hover fill. sizeHint() follows the same
 * measures as paintEvent().
 */
#include "notes/NotesGlyphButton.h"

#include "notes/NotesMotion.h"
#include "views/controls/CardPainting.h"
#include "views/controls/LarkIcon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace wendlark {

NotesGlyphButton::NotesGlyphButton(const QString &symbol, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_hoverEase(new NotesMotion(0, this))
{
    // Each eased step repaints the button.
    connect(m_hoverEase, &NotesMotion::valueChanged, this, qOverload<>(&QWidget::update));
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void NotesGlyphButton::setLook(const Look &look)
{
    // The same look again (the views apply their theme at every change of the state) draws
    // nothing anew: a round button's shadow is costly to fill.
    if (look == m_look)
        return;
    m_look = look;
    // The size hint depends on the look, so the layout is told too.
    updateGeometry();
    update();
}

void NotesGlyphButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void NotesGlyphButton::setRotation(qreal degrees)
{
    if (m_rotation == degrees)
        return;
    m_rotation = degrees;
    update();
}

void NotesGlyphButton::setOpacity(qreal opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    update();
}

QColor NotesGlyphButton::currentFill() const
{
    // A fixed fill always wins; with neither a fill nor a hover fill, the invalid fill is returned
    // and nothing is filled. Otherwise the hover colour is blended, by the eased value, between
    // itself made clear and itself.
    if (m_look.fill.isValid() || !m_look.hoverFill.isValid())
        return m_look.fill;
    const qreal shown = std::clamp<qreal>(m_hoverEase->value(), 0, 1);
    QColor clear = m_look.hoverFill;
    clear.setAlpha(0);
    return CardPainting::mix(clear, m_look.hoverFill, shown);
}

QSize NotesGlyphButton::sizeHint() const
{
    // With glyphSize 14, padX 6, padY 4 and no text, the hint is 26 by 22.
    qreal w = m_look.glyphSize + 2 * m_look.padX;
    qreal h = m_look.glyphSize;
    if (!text().isEmpty()) {
        const QFontMetricsF metrics(m_look.textFont);
        w += m_look.spacing + metrics.horizontalAdvance(text());
        h = std::max(h, metrics.height());
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h + 2 * m_look.padY)));
}

void NotesGlyphButton::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    QRectF box(rect());
    if (m_look.shadow.isValid() && m_look.round) {
        // Room below for the shadow: the circle sits 2 pt up from the bottom edge.
        const qreal d = std::min(box.width(), box.height()) - 8;
        box = QRectF((width() - d) / 2, (height() - d) / 2 - 2, d, d);
        // Six rings, drawn largest first, each with a sixth of the shadow's alpha, each 0.5 wider
        // than the last and shifted 2 down. Their overlap makes the shadow densest under the
        // circle.
        for (int i = 6; i >= 1; --i) {
            QColor c = m_look.shadow;
            c.setAlphaF(m_look.shadow.alphaF() / 6);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(box.translated(0, 2).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5));
        }
    }
    QPainterPath shape;
    if (m_look.round)
        shape.addEllipse(box);
    else
        shape.addRoundedRect(box, m_look.radius, m_look.radius);
    const QColor fill = currentFill();
    // Invalid or fully clear fills are not painted.
    if (fill.isValid() && fill.alpha() > 0)
        p.fillPath(shape, fill);
    if (m_look.border.isValid() && m_look.borderWidth > 0) {
        // A pen is stroked centred on its path, so insetting by half the width keeps the border
        // inside the box. The corner radius shrinks by the same amount, never below 0.
        const qreal half = m_look.borderWidth / 2;
        QPainterPath inner;
        const QRectF in = box.adjusted(half, half, -half, -half);
        if (m_look.round)
            inner.addEllipse(in);
        else
            inner.addRoundedRect(in, std::max<qreal>(0, m_look.radius - half),
                                 std::max<qreal>(0, m_look.radius - half));
        p.setPen(QPen(m_look.border, m_look.borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(inner);
    }
    qreal contentW = m_look.glyphSize;
    qreal textW = 0;
    if (!text().isEmpty()) {
        textW = QFontMetricsF(m_look.textFont).horizontalAdvance(text());
        contentW += m_look.spacing + textW;
    }
    // Glyph, spacing and text are centred as one group; without text, only the glyph is centred.
    const qreal x = box.left() + (box.width() - contentW) / 2;
    const QRectF glyph(x, box.top() + (box.height() - m_look.glyphSize) / 2, m_look.glyphSize,
                       m_look.glyphSize);
    if (m_rotation != 0) {
        // The rotation is about the glyph's centre and is undone before the text is drawn.
        p.save();
        p.translate(glyph.center());
        p.rotate(m_rotation);
        p.translate(-glyph.center());
        LarkIcon::paint(p, glyph, m_symbol, m_look.fg);
        p.restore();
    } else {
        LarkIcon::paint(p, glyph, m_symbol, m_look.fg);
    }
    if (!text().isEmpty()) {
        p.setFont(m_look.textFont);
        p.setPen(m_look.fg);
        p.drawText(QRectF(glyph.right() + m_look.spacing, box.top(), textW + 1, box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

void NotesGlyphButton::followHover()
{
    const qreal target = m_hovered ? 1 : 0;
    // Easing happens only with a hover look on a visible button; otherwise the value jumps, so it
    // still matches the hover state.
    if (m_look.hoverFill.isValid() && isVisible())
        m_hoverEase->ease(target, m_look.reduceMotion);
    else
        m_hoverEase->jump(target);
    update();
}

void NotesGlyphButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    followHover();
    QAbstractButton::enterEvent(event);
}

void NotesGlyphButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    followHover();
    QAbstractButton::leaveEvent(event);
}

} // namespace wendlark
