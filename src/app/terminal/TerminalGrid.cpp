/*
 * Keeps the screen as a ring of rows, where m_top is the index of screen row 0, with packed
 * scrollback above it and one dirty flag per screen row. scroll() and rotateRows() move whole rows
 * by swapping them, and advanceTop() turns the ring so the top row goes to the scrollback and
 * comes back as the bottom row. resize() and relayout() build a fresh scrollback and screen, and
 * takeLines() installs them. takeLines() also resets the ring start to 0 and marks everything
 * damaged, so callers need not do either.
 */
#include "terminal/TerminalGrid.h"

#include <algorithm>

namespace wendlark {

// Sizes below 1 become 1. The m_dirty vector holds one flag per screen row and must stay the same
// length as m_screen.
TerminalGrid::TerminalGrid(int columns, int rows, int scrollbackLimit)
    : m_columns(std::max(1, columns))
    , m_rows(std::max(1, rows))
    , m_scrollback(scrollbackLimit)
{
    // Rows get their cells only once they are used: a terminal that printed little holds little.
    m_screen.resize(size_t(m_rows));
    m_dirty.assign(size_t(m_rows), 0);
}

const TerminalRow *TerminalGrid::line(qint64 number) const
{
    if (number < firstLine() || number >= endLine())
        return nullptr;
    if (number >= m_screenLine)
        return &screenRow(int(number - m_screenLine));
    return &m_scrollback.row(int(number - firstLine()));
}

// Text is mostly written left to right, so a row grows a few cells ahead, and its storage by
// exact steps: a recycled row keeps what it has, and no row holds more than its longest line
// needed.
void TerminalGrid::grow(TerminalRow &row, int width)
{
    // With 80 columns and width 10, wanted is 42 and the storage is reserved up to 64. With width
    // 60, both wanted and the reserve are capped at 80.
    constexpr int kStep = 32;
    const size_t wanted = size_t(std::min(m_columns, width + kStep));
    if (row.cells.capacity() < wanted)
        row.cells.reserve(std::min(size_t(m_columns), (wanted + kStep - 1) / kStep * kStep));
    row.cells.resize(wanted);
}

// Bottom and right are exclusive and are clamped to the grid. A cell of width 0 is the right half
// of a wide character. For example, if left is 5 and cell 5 is a right half, its left half in cell
// 4 is blanked too.
void TerminalGrid::erase(int top, int bottom, int left, int right, const TerminalCell &blank)
{
    top = std::max(0, top);
    bottom = std::min(bottom, m_rows);
    left = std::max(0, left);
    right = std::min(right, m_columns);
    for (int r = top; r < bottom; ++r) {
        TerminalRow &row = screenRow(r);
        // Never leave half of a wide character behind.
        if (left > 0 && left < row.size() && row.cells[size_t(left)].width == 0)
            row.cells[size_t(left - 1)] = blank;
        if (right < row.size() && row.cells[size_t(right)].width == 0)
            row.cells[size_t(right)] = blank;
        row.fill(left, right, blank);
        // The wrapped flag is cleared only when the erase reaches the last column, because only
        // then is the text that continued onto the next row gone.
        if (right == m_columns)
            row.wrapped = false;
        if (left == 0 && right == m_columns) // a line erased whole is single width again
            row.lineSize = TerminalLineSize::Single;
        markDamaged(r);
    }
}

// m_screenLine counts up even when there is no scrollback, so line numbers keep growing. After
// m_top moves on, `leaving` refers to the storage that is now the bottom screen row.
void TerminalGrid::advanceTop(const TerminalCell &blank)
{
    TerminalRow &leaving = screenRow(0);
    if (m_scrollback.limit() > 0)
        m_scrollback.push(TerminalPackedRow(leaving));
    if (++m_top == size_t(m_rows))
        m_top = 0;
    ++m_screenLine;
    // The row that left the top is the new bottom row.
    leaving.reset(m_columns, blank);
}

// Contents are swapped, so no cells are copied. For example, top 2, bottom 10 and count 3 put rows
// 5..9 at 2..6 and reset rows 7..9. The caller keeps |count| below bottom - top.
void TerminalGrid::rotateRows(int top, int bottom, int count, const TerminalCell &blank)
{
    if (count > 0) {
        for (int r = top; r + count < bottom; ++r)
            std::swap(screenRow(r), screenRow(r + count));
        for (int r = bottom - count; r < bottom; ++r)
            screenRow(r).reset(m_columns, blank);
    } else {
        count = -count;
        for (int r = bottom - 1; r - count >= top; --r)
            std::swap(screenRow(r), screenRow(r - count));
        for (int r = top; r < top + count; ++r)
            screenRow(r).reset(m_columns, blank);
    }
}

int TerminalGrid::scroll(int top, int bottom, int left, int right, int downward, int rightward,
                         const TerminalCell &blank)
{
    top = std::max(0, top);
    bottom = std::min(bottom, m_rows);
    left = std::max(0, left);
    right = std::min(right, m_columns);
    if (top >= bottom || left >= right)
        return 0;
    const int height = bottom - top;
    // Everything is marked damaged even on the paths below that move nothing.
    markAllDamaged();

    if (left != 0 || right != m_columns || rightward != 0) {
        // A move as large as the rectangle leaves none of its content inside, so the rectangle is
        // simply erased.
        if (std::abs(downward) >= height || std::abs(rightward) >= right - left) {
            erase(top, bottom, left, right, blank);
            return 0;
        }
        if (downward != 0) {
            // A rectangle narrower than the screen: move cells row by row.
            const int step = downward > 0 ? 1 : -1;
            const int first = downward > 0 ? top : bottom - 1;
            // The loop walks in the direction the content comes from, so each source row is read
            // before it is overwritten. For example, with downward 2, row r takes row r + 2 while
            // going from the top.
            for (int r = first; r >= top && r < bottom; r += step) {
                const int src = r + downward;
                TerminalRow &dst = writableRow(r, right);
                if (src >= top && src < bottom) {
                    const TerminalRow &from = writableRow(src, right);
                    std::copy(from.cells.begin() + left, from.cells.begin() + right,
                              dst.cells.begin() + left);
                    // The hasWideOrMarks flag is only ever raised here, never lowered.
                    dst.hasWideOrMarks = dst.hasWideOrMarks || from.hasWideOrMarks;
                    dst.dropMarks(left, right);
                    for (const auto &m : from.marks) {
                        if (m.first >= left && m.first < right)
                            dst.marks.push_back(m);
                    }
                } else {
                    dst.fill(left, right, blank);
                }
            }
        }
        if (rightward != 0) {
            for (int r = top; r < bottom; ++r) {
                TerminalRow &row = writableRow(r, right);
                // A wide character cut by an edge of the moving part is blanked whole first, and
                // one whose halves the move parts is blanked after.
                row.blankWideAt(left, blank);
                row.blankWideAt(right, blank);
                row.shiftCells(left, right, -rightward, blank);
                if (row.cells[size_t(left)].width == 0)
                    row.cells[size_t(left)] = blank;
                if (row.cells[size_t(right - 1)].width == 2)
                    row.cells[size_t(right - 1)] = blank;
            }
        }
        return 0;
    }

    if (downward == 0)
        return 0;
    // advanceTop turns the whole ring, which also lifts the rows below the region. The swaps put
    // those rows back. For example, with 24 rows, bottom 20 and count 2, old rows 20..23 return to
    // 20..23 and rows 18..19 are reset.
    if (downward > 0 && top == 0) {
        // Rows leaving the top of the screen become scrollback (none on a grid without one).
        const int count = std::min(downward, height);
        const qint64 lineBefore = m_screenLine;
        for (int i = 0; i < count; ++i)
            advanceTop(blank);
        // Rows below the region stay where they were: bring them back down.
        for (int r = m_rows - 1; r >= bottom; --r)
            std::swap(screenRow(r), screenRow(r - count));
        for (int r = bottom - count; r < bottom; ++r)
            screenRow(r).reset(m_columns, blank);
        // This equals count whenever the grid keeps a scrollback.
        return m_scrollback.limit() > 0 ? int(m_screenLine - lineBefore) : 0;
    }
    // From here on the region spans the full width but does not send rows to the scrollback,
    // either because it is below the top or because it moves down.
    if (std::abs(downward) >= height) {
        erase(top, bottom, 0, m_columns, blank);
        return 0;
    }
    rotateRows(top, bottom, downward, blank);
    return 0;
}

// The new scrollback runs from `first` to screenLine, and the screen has `rows` rows starting at
// screenLine. Old screen lines before screenLine get packed, and scrollback lines at or after it
// get unpacked. Screen rows past the old end stay empty. Rows wider than the new width are cut,
// not wrapped. Packed rows are moved out of m_scrollback, which takeLines then replaces.
void TerminalGrid::relayout(int columns, int rows, qint64 screenLine)
{
    const qint64 oldFirst = firstLine();
    const qint64 oldScreen = m_screenLine;
    const qint64 oldEnd = endLine();
    // The kept history never exceeds the scrollback limit.
    const qint64 first = std::max(oldFirst, screenLine - m_scrollback.limit());
    std::vector<TerminalPackedRow> scrollback;
    scrollback.reserve(size_t(std::max<qint64>(0, screenLine - first)));
    for (qint64 n = first; n < screenLine; ++n) {
        if (n < oldScreen)
            scrollback.push_back(std::move(m_scrollback.packed(int(n - oldFirst))));
        else
            scrollback.emplace_back(screenRow(int(n - oldScreen)));
    }
    std::vector<TerminalRow> screen(static_cast<size_t>(rows));
    for (qint64 n = screenLine; n < std::min(oldEnd, screenLine + rows); ++n) {
        TerminalRow &to = screen[size_t(n - screenLine)];
        if (n < oldScreen)
            m_scrollback.packed(int(n - oldFirst)).unpack(to);
        else
            to = std::move(screenRow(int(n - oldScreen)));
        if (to.size() > columns) {
            to.cells.resize(size_t(columns));
            to.dropMarks(columns, 1 << 30);
        }
    }
    takeLines(std::move(scrollback), std::move(screen), columns, screenLine);
}

// The new screen vector is already in order, so the ring starts at index 0 again.
void TerminalGrid::takeLines(std::vector<TerminalPackedRow> scrollback, std::vector<TerminalRow> screen,
                             int columns, qint64 screenLine)
{
    m_scrollback.replace(std::move(scrollback));
    m_screen = std::move(screen);
    m_rows = int(m_screen.size());
    m_top = 0;
    m_screenLine = screenLine;
    m_columns = columns;
    m_dirty.assign(size_t(m_rows), 0);
    markAllDamaged();
}

// For example, shrinking 24 rows to 20 with the cursor on row 10 and rows 21..23 blank drops those
// three rows, and one line goes to the scrollback. That returns -1 and raises screenLine by 1.
// Growing to 30 with 4 scrollback lines returns 4.
int TerminalGrid::resize(int columns, int rows, int cursorRow)
{
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    int moved = 0;
    if (rows < m_rows) {
        int excess = m_rows - rows;
        // Blank rows under the cursor go first; the rest leaves through the top.
        for (int r = m_rows - 1; r > cursorRow && excess > 0; --r) {
            const TerminalRow &row = screenRow(r);
            // A row with no cells counts as blank, and a space does not, since its codepoint is
            // not 0.
            const bool blank = std::all_of(row.cells.begin(), row.cells.end(),
                                           [](const TerminalCell &c) {
                return c.codepoint == 0 && c.bg.isDefault() && !c.inverse;
            });
            if (!blank)
                break;
            --excess;
        }
        moved = -excess;
    } else if (rows > m_rows) {
        moved = std::min(rows - m_rows, m_scrollback.count());
    }
    relayout(columns, rows, m_screenLine - moved);
    return moved;
}

void TerminalGrid::clearScrollback()
{
    // An empty scrollback returns early, so nothing is marked damaged.
    if (m_scrollback.count() == 0)
        return;
    m_scrollback.clear();
    markAllDamaged();
}

void TerminalGrid::clear()
{
    clearScrollback();
    for (int r = 0; r < m_rows; ++r)
        screenRow(r).reset(m_columns, TerminalCell());
    markAllDamaged();
}

void TerminalGrid::clearDamage()
{
    // The flags are filled only when some row was marked.
    if (m_damaged)
        std::fill(m_dirty.begin(), m_dirty.end(), 0);
    m_damaged = false;
    m_damageAll = false;
}

} // namespace wendlark
