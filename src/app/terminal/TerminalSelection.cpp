/*
 * Holds a selection as an anchor and an extent in grid lines; update() orders them and widens them
 * to whole words or lines, storing the result in m_begin and m_end. start() and extend() take the
 * grid because widening reads its rows, while select() sets the ends as given. columnsOn() gives
 * the selected span of each row for drawing, and text() uses it with each row's column map to copy
 * the selection, joining rows that wrapped.
 */
#include "terminal/TerminalSelection.h"

#include "terminal/TerminalGrid.h"

#include <QChar>

#include <algorithm>

namespace wendlark {

namespace {

// Missing rows, columns past the stored cells and blank cells read as a space; a right half reads
// as the wide character it belongs to.
char32_t charAt(const TerminalRow *row, int column)
{
    if (!row || column < 0 || column >= row->size())
        return U' ';
    const TerminalCell &cell = row->cells[size_t(column)];
    if (cell.width == 0 && column > 0)
        return charAt(row, column - 1);
    return cell.codepoint ? char32_t(cell.codepoint) : U' ';
}

} // namespace

bool TerminalSelection::isWordCharacter(char32_t c)
{
    // Combining marks count as word characters, so a marked letter does not split a word.
    if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
        return true;
    switch (c) {
    case '_':
    case '-':
    case '.':
    case '/':
    case '~':
    case ':':
    case '@':
    case '%':
    case '+':
    case '#':
    case '?':
    case '&':
    case '=': return true;
    default: return c > 0x2E80; // wide scripts without spaces between words
    }
}

// Returns the half-open span [first, last) around `column`: a run of word characters, or else a
// run of the very same non-word character, so three spaces select together while "(" beside ")" do
// not.
std::pair<int, int> TerminalSelection::wordAt(const TerminalGrid &grid, qint64 line, int column)
{
    const TerminalRow *row = grid.line(line);
    const int columns = grid.columns();
    // A point may name columns(), after the last cell; the last cell is looked up then.
    column = std::clamp(column, 0, columns - 1);
    const bool word = isWordCharacter(charAt(row, column));
    auto same = [&](int c) {
        const char32_t ch = charAt(row, c);
        return word ? isWordCharacter(ch) : (!isWordCharacter(ch) && ch == charAt(row, column));
    };
    int first = column;
    while (first > 0 && same(first - 1))
        --first;
    int last = column;
    while (last + 1 < columns && same(last + 1))
        ++last;
    return {first, last + 1};
}

// The anchor stays fixed and extend() moves only the extent, so dragging back across the anchor
// swaps which end comes first.
void TerminalSelection::start(TerminalPoint point, Unit unit, const TerminalGrid &grid)
{
    m_unit = unit;
    m_anchor = point;
    m_extent = point;
    update(grid);
}

void TerminalSelection::extend(TerminalPoint point, const TerminalGrid &grid)
{
    m_extent = point;
    update(grid);
}

void TerminalSelection::select(TerminalPoint from, TerminalPoint to)
{
    m_unit = Unit::Character;
    // No widening and no grid here: the two points become the ends as they are, in order.
    m_anchor = m_begin = std::min(from, to);
    m_extent = m_end = std::max(from, to);
}

void TerminalSelection::selectAll(const TerminalGrid &grid)
{
    // Ends after the last column of the last line, so the whole grid is selected.
    select({grid.firstLine(), 0}, {grid.endLine() - 1, grid.columns()});
}

void TerminalSelection::clear()
{
    m_unit = Unit::Character;
    // Both ends are equal, so isEmpty() holds.
    m_anchor = m_extent = m_begin = m_end = TerminalPoint();
}

void TerminalSelection::update(const TerminalGrid &grid)
{
    // The extent may lie before the anchor, so the ends are ordered first.
    TerminalPoint a = std::min(m_anchor, m_extent);
    TerminalPoint b = std::max(m_anchor, m_extent);
    switch (m_unit) {
    case Unit::Character: break;
    case Unit::Word: {
        // The points name cells here: the word under each end is included whole.
        const auto first = wordAt(grid, a.line, a.column);
        const auto last = wordAt(grid, b.line, b.column);
        a.column = first.first;
        // Clicking column 5 of a word in columns 3 to 7 gives columns 3 and 8, the end being
        // exclusive.
        b.column = last.second;
        break;
    }
    case Unit::Line: {
        // Whole lines, including the rows that a long line wrapped onto.
        while (const TerminalRow *above = grid.line(a.line - 1)) {
            if (!above->wrapped)
                break;
            --a.line;
        }
        while (const TerminalRow *row = grid.line(b.line)) {
            // Walks down while this row wraps onto a next row the grid has.
            if (!row->wrapped || !grid.line(b.line + 1))
                break;
            ++b.line;
        }
        a.column = 0;
        b.column = grid.columns();
        break;
    }
    }
    m_begin = a;
    m_end = b;
}

std::pair<int, int> TerminalSelection::columnsOn(qint64 line, int columns) const
{
    // Rows outside the selection, and every row of an empty selection, get an empty span.
    if (isEmpty() || line < m_begin.line || line > m_end.line)
        return {0, 0};
    const int first = line == m_begin.line ? m_begin.column : 0;
    const int last = line == m_end.line ? m_end.column : columns;
    // Stored columns are not bounded by update() or select(), so they are clamped to the row.
    return {std::clamp(first, 0, columns), std::clamp(last, 0, columns)};
}

QString TerminalSelection::text(const TerminalGrid &grid) const
{
    QString out;
    if (isEmpty())
        return out;
    const int columns = grid.columns();
    // Lines that have already left the grid are skipped.
    for (qint64 line = std::max(m_begin.line, grid.firstLine()); line <= m_end.line; ++line) {
        const TerminalRow *row = grid.line(line);
        // Stops at the first line the grid does not have.
        if (!row)
            break;
        const auto [first, last] = columnsOn(line, columns);
        std::vector<int> columnOf;
        const QString text = row->text(columns, &columnOf);
        qsizetype from = 0;
        // Turns the column span into UTF-16 offsets; marks and surrogate pairs share their cell's
        // column, so they stay with it.
        while (from < text.size() && columnOf[size_t(from)] < first)
            ++from;
        qsizetype to = from;
        while (to < text.size() && columnOf[size_t(to)] < last)
            ++to;
        QString part = text.mid(from, to - from);
        // A row that wrapped and is selected to its end runs straight into the next row: no line
        // feed, and its trailing spaces are kept as text.
        const bool continues = row->wrapped && line < m_end.line && last == columns;
        if (!continues) {
            qsizetype keep = part.size();
            // Otherwise trailing spaces, the padding from text() included, are dropped.
            while (keep > 0 && part.at(keep - 1) == QLatin1Char(' '))
                --keep;
            part.truncate(keep);
        }
        out += part;
        if (line < m_end.line && !continues)
            out += QLatin1Char('\n');
    }
    return out;
}

} // namespace wendlark
