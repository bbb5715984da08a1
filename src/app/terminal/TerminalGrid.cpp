#include "terminal/TerminalGrid.h"

#include <algorithm>

namespace wendlark {

TerminalGrid::TerminalGrid(int columns, int rows, int scrollbackLimit)
    : m_columns(std::max(1, columns)), m_rows(std::max(1, rows)), m_limit(std::max(0, scrollbackLimit))
{
    // The ring grows with the scrollback, and rows get their cells only once they are used: a
    // terminal that printed little holds little.
    m_ring.resize(ringSizeFor(0));
    m_ringSize = m_ring.size();
    m_dirty.assign(size_t(m_rows), 0);
}

size_t TerminalGrid::ringIndexOf(qint64 number) const
{
    const qint64 n = qint64(m_ring.size());
    qint64 i = (qint64(m_top) + (number - m_screenLine)) % n;
    return size_t(i < 0 ? i + n : i);
}

const TerminalRow *TerminalGrid::line(qint64 number) const
{
    if (number < firstLine() || number >= endLine())
        return nullptr;
    return &m_ring[ringIndexOf(number)];
}

// Text is mostly written left to right, so a row grows a few cells ahead, and its storage by
// exact steps: a recycled row keeps what it has, and no row holds more than its longest line
// needed.
void TerminalGrid::grow(TerminalRow &row, int width)
{
    constexpr int kStep = 32;
    const size_t wanted = size_t(std::min(m_columns, width + kStep));
    if (row.cells.capacity() < wanted)
        row.cells.reserve(std::min(size_t(m_columns), (wanted + kStep - 1) / kStep * kStep));
    row.cells.resize(wanted);
}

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
        if (right == m_columns)
            row.wrapped = false;
        markDamaged(r);
    }
}

size_t TerminalGrid::ringSizeFor(int scrollback) const
{
    return size_t(m_rows + std::min(m_limit, scrollback + kSpareLines));
}

void TerminalGrid::growRing()
{
    // Oldest line first, the screen after the scrollback, unused slots at the end.
    const size_t size = std::min(size_t(m_rows + m_limit),
                                 std::max(ringSizeFor(m_scrollback), m_ringSize * 2));
    std::vector<TerminalRow> ring;
    ring.reserve(size);
    for (qint64 n = firstLine(); n < endLine(); ++n)
        ring.push_back(std::move(m_ring[ringIndexOf(n)]));
    ring.resize(size);
    m_ring = std::move(ring);
    m_ringSize = size;
    m_top = size_t(m_scrollback);
}

void TerminalGrid::advanceTop(const TerminalCell &blank)
{
    if (m_scrollback < m_limit && size_t(m_scrollback + m_rows) == m_ringSize) [[unlikely]]
        growRing();
    ++m_top;
    if (m_top == m_ring.size())
        m_top = 0;
    ++m_screenLine;
    if (m_scrollback < m_limit)
        ++m_scrollback;
    // The slot after the old bottom row is either unused or the oldest scrollback line.
    m_ring[ringIndex(m_rows - 1)].reset(m_columns, blank);
}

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
    markAllDamaged();

    if (left != 0 || right != m_columns || rightward != 0) {
        if (std::abs(downward) >= height || std::abs(rightward) >= right - left) {
            erase(top, bottom, left, right, blank);
            return 0;
        }
        if (downward != 0) {
            // A rectangle narrower than the screen: move cells row by row.
            const int step = downward > 0 ? 1 : -1;
            const int first = downward > 0 ? top : bottom - 1;
            for (int r = first; r >= top && r < bottom; r += step) {
                const int src = r + downward;
                TerminalRow &dst = writableRow(r, right);
                if (src >= top && src < bottom) {
                    const TerminalRow &from = writableRow(src, right);
                    std::copy(from.cells.begin() + left, from.cells.begin() + right,
                              dst.cells.begin() + left);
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
            for (int r = top; r < bottom; ++r)
                screenRow(r).shiftCells(left, right, -rightward, blank);
        }
        return 0;
    }

    if (downward == 0)
        return 0;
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
        return m_limit > 0 ? int(m_screenLine - lineBefore) : 0;
    }
    if (std::abs(downward) >= height) {
        erase(top, bottom, 0, m_columns, blank);
        return 0;
    }
    rotateRows(top, bottom, downward, blank);
    return 0;
}

void TerminalGrid::relayout(int columns, int rows, qint64 screenLine)
{
    const qint64 oldFirst = firstLine();
    const qint64 oldEnd = endLine();
    const qint64 first = std::max(oldFirst, screenLine - m_limit);
    m_rows = rows;
    std::vector<TerminalRow> ring(ringSizeFor(int(screenLine - first)));
    for (qint64 n = first; n < std::min(oldEnd, screenLine + rows); ++n)
        ring[size_t(n - first)] = std::move(m_ring[ringIndexOf(n)]);
    m_ring = std::move(ring);
    m_ringSize = m_ring.size();
    m_scrollback = int(screenLine - first);
    m_top = size_t(m_scrollback);
    m_screenLine = screenLine;
    m_columns = columns;
    for (int r = 0; r < m_rows; ++r) {
        TerminalRow &row = screenRow(r);
        if (row.size() > m_columns) {
            row.cells.resize(size_t(m_columns));
            row.dropMarks(m_columns, 1 << 30);
        }
    }
    m_dirty.assign(size_t(m_rows), 0);
    markAllDamaged();
}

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
            const bool blank = std::all_of(row.cells.begin(), row.cells.end(), [](const TerminalCell &c) {
                return c.codepoint == 0 && c.bg.isDefault() && !c.inverse;
            });
            if (!blank)
                break;
            --excess;
        }
        moved = -excess;
    } else if (rows > m_rows) {
        moved = std::min(rows - m_rows, m_scrollback);
    }
    relayout(columns, rows, m_screenLine - moved);
    return moved;
}

void TerminalGrid::clearScrollback()
{
    if (m_scrollback == 0)
        return;
    for (int i = 1; i <= m_scrollback; ++i) {
        TerminalRow &row = m_ring[(m_top + m_ring.size() - size_t(i)) % m_ring.size()];
        row = TerminalRow();
    }
    m_scrollback = 0;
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
    if (m_damaged)
        std::fill(m_dirty.begin(), m_dirty.end(), 0);
    m_damaged = false;
    m_damageAll = false;
}

} // namespace wendlark
