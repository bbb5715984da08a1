/*
 * Draws a popover trigger laid out left to right as padding, symbol, label, optional trailing
 * widget, gap and a chevron kept at the right padding. sizeHint and placeTrailing add up the same
 * widths, so the trailing widget lands in the gap paintEvent leaves for it. One QVariantAnimation
 * eases a hover amount between 0 and 1 for the fill, another turns the chevron between 0 and 180
 * degrees when setOn changes. An event filter on the trailing widget resizes the button whenever
 * that widget asks for a new layout.
 */
#include "views/controls/NavTriggerButton.h"

#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/CardPainting.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/NavButtonLook.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace wendlark {

NavTriggerButton::NavTriggerButton(const QString &icon, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_label(label)
    , m_hoverFade(new QVariantAnimation(this))
    , m_chevronTurn(new QVariantAnimation(this))
{
    setText(label);
    setFocusPolicy(Qt::NoFocus);
    setFont(LarkType::label());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_hoverFade->setDuration(hoverFadeMs);
    m_hoverFade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toReal();
        update();
    });
    m_chevronTurn->setDuration(chevronTurnMs);
    m_chevronTurn->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_chevronTurn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_chevronAngle = value.toReal();
        update();
    });
}

void NavTriggerButton::setTrailing(QWidget *trailing)
{
    // The button owns its trailing widget: a replaced one is scheduled for deletion, and passing
    // null just removes it.
    if (m_trailing)
        m_trailing->deleteLater();
    m_trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        // Mouse transparency lets clicks on the trailing widget reach the button, and the filter
        // lets the button follow that widget's size.
        trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        trailing->installEventFilter(this);
        trailing->show();
    }
    updateGeometry();
    placeTrailing();
}

void NavTriggerButton::setOn(bool on)
{
    if (m_isOn == on)
        return;
    m_isOn = on;
    // The turn restarts from the current angle, so closing mid-turn reverses from where the
    // chevron stands.
    m_chevronTurn->stop();
    m_chevronTurn->setStartValue(m_chevronAngle);
    m_chevronTurn->setEndValue(on ? 180.0 : 0.0);
    m_chevronTurn->start();
    update();
}

void NavTriggerButton::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    update();
}

qreal NavTriggerButton::iconSide() const
{
    return LarkIcon::glyphSize(LarkType::label());
}

qreal NavTriggerButton::chevronSide() const
{
    return LarkIcon::glyphSize(LarkType::chevron());
}

int NavTriggerButton::labelWidth() const
{
    return QFontMetrics(LarkType::label()).horizontalAdvance(m_label);
}

QSize NavTriggerButton::sizeHint() const
{
    // With a 14 wide symbol, a 40 wide label and a 10 wide chevron this is 8+14+8+40+8+10+8 = 96;
    // a 20 wide trailing widget adds 28, giving 124.
    int width = padding + int(std::ceil(iconSide())) + spacing + labelWidth() + spacing
              + int(std::ceil(chevronSide())) + padding;
    if (m_trailing)
        width += m_trailing->sizeHint().width() + spacing;
    return {width, buttonHeight};
}

void NavTriggerButton::placeTrailing()
{
    if (!m_trailing)
        return;
    const QSize hint = m_trailing->sizeHint();
    // The same sum as sizeHint up to the label's end plus one gap, 78 in the example above; the
    // widget is then centred vertically in the 24 height.
    const int x = padding + int(std::ceil(iconSide())) + spacing + labelWidth() + spacing;
    m_trailing->setGeometry(x, (buttonHeight - hint.height()) / 2, hint.width(), hint.height());
}

void NavTriggerButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeTrailing();
}

bool NavTriggerButton::eventFilter(QObject *watched, QEvent *event)
{
    // The trailing widget's text changes its width, and with it the button's.
    if (watched == m_trailing && event->type() == QEvent::LayoutRequest) {
        // Asking for new geometry first, then placing, keeps the trailing widget where the
        // recomputed width expects it.
        updateGeometry();
        placeTrailing();
    }
    return QAbstractButton::eventFilter(watched, event);
}

void NavTriggerButton::paintEvent(QPaintEvent *)
{
    using namespace NavButtonLook;
    const LarkTheme theme(m_dark, std::nullopt);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = CardPainting::mix(triggerFill(theme, m_isOn, false),
                                          triggerFill(theme, m_isOn, true), m_hoverAmount);
    CardPainting::paint(p, QRectF(rect()), LarkRadius::md, fill, triggerBorder(theme, m_isOn));

    const qreal mid = buttonHeight / 2.0;
    qreal x = padding;
    const qreal icon = iconSide();
    LarkIcon::paint(p, QRectF(x, mid - icon / 2, icon, icon), m_icon, theme.fgMid());
    // Rounding the symbol side up, as sizeHint does, keeps the painted label where the width was
    // computed for it.
    x += std::ceil(icon) + spacing;
    p.setFont(LarkType::label());
    p.setPen(theme.fgMid());
    p.drawText(QRectF(x, 0, labelWidth() + 1, buttonHeight), Qt::AlignVCenter | Qt::AlignLeft, m_label);

    const qreal chevron = chevronSide();
    // The chevron is placed from the actual right edge, not from the computed width.
    const QPointF centre(width() - padding - chevron / 2, mid);
    p.save();
    // Translating to the chevron's centre before rotating turns it in place; save and restore keep
    // the rotation off any later drawing.
    p.translate(centre);
    p.rotate(m_chevronAngle);
    LarkIcon::paint(p, QRectF(-chevron / 2, -chevron / 2, chevron, chevron),
                    QStringLiteral("chevron.down"), theme.fgMute());
    p.restore();
}

void NavTriggerButton::enterEvent(QEnterEvent *event)
{
    // The flag changes at once; only the fill fades, starting from the current amount.
    m_hovered = true;
    m_hoverFade->stop();
    m_hoverFade->setStartValue(m_hoverAmount);
    m_hoverFade->setEndValue(1.0);
    m_hoverFade->start();
    QAbstractButton::enterEvent(event);
}

void NavTriggerButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_hoverFade->stop();
    m_hoverFade->setStartValue(m_hoverAmount);
    m_hoverFade->setEndValue(0.0);
    m_hoverFade->start();
    QAbstractButton::leaveEvent(event);
}

} // namespace wendlark
