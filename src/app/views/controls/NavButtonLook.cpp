/*
 * Pure colour rules for the bar's buttons, tabs, status dots and note counter, each computed from
 * the theme and a few flags. The painters ask once per state and blend the results themselves.
 */
#include "views/controls/NavButtonLook.h"

#include "style/LarkTheme.h"

namespace wendlark::NavButtonLook {

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    // Scales the colour's existing alpha rather than replacing it: an opaque colour at 0.53 gives
    // alpha 0.53, a half-transparent one about 0.27.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace

QColor iconFill(const LarkTheme &theme, LarkButtonTone tone, bool isOn, bool hovered)
{
    // The call-to-action tone ignores isOn; for the normal tone an on button keeps its fill even
    // when hovered.
    if (tone == LarkButtonTone::cta)
        return hovered ? theme.ctaBgHover() : theme.ctaBg();
    if (isOn)
        return theme.L3();
    if (hovered)
        return theme.hoverBg();
    return Qt::transparent;
}

QColor iconGlyph(const LarkTheme &theme, LarkButtonTone tone, bool isOn, bool hovered,
                 const QColor &fgMuted, const QColor &fgActive)
{
    if (tone == LarkButtonTone::cta)
        return theme.ctaFg();
    return isOn || hovered ? fgActive : fgMuted;
}

bool iconShowsOnEdge(LarkButtonTone tone, bool isOn)
{
    return isOn && tone == LarkButtonTone::normal;
}

QColor triggerFill(const LarkTheme &theme, bool isOn, bool hovered)
{
    if (isOn)
        return theme.L3();
    if (hovered)
        return theme.hoverBg();
    return Qt::transparent;
}

QColor triggerBorder(const LarkTheme &theme, bool isOn)
{
    return isOn ? theme.stroke3() : QColor(Qt::transparent);
}

QColor tabFill(const LarkTheme &theme, bool isActive, bool hovered)
{
    if (isActive)
        return theme.L3();
    if (hovered)
        return theme.L1();
    return Qt::transparent;
}

QColor tabBorder(const LarkTheme &theme, bool isActive)
{
    return isActive ? theme.stroke3() : QColor(Qt::transparent);
}

QColor tabTitle(const LarkTheme &theme, bool isActive)
{
    return isActive ? theme.fg() : theme.fgMid();
}

Dot tabDot(const LarkTheme &theme, SessionStatus effectiveStatus)
{
    switch (effectiveStatus) {
    case SessionStatus::idle: return {theme.dotIdle(), Qt::transparent, false};
    // Live and attention dots get a glow of their own colour at 0.53 of its alpha; only attention
    // follows the pulse.
    case SessionStatus::live: return {theme.dotLive(), withAlpha(theme.dotLive(), 0.53), false};
    case SessionStatus::attn: return {theme.dotAttn(), withAlpha(theme.dotAttn(), 0.53), true};
    case SessionStatus::dead: return {theme.dotDead(), Qt::transparent, false};
    }
    // A value outside the listed statuses falls back to the idle look.
    return {theme.dotIdle(), Qt::transparent, false};
}

qint64 noteLineCount(const QString &draft)
{
    if (draft.isEmpty())
        return 0;
    // Counts the pieces between line feeds: "a" gives 1, "a\nb" gives 2, and a trailing feed as in
    // "a\n" also gives 2.
    return draft.count(QLatin1Char('\n')) + 1;
}

QString noteCounterText(qint64 lines, int maxLines)
{
    return QString::number(lines) + QLatin1Char('/') + QString::number(maxLines);
}

QColor noteCounterColor(const LarkTheme &theme, qint64 lines, int maxLines)
{
    // At or past the limit, such as 5 lines of 5, the counter takes the attention colour.
    return lines >= maxLines ? theme.dotAttn() : theme.fgMute();
}

} // namespace wendlark::NavButtonLook
