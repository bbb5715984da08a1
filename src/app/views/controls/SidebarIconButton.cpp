/*
 * Paints a sidebar button as a rounded fill with a centred glyph. glyphColor and fillColor choose
 * each colour from the tone, the on flag and the theme, and blend it by the hover animation's
 * current value. enterEvent and leaveEvent only set the hover target. The setters store their
 * state and request a repaint, so the next paint picks up the change.
 */
#include "views/controls/SidebarIconButton.h"

#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace wendlark {

namespace {

// Blends each RGBA channel linearly in floating point: t = 0 gives `from` and t = 1 gives `to`.
// For example, alpha 0 and 1 at t = 0.5 gives 0.5. Both colours are converted to RGB first, so
// colours given in other specs blend by channel.
QColor mix(const QColor &from, const QColor &to, qreal t)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                            lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

// Clear that fades into `color` without passing through black.
QColor clearOf(const QColor &color)
{
    QColor c = color;
    c.setAlphaF(0);
    return c;
}

} // namespace

SidebarIconButton::SidebarIconButton(const QString &icon, LarkButtonTone tone, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_tone(tone)
    , m_hover(new HoverAnimation(this, hoverFadeMs))
{
    // Clicking the button never moves keyboard focus to it.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarIconButton::setIcon(const QString &icon)
{
    m_icon = icon;
    update();
}

void SidebarIconButton::setOn(bool on)
{
    m_isOn = on;
    update();
}

void SidebarIconButton::setDark(bool dark)
{
    m_isDark = dark;
    update();
}

QColor SidebarIconButton::glyphColor(qreal hover) const
{
    // The theme is rebuilt from m_isDark on each call, so setDark is what switches the button's
    // appearance.
    const LarkTheme theme(m_isDark, std::nullopt);
    // The call-to-action glyph ignores both hover and the on flag, and an on glyph ignores hover.
    // Only an off, normal glyph fades from the muted colour to the full one.
    if (m_tone == LarkButtonTone::cta)
        return theme.ctaFg();
    if (m_isOn)
        return theme.fg();
    return mix(theme.fgMute(), theme.fg(), hover);
}

QColor SidebarIconButton::fillColor(qreal hover) const
{
    const LarkTheme theme(m_isDark, std::nullopt);
    if (m_tone == LarkButtonTone::cta)
        return mix(theme.ctaBg(), theme.ctaBgHover(), hover);
    // At hover 0 the normal tone's fill has zero alpha, so at rest nothing shows behind the glyph.
    return mix(clearOf(theme.hoverBg()), theme.hoverBg(), hover);
}

QSize SidebarIconButton::sizeHint() const
{
    return {height, height};
}

QSize SidebarIconButton::minimumSizeHint() const
{
    // The button's width can shrink to 20 pixels, below its square hint, because its horizontal
    // size policy is Expanding.
    return {20, height};
}

void SidebarIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), LarkRadius::md, LarkRadius::md);
    // Fill and glyph read the same hover value, so both fade together.
    p.fillPath(shape, fillColor(m_hover->value()));
    // The glyph is square, with a side taken from the tone's font.
    const QFont &font = m_tone == LarkButtonTone::cta ? LarkType::iconGlyphCTA()
                                                      : LarkType::formValueEmph();
    const qreal side = LarkIcon::glyphSize(font);
    QRectF glyph(0, 0, side, side);
    glyph.moveCenter(QRectF(rect()).center());
    LarkIcon::paint(p, glyph, m_icon, glyphColor(m_hover->value()));
}

void SidebarIconButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hover->setHovered(true);
}

void SidebarIconButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hover->setHovered(false);
}


} // namespace wendlark
