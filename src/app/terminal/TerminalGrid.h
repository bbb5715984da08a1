#pragma once

#include "terminal/TerminalRow.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <vector>

namespace wendlark {

// A place in the grid: a line number and a column.
struct TerminalGridPlace {
    qint64 line = 0;
    int column = 0;
};

// The screen and its scrollback as one ring of rows. A line feed at the bottom of the screen
// advances the ring's start, so it costs the same whatever the size; the row leaving the top of
// the screen becomes the newest scrollback line, and when the scrollback is full its oldest line
// is recycled as the new bottom row.
//
// Lines are numbered from the first line the grid ever held; the numbers of lines still present
// run from firstLine() to endLine() - 1, and screen row 0 is screenLine().
class TerminalGrid {
public:
    TerminalGrid(int columns, int rows, int scrollbackLimit);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int scrollbackLimit() const { return m_limit; }
    int scrollbackCount() const { return m_scrollback; }

    qint64 screenLine() const { return m_screenLine; }
    qint64 firstLine() const { return m_screenLine - m_scrollback; }
    qint64 endLine() const { return m_screenLine + m_rows; }
    // Null when the line is gone or does not exist yet.
    const TerminalRow *line(qint64 number) const;

    TerminalRow &screenRow(int row) { return m_ring[ringIndex(row)]; }
    const TerminalRow &screenRow(int row) const { return m_ring[ringIndex(row)]; }
    // The row at `row` with at least `width` cells (at most the grid's width).
    TerminalRow &writableRow(int row, int width)
    {
        TerminalRow &r = m_ring[ringIndex(row)];
        if (r.cells.data() + width > std::to_address(r.cells.end())) [[unlikely]]
            grow(r, width);
        return r;
    }

    void erase(int top, int bottom, int left, int right, const TerminalCell &blank);
    // Moves the content of the rectangle up by `downward` rows (down when negative) and left by
    // `rightward` columns, blanking what is uncovered. A region that starts at the top of the
    // screen and spans its width sends the rows leaving it into the scrollback. Returns the number
    // of lines that entered the scrollback.
    int scroll(int top, int bottom, int left, int right, int downward, int rightward,
               const TerminalCell &blank);
    // Keeps the text near the cursor in view: shrinking drops blank rows below the cursor first,
    // then moves the top rows into the scrollback; growing brings scrollback lines back. Returns
    // how far the cursor's row moved.
    int resize(int columns, int rows, int cursorRow);
    // Lays the lines out again at a new size: the rows a line wrapped onto are one line again,
    // wrapped anew at the new width, so nothing is cut. `cursor` stays on its character (a column
    // past the text stays that far past it). `viewTop`, when given, is a line number that moves
    // with its first character. Returns the cursor's new place.
    TerminalGridPlace rewrap(int columns, int rows, TerminalGridPlace cursor, qint64 *viewTop);
    void clearScrollback();
    void clear();

    // Rows changed since the last takeDamage(); everything after a scroll or resize.
    bool isDamaged() const { return m_damageAll || m_damaged; }
    bool rowDamaged(int row) const { return m_damageAll || m_dirty[size_t(row)]; }
    void markDamaged(int row) { m_dirty[size_t(row)] = 1; m_damaged = true; }
    void markAllDamaged() { m_damageAll = true; }
    bool allDamaged() const { return m_damageAll; }
    void clearDamage();

private:
    size_t ringIndex(int row) const
    {
        const size_t i = m_top + size_t(row);
        return i >= m_ringSize ? i - m_ringSize : i;
    }
    size_t ringIndexOf(qint64 number) const;
    // Unused slots kept ahead of the scrollback, so the ring grows by steps.
    static constexpr int kSpareLines = 32;
    size_t ringSizeFor(int scrollback) const;
    void growRing();
    void grow(TerminalRow &row, int width);
    void advanceTop(const TerminalCell &blank);
    void rotateRows(int top, int bottom, int count, const TerminalCell &blank);
    void relayout(int columns, int rows, qint64 screenLine);

    int m_columns;
    int m_rows;
    int m_limit;
    int m_scrollback = 0;
    qint64 m_screenLine = 0;
    size_t m_top = 0; // ring index of screen row 0
    std::vector<TerminalRow> m_ring;
    size_t m_ringSize = 0;
    std::vector<uint8_t> m_dirty;
    bool m_damaged = false;
    bool m_damageAll = true;
};

} // namespace wendlark
