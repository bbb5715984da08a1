/*
 * Implements the frame shared by the strip's tab buttons. Two QVariantAnimations ease
 * m_hoverAmount and m_activeAmount between 0 and 1, and paintEvent mixes the fill, border, shadow
 * and highlight by those amounts. Size and layout come from the subclass's leading size, title and
 * font, plus fixed padding and a shadow margin around the card. A left press and release on the
 * card resolve to bodyClicked or closeMarkClicked. Subclasses call activeChanged when their active
 * flag flips and contentChanged when their title or font changes.
 */
#include "views/tabs/TabButtonBase.h"

#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/CardPainting.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/NavButtonLook.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace wendlark {

TabButtonBase::TabButtonBase(int fadeMs, QWidget *parent)
    : QWidget(parent)
    , m_fadeMs(fadeMs)
    , m_hoverFade(new QVariantAnimation(this))
    , m_activeFade(new QVariantAnimation(this))
{
    // A fixed policy makes the strip give the tab exactly its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Each animation step stores the eased amount and repaints; paintEvent reads only the stored
    // amounts.
    connect(m_hoverFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toReal();
        update();
    });
    connect(m_activeFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_activeAmount = value.toReal();
        update();
    });
}

void TabButtonBase::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    update();
}

void TabButtonBase::animate(QVariantAnimation *animation, qreal from, qreal to)
{
    // Stopping first keeps a running fade from overwriting the new target.
    animation->stop();
    // With no duration, or while hidden, the amount jumps straight to its target.
    if (m_fadeMs <= 0 || !isVisible()) {
        // Nothing on screen to ease: take the end value at once.
        animation->setStartValue(to);
        animation->setEndValue(to);
        (animation == m_hoverFade ? m_hoverAmount : m_activeAmount) = to;
        update();
        return;
    }
    animation->setDuration(m_fadeMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Easing starts from the current amount, so a reversal mid-fade carries on from there: leaving
    // while hover is at 0.4 eases from 0.4 down to 0.
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

void TabButtonBase::activeChanged()
{
    // Target 1 when the subclass looks active, else 0, starting from wherever the active fade now
    // stands.
    animate(m_activeFade, m_activeAmount, looksActive() ? 1.0 : 0.0);
}

void TabButtonBase::contentChanged()
{
    // Title or font changes alter the width, so the layout must ask for sizeHint again.
    updateGeometry();
    update();
}

int TabButtonBase::titleWidth() const
{
    const QString title = displayedTitle();
    // Width of the wider font, so the tab keeps its size when it is selected.
    return title.isEmpty() ? 0 : QFontMetrics(titleFont()).horizontalAdvance(title);
}

QSize TabButtonBase::sizeHint() const
{
    const int title = titleWidth();
    // Example: a 7-wide leading mark and a 60-pixel title give 8+7+8+60+8+14+8 = 113, so the hint
    // is 117 by 28 once the 2-pixel shadow margin is added on each side. An empty title gives 45,
    // so the hint is 49 by 28.
    const int width = padding + int(std::ceil(leadingSize().width())) + spacing
                    + (title > 0 ? title + spacing : 0) + closeMarkSize + padding;
    return {width + 2 * shadowMargin, tabHeight + 2 * shadowMargin};
}

QRectF TabButtonBase::cardRect() const
{
    // The card is inset by shadowMargin on every side, leaving room for the shadow inside the
    // widget.
    return QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

QRectF TabButtonBase::closeMarkRect() const
{
    const QRectF card = cardRect();
    // The close mark sits at the trailing end, padding from the card's right edge, and is centred
    // vertically.
    return QRectF(card.right() - padding - closeMarkSize, card.center().y() - closeMarkSize / 2.0,
                  closeMarkSize, closeMarkSize);
}

void TabButtonBase::paintEvent(QPaintEvent *)
{
    using namespace NavButtonLook;
    const LarkTheme theme(m_dark, std::nullopt);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const qreal active = m_activeAmount;
    // The shadow grows with the active amount: radius 3, 1 down, black at alpha 0.18 × active.
    if (active > 0) {
        CardPainting::paintShadow(p, card, LarkRadius::md, 3, QPointF(0, 1),
                                  QColor::fromRgbF(0, 0, 0, float(0.18 * active)));
    }
    // The rest fill eases from plain to hover by the hover amount, then eases toward the active
    // fill by the active amount, so at full active the hover no longer shows.
    const QColor rest = CardPainting::mix(tabFill(theme, false, false), tabFill(theme, false, true),
                                          m_hoverAmount);
    const QColor fill = CardPainting::mix(rest, tabFill(theme, true, false), active);
    const QColor border = CardPainting::mix(tabBorder(theme, false), tabBorder(theme, true), active);
    QColor highlight;
    if (hasTopHighlight()) {
        highlight = theme.innerHighlight();
        highlight.setAlphaF(float(highlight.alphaF() * active));
    }
    CardPainting::paint(p, card, LarkRadius::md, fill, border, highlight);

    // x walks left to right, rounding the leading width up with ceil as sizeHint does, so painting
    // and size agree.
    qreal x = card.left() + padding;
    const QSizeF leading = leadingSize();
    paintLeading(p, QRectF(QPointF(x, card.center().y() - leading.height() / 2), leading), theme);
    x += std::ceil(leading.width()) + spacing;
    const QString title = displayedTitle();
    if (!title.isEmpty()) {
        p.setFont(titleFont());
        p.setPen(titleColor(theme));
        p.drawText(QRectF(x, card.top(), titleWidth() + 1, card.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
    }

    // Opacity is the last painter state set, and nothing is painted after the mark.
    const qreal closeOpacity = closeMarkOpacity();
    if (closeOpacity > 0) {
        p.setOpacity(closeOpacity);
        const QRectF mark = closeMarkRect();
        p.setPen(Qt::NoPen);
        p.setBrush(theme.stroke2());
        p.drawEllipse(mark);
        // The glyph takes 70% of the close glyph's size and is centred on the round spot.
        const qreal glyph = LarkIcon::glyphSize(LarkType::closeGlyph()) * 0.7;
        LarkIcon::paint(p, QRectF(mark.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)),
                        QStringLiteral("xmark"), theme.fgMid());
    }
}

void TabButtonBase::enterEvent(QEnterEvent *event)
{
    // The flag flips at once, so closeMarkClickable sees it immediately while the painted hover
    // only eases in.
    m_hovered = true;
    animate(m_hoverFade, m_hoverAmount, 1.0);
    QWidget::enterEvent(event);
}

void TabButtonBase::leaveEvent(QEvent *event)
{
    m_hovered = false;
    animate(m_hoverFade, m_hoverAmount, 0.0);
    QWidget::leaveEvent(event);
}

void TabButtonBase::mousePressEvent(QMouseEvent *event)
{
    // Presses outside the card, in the shadow margin, or with another button are ignored so they
    // reach the parent.
    if (event->button() != Qt::LeftButton || !cardRect().contains(event->position())) {
        event->ignore();
        return;
    }
    m_pressed = true;
    // The press position is kept for a subclass's drag threshold; the close flag records whether
    // the press began on a clickable close mark.
    m_pressPosition = event->position();
    m_pressedOnClose = closeMarkClickable() && closeMarkRect().contains(event->position());
}

void TabButtonBase::mouseReleaseEvent(QMouseEvent *event)
{
    // A release ends the press. A release outside the card cancels it, and a release counts only
    // on the same part the press began on: press on the close mark and release on the body does
    // nothing, and the reverse does nothing too.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (!cardRect().contains(event->position()))
        return;
    const bool onClose = closeMarkClickable() && closeMarkRect().contains(event->position());
    if (m_pressedOnClose && onClose)
        closeMarkClicked();
    else if (!m_pressedOnClose && !onClose)
        bodyClicked();
}

} // namespace wendlark
