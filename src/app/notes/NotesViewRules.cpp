/*
 * Pure helpers for the notes menu: a card's one-line preview, a short relative-time phrase, the
 * grid's column count and width, the band heights for grid and list, and the titles used in the
 * delete alert. None keeps state; each result depends only on its arguments and the measures in
 * the header.
 */
#include "notes/NotesViewRules.h"

#include <QtMath>

#include <algorithm>

namespace wendlark::NotesViewRules {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // Treats LF, VT, FF and CR (0x0A–0x0D), NEL and the Unicode line and paragraph separators as
    // line ends.
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

bool isBlank(QChar c)
{
    // Only the tab and Unicode space separators count as blank; other control characters stay in a
    // line.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Trims only isBlank characters from both ends, so "\t a b " becomes "a b" while inner spaces
// stay.
QString trimmed(const QString &piece)
{
    qsizetype begin = 0;
    qsizetype end = piece.size();
    while (begin < end && isBlank(piece.at(begin)))
        ++begin;
    while (end > begin && isBlank(piece.at(end - 1)))
        --end;
    return piece.mid(begin, end - begin);
}

} // namespace

QString previewText(const QString &content)
{
    QStringList kept;
    qsizetype start = 0;
    // Looping up to size() itself lets the last line, with no break after it, be flushed too.
    for (qsizetype i = 0; i <= content.size(); ++i) {
        // "one\r\n  two \n" gives the pieces "one", "", "two" and "", so the result is "one  two".
        // Empty content gives an empty string.
        if (i == content.size() || isLineBreak(content.at(i))) {
            const QString piece = trimmed(content.mid(start, i - start));
            if (!piece.isEmpty())
                kept.append(piece);
            start = i + 1;
        }
    }
    return kept.join(QStringLiteral("  "));
}

QString relativeTime(const QDateTime &date, const QDateTime &now)
{
    // The value is positive when date lies before now, which selects the " ago" form.
    const qint64 seconds = date.secsTo(now);
    const qint64 span = seconds < 0 ? -seconds : seconds;
    struct Unit {
        qint64 seconds;
        const char *name;
    };
    static constexpr Unit units[] = {{365 * 86400, "yr."}, {30 * 86400, "mo."}, {7 * 86400, "wk."},
                                     {86400, "day"},       {3600, "hr."},       {60, "min."},
                                     {1, "sec."}};
    // A date exactly equal to now reads "now".
    if (span == 0)
        return QStringLiteral("now");
    // The first unit not larger than the span wins. A date 5400 s before now skips yr., mo., wk.
    // and day, then gives 5400 / 3600 = 1, which reads "1 hr. ago". A year counts as 365 days and
    // a month as 30.
    for (const Unit &unit : units) {
        if (span < unit.seconds)
            continue;
        const qint64 count = span / unit.seconds;
        QString name = QLatin1String(unit.name);
        // Only "day" takes a plural: 2 days ahead reads "in 2 days", while "hr." stays unchanged
        // for any count.
        if (name == QLatin1String("day") && count != 1)
            name = QStringLiteral("days");
        const QString amount = QString::number(count) + QLatin1Char(' ') + name;
        return seconds > 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

int gridColumns(qreal width)
{
    const qreal inner = width - 2 * gridOuterPadding;
    // One spacing is added to the inner width because n cards have only n − 1 gaps. At width 500:
    // inner 468, and (468 + 12) / (152 + 12) ≈ 2.93, which floors to 2 columns.
    const int n = qFloor((inner + gridSpacing) / (gridCardMinWidth + gridSpacing));
    return std::max(1, n);
}

qreal gridColumnWidth(qreal width)
{
    const int n = gridColumns(width);
    // At width 500 with 2 columns: 500 − 32 − 12 = 456, giving 228 per column. Widths below the
    // padding clamp to 0.
    const qreal inner = width - 2 * gridOuterPadding - (n - 1) * gridSpacing;
    return std::max<qreal>(0, inner / n);
}

qreal gridBandHeight(qreal contentHeight)
{
    // Clamps to between gridMinHeight (152) and listMenuHeight (162): content of 100 gives 152,
    // and content of 300 gives 162.
    return std::min(std::max(contentHeight, gridMinHeight), listMenuHeight);
}

qreal listBandHeight(qreal contentHeight)
{
    // The max and min use the same bound, so this always yields listMenuHeight, whatever the
    // content height.
    return std::min(std::max(contentHeight, listMenuHeight), listMenuHeight);
}

bool showsFade(qreal contentHeight)
{
    // The fade shows only when the content is strictly taller than listMenuHeight.
    return contentHeight > listMenuHeight;
}

qreal listContentHeight(int count)
{
    // A count of zero or less leaves only the top and bottom padding, 8 points.
    if (count <= 0)
        return 2 * listVerticalPadding;
    // Three rows give 3 × 36 + 2 × 0.5 + 8 = 117 points.
    return count * listRowHeight + (count - 1) * separatorHeight + 2 * listVerticalPadding;
}

QString displayTitle(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("Untitled") : title;
}

QString deleteMessage(const std::optional<QString> &title)
{
    // No pending title becomes an empty one and so reads "Untitled" inside the quotes.
    return QLatin1Char('"') + displayTitle(title.value_or(QString()))
         + QStringLiteral("\" will be deleted. This can't be undone.");
}

} // namespace wendlark::NotesViewRules
