// TerminalGrid: laying the lines out again at another width.
#include "terminal/TerminalGrid.h"

#include <algorithm>
#include <array>

namespace wendlark {

namespace {

// A cell that draws nothing (a plain blank, or a plain space): a line that did not wrap ends
// before the last cell that draws.
bool drawsNothing(const TerminalCell &c)
{
    return (c.codepoint == 0 || c.codepoint == U' ') && !c.combining
        && TerminalRow::isPlainBlank(c.withCodepoint(0));
}

int contentLength(const TerminalRow &row, int columns)
{
    int n = std::min(row.size(), columns);
    while (n > 0 && drawsNothing(row.cells[size_t(n - 1)]))
        --n;
    return n;
}

// Writes the cells of logical lines into rows of the new width, wrapping them as a program's
// text would have wrapped. Each row is packed once it is complete; the row being written is
// number `laid.size()`.
class RowWriter {
public:
    RowWriter(std::vector<TerminalPackedRow> &laid, int columns) : m_laid(laid), m_columns(columns) {}

    void startLine()
    {
        finish();
        m_open = true;
        m_column = 0;
    }
    // Packs the row being written, if any.
    void finish()
    {
        if (!m_open)
            return;
        m_laid.emplace_back(m_row);
        m_row.cells.clear();
        m_row.marks.clear();
        m_row.wrapped = false;
        m_row.hasWideOrMarks = false;
        m_open = false;
    }
    // Where a cell of `width` would land; moves to the next row when it does not fit.
    TerminalGridPlace landing(int width)
    {
        if (m_column + std::min(width, m_columns) > m_columns)
            wrap();
        return {qint64(m_laid.size()), m_column};
    }
    void put(const TerminalCell &cell, const TerminalCell *rightHalf, const std::u32string *marks)
    {
        const bool wide = cell.width == 2 && m_columns >= 2;
        landing(wide ? 2 : 1);
        TerminalRow &row = m_row;
        row.cells.resize(size_t(m_column + (wide ? 2 : 1)));
        TerminalCell &to = row.cells[size_t(m_column)];
        to = cell;
        if (cell.width == 2 && !wide) {
            // A wide character cannot live in a single column.
            to = TerminalCell();
            to.bg = cell.bg;
        } else if (wide) {
            TerminalCell &right = row.cells[size_t(m_column + 1)];
            right = rightHalf ? *rightHalf : cell;
            right.codepoint = 0;
            right.width = 0;
            right.combining = 0;
            row.hasWideOrMarks = true;
        }
        if (marks && to.combining) {
            row.setMarks(m_column, marks->data(), int(marks->size()));
            row.hasWideOrMarks = true;
        }
        if (to.joinsCluster())
            row.hasWideOrMarks = true;
        m_column += wide ? 2 : 1;
    }
    // A place `count` blank cells past the text, the rows it needs included.
    TerminalGridPlace advance(int count)
    {
        m_column += count;
        while (m_column >= m_columns) {
            m_column -= m_columns;
            nextRow();
        }
        return {qint64(m_laid.size()), m_column};
    }

private:
    void wrap()
    {
        nextRow();
        m_column = 0;
    }
    void nextRow()
    {
        m_row.wrapped = true;
        finish();
        m_open = true;
    }

