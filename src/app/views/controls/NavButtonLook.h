#pragma once

#include "base/LarkStateTypes.h"
#include "views/controls/LarkButtonTone.h"

#include <QColor>

namespace wendlark {

class LarkTheme;

// Which colour each part of the bar's buttons and tabs takes, as plain functions of what the
// button shows, so the rules are checked without painting. A clear colour means "not drawn".
namespace NavButtonLook {

// The square icon button.
QColor iconFill(const LarkTheme &theme, LarkButtonTone tone, bool isOn, bool hovered);
QColor iconGlyph(const LarkTheme &theme, LarkButtonTone tone, bool isOn, bool hovered,
                 const QColor &fgMuted, const QColor &fgActive);
// The inside border and the top highlight are drawn only for a normal button that is on.
bool iconShowsOnEdge(LarkButtonTone tone, bool isOn);

// The labelled popover trigger.
QColor triggerFill(const LarkTheme &theme, bool isOn, bool hovered);
QColor triggerBorder(const LarkTheme &theme, bool isOn);

// A tab of the strip (the help tab is always drawn active).
QColor tabFill(const LarkTheme &theme, bool isActive, bool hovered);
QColor tabBorder(const LarkTheme &theme, bool isActive);
QColor tabTitle(const LarkTheme &theme, bool isActive);

// The status dot of a session tab, by its effective status.
struct Dot {
    QColor color;
    QColor glow; // clear when there is none
    bool followsPulse = false;
};
Dot tabDot(const LarkTheme &theme, SessionStatus effectiveStatus);

// The note counter beside the Notes trigger: the lines of the draft, counted as the pieces
// between line feeds (an empty draft has none), and its colour.
qint64 noteLineCount(const QString &draft);
QString noteCounterText(qint64 lines, int maxLines);
QColor noteCounterColor(const LarkTheme &theme, qint64 lines, int maxLines);

} // namespace NavButtonLook

} // namespace wendlark
