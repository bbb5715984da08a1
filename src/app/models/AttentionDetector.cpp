/*
 * Decides from a tab's screen text whether its program waits for the user, and turns that reading
 * into the tab's status. anchorRow picks the row the reading ends at, and questionRow scans upward
 * from there through at most rowsExamined rows. refreshStatus combines the prompt reading with the
 * busy flag into a change, or into none. effectiveStatus then hides an acknowledged attn from the
 * views.
 */
#include "models/AttentionDetector.h"

#include <algorithm>

namespace wendlark::AttentionDetector {

namespace {

// Only spaces and tabs are dropped, so a row of nothing but blanks comes out empty and counts as a
// row without text.
QString withoutTrailingBlanks(const QString &row)
{
    qsizetype end = row.size();
    while (end > 0 && (row.at(end - 1) == u' ' || row.at(end - 1) == u'\t'))
        --end;
    return row.first(end);
}

template<std::size_t N>
bool containsAny(const QString &line, const std::array<QStringView, N> &markers)
{
    for (QStringView marker : markers) {
        if (line.contains(marker))
            return true;
    }
    return false;
}

} // namespace

int anchorRow(const QStringList &screenRows, int cursorRow)
{
    int lastText = -1;
    // The scan runs bottom-up and stops at the first row with text, which is the lowest such row.
    for (int row = int(screenRows.size()) - 1; row >= 0; --row) {
        if (!withoutTrailingBlanks(screenRows.at(row)).isEmpty()) {
            lastText = row;
            break;
        }
    }
    // With text ending at row 4, a cursor on row 8 gives 4 and a cursor on row 3 gives 3. A screen
    // with no text at all keeps the cursor's row.
    return lastText >= 0 && cursorRow > lastText ? lastText : cursorRow;
}

std::optional<qsizetype> questionRow(const QStringList &rows)
{
    // With 20 rows, first is 8, so rows 19 down to 8 are read. Fewer rows than rowsExamined are
    // read in full.
    const qsizetype first = std::max<qsizetype>(0, rows.size() - rowsExamined);
    // The lowest line that holds any marker decides.
    for (qsizetype i = rows.size() - 1; i >= first; --i) {
        // The markers are all lower case already.
        const QString line = withoutTrailingBlanks(rows.at(i)).toLower();
        if (line == stopLine)
            return std::nullopt;
        // The busy check comes before the prompt check, so a line holding both kinds of marker
        // vetoes the prompt.
        if (containsAny(line, busyMarkers))
            return std::nullopt;
        if (containsAny(line, promptMarkers))
            return i;
    }
    return std::nullopt;
}

std::optional<StatusChange> refreshStatus(SessionStatus status, bool busy, bool promptShown)
{
    // A dead tab comes back only by being attached again.
    if (status == SessionStatus::dead)
        return std::nullopt;
    // A shown prompt wins over busy, so a program that asks while it still runs is attn.
    const SessionStatus next = promptShown ? SessionStatus::attn
                             : busy        ? SessionStatus::live
                                           : SessionStatus::idle;
    if (next == status)
        return std::nullopt;
    // next differs from status here, so clearAcknowledged is true whenever the tab enters attn
    // from any other status.
    return StatusChange{next, next == SessionStatus::attn};
}

SessionStatus effectiveStatus(SessionStatus status, bool acknowledged)
{
    return status == SessionStatus::attn && acknowledged ? SessionStatus::live : status;
}

} // namespace wendlark::AttentionDetector
