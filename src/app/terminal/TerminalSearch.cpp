/*
 * Finds a needle one row at a time. matchIn turns a row into text with a column map and takes the
 * first (or, backward, the last) match whose starting column lies in a window. find tries the
 * start row's remaining side first, then every other line in order, wrapping past either end of
 * the grid, and last the part of the start row the first try skipped.
 */
#include "terminal/TerminalSearch.h"

#include "terminal/TerminalGrid.h"

#include <vector>

namespace wendlark {

namespace {

std::optional<TerminalMatch> matchIn(const TerminalGrid &grid, qint64 line, const QString &needle,
                                     bool backward, int minColumn, int maxColumn)
{
    const TerminalRow *row = grid.line(line);
    if (!row)
        return std::nullopt;
    std::vector<int> columnOf;
    // Matching runs on the row's UTF-16 text; columnOf turns offsets back into cells.
    const QString text = row->text(grid.columns(), &columnOf);
    auto matchAt = [&](qsizetype at) {
        const int column = columnOf[size_t(at)];
        // The length counts cells: a match from column 4 whose last character is wide at column 6
        // has length 6 + 2 - 4 = 4.
        const int lastColumn = columnOf[size_t(at + needle.size() - 1)];
        const bool wide = size_t(lastColumn) < row->cells.size()
                       && row->cells[size_t(lastColumn)].width == 2;
        return TerminalMatch{line, column, lastColumn + (wide ? 2 : 1) - column};
    };
    if (backward) {
        for (qsizetype from = text.size() - 1; from >= 0;) {
            const qsizetype at = text.lastIndexOf(needle, from, Qt::CaseInsensitive);
            // Going backward, once a match starts left of minColumn every earlier one does too, so
            // the search of this row ends.
            if (at < 0 || columnOf[size_t(at)] < minColumn)
                return std::nullopt;
            if (columnOf[size_t(at)] <= maxColumn)
                return matchAt(at);
            // Steps back by one unit, so matches that overlap this one are still found.
            from = at - 1;
        }
        return std::nullopt;
    }
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype at = text.indexOf(needle, from, Qt::CaseInsensitive);
        // Going forward, once a match starts past maxColumn every later one does too.
        if (at < 0 || columnOf[size_t(at)] > maxColumn)
            return std::nullopt;
        if (columnOf[size_t(at)] >= minColumn)
            return matchAt(at);
        from = at + 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<TerminalMatch> TerminalSearch::find(const TerminalGrid &grid, const QString &needle,
                                                  bool backward, qint64 line, int column, bool inclusive)
{
    // An empty needle matches nothing.
    if (needle.isEmpty())
        return std::nullopt;
    const qint64 first = grid.firstLine();
    const qint64 count = grid.endLine() - first;
    // A line outside the grid is moved to the nearest line the grid has.
    line = std::clamp(line, first, first + count - 1);
    const int columns = grid.columns();
    // The first column a match may start at: forward from column 5 without `inclusive` gives 6,
    // backward gives 4.
    const int start = backward ? (inclusive ? column : column - 1) : (inclusive ? column : column + 1);
    // The starting row, then every other row around, then the starting row's other side.
    if (auto m = matchIn(grid, line, needle, backward, backward ? 0 : start, backward ? start : columns))
        return m;
    for (qint64 i = 1; i <= count; ++i) {
        qint64 n = backward ? line - i : line + i;
        n = first + ((n - first) % count + count) % count;
        // The last step is the start row again, limited to the side the first call left out: after
        // `start` going backward, before it going forward.
        const bool again = i == count;
        if (auto m = matchIn(grid, n, needle, backward, again && backward ? start + 1 : 0,
                             again && !backward ? start - 1 : columns))
            return m;
    }
    return std::nullopt;
}

} // namespace wendlark
