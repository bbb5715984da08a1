/*
 * Paints a flat, full-width button: the label on the left and the chevron at the right edge,
 * turned half a round while open, over a rounded fill while hovered. It repaints on appearance
 * changes, on hover changes and on setOpen, and never takes keyboard focus.
 */
#include "views/SectionTriggerRow.h"

#include "views/LarkIcon.h"
#include "style/LarkRadius.h"
#include "state/LarkState.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"

#include <QPainter>
#include <QPainterPath>

namespace wendlark {

namespace {

// The label's inset from the left, the chevron's inset from the right, and the gap between label
// and chevron.
constexpr int padding = 8;

} // namespace

SectionTriggerRow::SectionTriggerRow(LarkState &state, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_state(state)
{
    setText(label);
    setFont(LarkType::label());
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&state, &LarkState::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void SectionTriggerRow::setOpen(bool open)
{
    m_open = open;
    update();
}

QSize SectionTriggerRow::sizeHint() const
{
    // The width is only a hint: the Expanding policy stretches it, while the Fixed policy holds
    // the height at rowHeight.
    return {120, rowHeight};
}

void SectionTriggerRow::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_state.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), LarkRadius::md, LarkRadius::md);
        p.fillPath(shape, theme.hoverBg());
    }
    const qreal chevron = LarkIcon::glyphSize(LarkType::chevron());
    // With a width of 200 and a 12 px glyph, the chevron starts at x 180 and the label spans x 8
    // to 172, clipped or elided by drawText past that.
    const QRectF chevronRect(width() - padding - chevron, (height() - chevron) / 2, chevron, chevron);
    p.setFont(font());
    p.setPen(theme.fgMid());
    p.drawText(QRectF(padding, 0, chevronRect.left() - 2 * padding, height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
    p.save();
    // Rotating about the chevron's own centre flips the down glyph to point up without moving it;
    // save and restore keep the turn off any later painting.
    if (m_open) {
        p.translate(chevronRect.center());
        p.rotate(180);
        p.translate(-chevronRect.center());
    }
    LarkIcon::paint(p, chevronRect, QStringLiteral("chevron.down"), theme.fgMute());
    p.restore();
}

void SectionTriggerRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SectionTriggerRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace wendlark
