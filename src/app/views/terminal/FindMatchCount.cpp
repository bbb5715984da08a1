/*
 * Counts case-blind, non-overlapping occurrences of a query row by row across the terminal's
 * buffer, stopping at the cap.
 */
#include "views/terminal/FindMatchCount.h"

#include "terminal/TerminalEngine.h"

namespace wendlark::FindMatchCount {

int count(const TerminalEngine &engine, const QString &query)
{
    // Lowered once here; each row is lowered as well, so matching ignores case.
    const QString needle = query.toLower();
    if (needle.isEmpty() || engine.rows() < 1)
        return 0;
    const TerminalGrid &grid = engine.grid();
    int found = 0;
    // Walks the half-open range from firstLine to endLine, scrollback included.
    for (qint64 line = grid.firstLine(); line < grid.endLine(); ++line) {
        const TerminalRow *row = grid.line(line);
        if (!row)
            continue;
        QString text = row->text(grid.columns());
        qsizetype end = text.size();
        // Trailing blanks are dropped, so a query such as "b " cannot match the row's padding
        // after "ab".
        while (end > 0 && text.at(end - 1).isSpace())
            --end;
        // A row shorter than the query is skipped before any lowering.
        if (end < needle.size())
            continue;
        text.truncate(end);
        text = text.toLower();
        // Searching resumes past the whole match, so "aa" counts twice in "aaaa", not three times.
        for (qsizetype at = text.indexOf(needle); at >= 0;
             at = text.indexOf(needle, at + needle.size())) {
            if (++found == maximum)
                return maximum;
        }
    }
    return found;
}

} // namespace wendlark::FindMatchCount
