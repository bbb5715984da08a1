#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace wendlark::NotesViewRules {

// The menu's measures, in points.
constexpr qreal listRowHeight = 36;
constexpr qreal listMenuHeight = listRowHeight * 4.5;
constexpr qreal gridCardMinWidth = 152;
constexpr qreal gridCardPadding = 16;
constexpr qreal gridSpacing = 12;
constexpr qreal gridCardMinHeight = 120;
constexpr qreal gridOuterPadding = 16;
constexpr qreal gridMinHeight = gridCardMinHeight + 2 * gridOuterPadding;
constexpr qreal separatorHeight = 0.5;
constexpr qreal listVerticalPadding = 4;

// A card's one-line preview: the text's non-blank lines, trimmed, joined by two spaces. Every
// line-break character ends a line on its own, so CR LF leaves an empty line between.
QString previewText(const QString &content);

// The abbreviated phrase for `date` seen from `now`: "5 min. ago", "in 2 hr.", "now".
QString relativeTime(const QDateTime &date, const QDateTime &now);

// How many grid columns fit `width` (outer padding included); at least one.
int gridColumns(qreal width);
// The width of each of those columns.
qreal gridColumnWidth(qreal width);

// The band's height for a measured content height.
qreal gridBandHeight(qreal contentHeight);
qreal listBandHeight(qreal contentHeight);
// Whether the content runs past the band, so the fade and its chevron show.
bool showsFade(qreal contentHeight);
// The list's content height for `count` rows.
qreal listContentHeight(int count);

// The name a note goes by in the menu and in the delete alert.
QString displayTitle(const QString &title);
// The delete alert's message for a pending note's title (none when nothing is pending).
QString deleteMessage(const std::optional<QString> &title);

} // namespace wendlark::NotesViewRules
