#pragma once

#include "terminal/TerminalRow.h"
#include "terminal/TerminalScrollback.h"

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

// The screen and its scrollback. The screen is a ring of rows: a line feed at its bottom advances
// the ring's start, so it costs the same whatever the size, and the row leaving the top is packed
// into the scrollback and then reused as the new bottom row.
//
// Lines are numbered from the first line the grid ever held; the numbers of lines still present
// run from firstLine() to endLine() - 1, and screen row 0 is screenLine().
class TerminalGrid {
public:
    TerminalGrid(int columns, int rows, int scrollbackLimit);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int scrollbackLimit() const { return m_scrollback.limit(); }
    int scrollbackCount() const { return m_scrollback.count(); }
    const TerminalScrollback &scrollback() const { return m_scrollback; }

    qint64 screenLine() const { return m_screenLine; }
    qint64 firstLine() const { return m_screenLine - m_scrollback.count(); }
    qint64 endLine() const { return m_screenLine + m_rows; }
    // Null when the line is gone or does not exist yet. A scrollback line is read unpacked: its
    // row stays valid until TerminalScrollback::kUnpackedRows other scrollback lines were read,
    // or the grid was cleared or laid out again; a screen row, until the grid changes.
    const TerminalRow *line(qint64 number) const;

    TerminalRow &screenRow(int row) { return m_screen[screenIndex(row)]; }
    const TerminalRow &screenRow(int row) const { return m_screen[screenIndex(row)]; }
    // The row at `row` with at least `width` cells (at most the grid's width).
    TerminalRow &writableRow(int row, int width)
    {
        TerminalRow &r = m_screen[screenIndex(row)];
        if (r.cells.size() < size_t(width)) [[unlikely]]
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
    void markDamaged(int row)
    {
        m_dirty[size_t(row)] = 1;
        m_damaged = true;
    }
    void markAllDamaged() { m_damageAll = true; }
    bool allDamaged() const { return m_damageAll; }
    void clearDamage();

private:
    size_t screenIndex(int row) const
    {
        // m_rows is the ring's size: no division in the hot path.
        const size_t i = m_top + size_t(row);
        return i >= size_t(m_rows) ? i - size_t(m_rows) : i;
    }
    void grow(TerminalRow &row, int width);
    void advanceTop(const TerminalCell &blank);
    void rotateRows(int top, int bottom, int count, const TerminalCell &blank);
    void relayout(int columns, int rows, qint64 screenLine);
    // Takes lines laid out anew: the scrollback, oldest first, and the screen's rows, the first
    // of which is line `screenLine`.
    void takeLines(std::vector<TerminalPackedRow> scrollback, std::vector<TerminalRow> screen,
                   int columns, qint64 screenLine);

    int m_columns;
    int m_rows;
    qint64 m_screenLine = 0;
    size_t m_top = 0; // index in m_screen of screen row 0
    std::vector<TerminalRow> m_screen;
    TerminalScrollback m_scrollback;
    std::vector<uint8_t> m_dirty;
    bool m_damaged = false;
    bool m_damageAll = true;
};

} // namespace wendlark
