#pragma once

#include "terminal/TerminalCell.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace wendlark {

// How a line's characters are drawn: at their size, twice as wide, or twice as wide and high (the
// upper or the lower half; a program writes the same text on two lines for the two).
enum class TerminalLineSize : uint8_t { Single, DoubleWidth, DoubleHeightTop, DoubleHeightBottom };

// One line of the grid. Rows are recycled by the ring, so their storage is reused, not freed.
// A row holds cells only up to the last one written: the cells past its end are plain blanks.
// So clearing a row touches no memory, and a short line costs only its own length.
struct TerminalRow {
    std::vector<TerminalCell> cells;
    // Combining marks of the cells flagged `combining`, by column. Rare, hence a side list.
    std::vector<std::pair<int, std::u32string>> marks;
    // The line went on to the next row by auto-wrap (copy and search join the two).
    bool wrapped = false;
    // Some cell may be wide or carry marks: writing a cell must then look at its neighbours.
    bool hasWideOrMarks = false;
    TerminalLineSize lineSize = TerminalLineSize::Single;

    int size() const { return int(cells.size()); }
    void ensureSize(int n)
    {
        if (size() < n)
            cells.resize(size_t(n));
    }
    // A blank without colour or attributes, as the cells past the end read.
    static bool isPlainBlank(const TerminalCell &c)
    {
        return c.codepoint == 0 && c.width == 1 && c.bg.isDefault() && !c.inverse && !c.underline
            && !c.strike;
    }
    void reset(int columns, const TerminalCell &blank);
    void fill(int from, int to, const TerminalCell &blank);
    // Moves cells [from, to) by `shift` columns (negative: to the left), marks included.
    void shiftCells(int from, int to, int shift, const TerminalCell &blank);
    // When `column` holds the right half of a wide character, both halves become `blank`.
    void blankWideAt(int column, const TerminalCell &blank)
    {
        if (column > 0 && column < size() && cells[size_t(column)].width == 0)
            cells[size_t(column - 1)] = blank, cells[size_t(column)] = blank;
    }
    void setMarks(int column, const char32_t *marks, int count);
    void dropMarks(int from, int to);
    const std::u32string *marksAt(int column) const;
    // The row's characters, one per cell, blanks as spaces, right halves of wide characters
    // skipped. `columnOf` (optional) receives the column of each UTF-16 unit.
    QString text(int columns, std::vector<int> *columnOf = nullptr) const;
};

} // namespace wendlark
