/*
 * Paints the bar's square icon button from a theme rebuilt on every paint from the dark flag, with
 * colours chosen by NavButtonLook. Hover is not a switch but an amount from 0 to 1 that a
 * QVariantAnimation eases towards the current hover flag. paintEvent hands the resting and the
 * hovered colours of fill and glyph, with that amount, to CardPainting::mix. The setters only
 * store a value and repaint.
 */
#include "views/controls/NavIconButton.h"

#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/CardPainting.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/NavButtonLook.h"

#include <QPainter>
#include <QVariantAnimation>

namespace wendlark {

NavIconButton::NavIconButton(const QString &icon, LarkButtonTone tone, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_tone(tone)
    , m_hoverFade(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(boxSize, boxSize);
    // The glyph colours start as the dark theme's muted and foreground inks; setColors replaces
    // them, and setDark leaves them as they are.
    const LarkTheme theme(m_dark, std::nullopt);
    m_fgMuted = theme.fgMute();
    m_fgActive = theme.fg();
    m_hoverFade->setDuration(hoverFadeMs);
    m_hoverFade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toReal();
        update();
    });
}

void NavIconButton::setIcon(const QString &icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    update();
}

void NavIconButton::setOn(bool on)
{
    if (m_isOn == on)
        return;
    m_isOn = on;
    update();
}

void NavIconButton::setColors(const QColor &fgMuted, const QColor &fgActive)
{
    m_fgMuted = fgMuted;
    m_fgActive = fgActive;
    update();
}

void NavIconButton::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    update();
}

QSize NavIconButton::sizeHint() const
{
    return {boxSize, boxSize};
}

void NavIconButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // Restarting from the current amount lets a leave during the fade-in turn back from where it
    // stands instead of jumping to 1 or 0.
    m_hoverFade->stop();
    m_hoverFade->setStartValue(m_hoverAmount);
    m_hoverFade->setEndValue(hovered ? 1.0 : 0.0);
    m_hoverFade->start();
}

void NavIconButton::paintEvent(QPaintEvent *)
{
    using namespace NavButtonLook;
    const LarkTheme theme(m_dark, std::nullopt);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = CardPainting::mix(iconFill(theme, m_tone, m_isOn, false),
                                          iconFill(theme, m_tone, m_isOn, true), m_hoverAmount);
    const bool edge = iconShowsOnEdge(m_tone, m_isOn);
    // Only a normal button that is on gets the stroke border and the inner highlight; otherwise a
    // clear border and an invalid highlight colour are passed.
    CardPainting::paint(p, QRectF(rect()), LarkRadius::md, fill,
                        edge ? theme.stroke3() : QColor(Qt::transparent),
                        edge ? theme.innerHighlight() : QColor());
    const QColor glyph = CardPainting::mix(
        iconGlyph(theme, m_tone, m_isOn, false, m_fgMuted, m_fgActive),
        iconGlyph(theme, m_tone, m_isOn, true, m_fgMuted, m_fgActive), m_hoverAmount);
    // The call-to-action glyph is sized from the emphasised body font, the others from the plain
    // one.
    const QFont &font = m_tone == LarkButtonTone::cta ? LarkType::bodyEmph() : LarkType::body();
    const qreal side = LarkIcon::glyphSize(font);
    const QRectF glyphRect(QPointF(0, 0), QSizeF(side, side));
    // Moves the square glyph box so its centre meets the button's: in the 28 box a 14 wide glyph
    // starts at 7, 7.
    LarkIcon::paint(p, glyphRect.translated(QRectF(rect()).center() - glyphRect.center()), m_icon,
                    glyph);
}

void NavIconButton::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void NavIconButton::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

} // namespace wendlark