    std::vector<TerminalPackedRow> &m_laid;
    TerminalRow m_row;
    bool m_open = false;
    int m_columns;
    int m_column = 0;
};

} // namespace

TerminalGridPlace TerminalGrid::rewrap(int columns, int rows, TerminalGridPlace cursor, qint64 *viewTop)
{
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    const int oldColumns = m_columns;
    const qint64 first = firstLine();
    // Scrollback lines are unpacked into `buffer` one at a time; screen rows are read in place.
    auto oldRow = [&](qint64 n, TerminalRow &buffer) -> TerminalRow & {
        if (n >= m_screenLine)
            return screenRow(int(n - m_screenLine));
        m_scrollback.packed(int(n - first)).unpack(buffer);
        return buffer;
    };
    auto oldWrapped = [&](qint64 n) {
        return n >= m_screenLine ? screenRow(int(n - m_screenLine)).wrapped
                                 : m_scrollback.packed(int(n - first)).wrapped();
    };
    // Blank rows under the cursor and under the last text are not lines: they are not kept.
    qint64 end = std::clamp(cursor.line + 1, m_screenLine + 1, endLine());
    for (qint64 n = endLine() - 1; n >= end; --n) {
        if (contentLength(screenRow(int(n - m_screenLine)), oldColumns) > 0) {
            end = n + 1;
            break;
        }
    }

    std::vector<TerminalPackedRow> laid;
    laid.reserve(size_t(end - first) + 1);
    RowWriter writer(laid, columns);
    TerminalRow buffer;
    TerminalRow nextBuffer;
    TerminalGridPlace cursorPlace{-1, 0};
    // Old line numbers whose rows' first characters are followed to their new rows.
    std::array<qint64, 2> followed{m_screenLine, viewTop ? *viewTop : -1};
    std::array<qint64, 2> landed{-1, -1};
    for (qint64 start = first; start < end;) {
        qint64 last = start;
        while (last + 1 < end && oldWrapped(last))
            ++last;
        const bool holdsCursor = cursor.line >= start && cursor.line <= last;
        TerminalRow &only = oldRow(start, buffer);
        if (last == start && !holdsCursor && contentLength(only, oldColumns) <= columns) {
            // A short line keeps its row as it is.
            writer.finish();
            for (size_t i = 0; i < followed.size(); ++i) {
                if (followed[i] == start)
                    landed[i] = qint64(laid.size());
            }
            if (start < m_screenLine && !only.wrapped && only.size() <= columns) {
                laid.push_back(std::move(m_scrollback.packed(int(start - first))));
            } else {
                only.wrapped = false;
                if (only.size() > columns) {
                    only.cells.resize(size_t(columns));
                    only.dropMarks(columns, 1 << 30);
                }
                laid.emplace_back(only);
            }
            start = last + 1;
            continue;
        }

        writer.startLine();
        for (qint64 n = start; n <= last; ++n) {
            const TerminalRow &row = oldRow(n, buffer);
            const TerminalRow *next = n < last ? &oldRow(n + 1, nextBuffer) : nullptr;
            // A row that wrapped is full, blanks at its end included, but for the blank a wide
            // character left at the end when it did not fit.
            int length = next ? oldColumns : contentLength(row, oldColumns);
            if (next
                && (row.size() < oldColumns
                    || (row.cells[size_t(oldColumns - 1)].codepoint == 0
                        && row.cells[size_t(oldColumns - 1)].width == 1))
                && !next->cells.empty() && next->cells[0].width == 2)
                --length;
            for (size_t i = 0; i < followed.size(); ++i) {
                if (followed[i] == n)
                    landed[i] = writer.landing(1).line;
            }
            const bool cursorHere = holdsCursor && n == cursor.line;
            const TerminalCell blank;
            for (int c = 0; c < length; ++c) {
                const TerminalCell &cell = c < row.size() ? row.cells[size_t(c)] : blank;
                if (cursorHere && c == cursor.column)
                    cursorPlace = writer.landing(cell.width == 2 ? 2 : 1);
                if (cell.width == 0)
                    continue;
                const TerminalCell *right = cell.width == 2 && c + 1 < row.size()
                                              ? &row.cells[size_t(c + 1)]
                                              : nullptr;
                writer.put(cell, right, cell.combining ? row.marksAt(c) : nullptr);
            }
            if (cursorHere && cursor.column >= length)
                cursorPlace = writer.advance(cursor.column - length);
        }
        start = last + 1;
    }
    writer.finish();
    if (cursorPlace.line < 0) // the cursor sat on a row past every line
        cursorPlace = {qint64(laid.size()), 0};
    const qint64 cursorIndex = cursorPlace.line;
    const qint64 total = std::max<qint64>(qint64(laid.size()), cursorIndex + 1);

    // The screen starts where it started, with as many blank rows under the text as before: a
    // line that takes more rows pushes the top into the scrollback, one that takes fewer (or
    // more rows) brings scrollback lines back. The cursor stays on the screen.
    const qint64 blankBelow = std::max<qint64>(0, m_rows - (end - m_screenLine));
    qint64 top = landed[0] < 0 ? cursorIndex : landed[0];
    if (total - top + blankBelow < rows)
        top = total + blankBelow - rows;
    top = std::max(top, total - rows);
    top = std::clamp(top, cursorIndex - (rows - 1), cursorIndex);
    top = std::max<qint64>(top, 0);
    const qint64 kept = std::min<qint64>(top, scrollbackLimit());

    std::vector<TerminalRow> screen(static_cast<size_t>(rows));
    for (qint64 i = top; i < std::min<qint64>(qint64(laid.size()), top + rows); ++i)
        laid[size_t(i)].unpack(screen[size_t(i - top)]);
    laid.resize(size_t(top));
    laid.erase(laid.begin(), laid.begin() + (top - kept));
    takeLines(std::move(laid), std::move(screen), columns, first + top);

    if (viewTop)
        *viewTop = landed[1] < 0 ? m_screenLine : first + std::max(landed[1], top - kept);
    return {first + cursorPlace.line, cursorPlace.column};
}

} // namespace wendlark
