// TerminalEngine: the rectangular area operations on the grid (DECCRA, DECCARA, DECRARA).
#include "terminal/TerminalEngine.h"

#include <algorithm>
#include <string>
#include <vector>

namespace wendlark {

// Copies `from`, whose bottom and right are exclusive, so its top left lands at (row, column). The
// copy is clipped by the grid's bottom and right edges. For example, copying rows 2..4 to row 22
// on a 24-row grid copies 2 rows.
void TerminalEngine::copyRect(const TerminalRect &from, int row, int column)
{
    TerminalGrid &g = active();
    const int height = std::min(from.bottom - from.top, g.rows() - row);
    const int width = std::min(from.right - from.left, g.columns() - column);
    if (height <= 0 || width <= 0)
        return;
    m_window.row = -1;
    m_wrapRow = -1;
    // Taken whole before any is written: the two rectangles may overlap.
    struct Taken {
        std::vector<TerminalCell> cells;
        std::vector<std::pair<int, std::u32string>> marks;
    };
    std::vector<Taken> taken(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r) {
        // Growing the source row to the rectangle's right edge keeps the cell range read below
        // inside the vector.
        const TerminalRow &src = g.writableRow(from.top + r, from.left + width);
        taken[size_t(r)].cells.assign(src.cells.begin() + from.left,
                                      src.cells.begin() + from.left + width);
        // Marks are stored relative to the rectangle's left edge so they can be re-based at the
        // destination column.
        for (const auto &m : src.marks) {
            if (m.first >= from.left && m.first < from.left + width)
                taken[size_t(r)].marks.emplace_back(m.first - from.left, m.second);
        }
    }
    for (int r = 0; r < height; ++r) {
        TerminalRow &dst = g.writableRow(row + r, column + width);
        std::copy(taken[size_t(r)].cells.begin(), taken[size_t(r)].cells.end(),
                  dst.cells.begin() + column);
        // Marks already in the covered cells are removed so they do not stay on the copied
        // characters.
        dst.dropMarks(column, column + width);
        for (const auto &m : taken[size_t(r)].marks)
            dst.marks.emplace_back(m.first + column, m.second);
        // The flag is set without checking whether any wide cells or marks were copied.
        dst.hasWideOrMarks = true;
        // Halves of wide characters cut off at the rectangle's edges are blanks.
        if (dst.cells[size_t(column)].width == 0)
            dst.cells[size_t(column)] = TerminalCell();
        if (dst.cells[size_t(column + width - 1)].width == 2)
            dst.cells[size_t(column + width - 1)] = TerminalCell();
        g.markDamaged(row + r);
    }
}

// The rectangle is not clipped here, so it must lie within the grid. For each attribute, 0 keeps
// it, positive sets it and negative clears it. With `reverse`, any nonzero value toggles it
// instead.
void TerminalEngine::changeAttributes(const TerminalRect &rect, const TerminalAttributeChange &change)
{
    TerminalGrid &g = active();
    m_window.row = -1;
    auto apply = [&change](int8_t how, bool on) {
        return how == 0 ? on : change.reverse ? !on : how > 0;
    };
    for (int r = rect.top; r < rect.bottom; ++r) {
        const int from = rect.left;
        const int to = rect.right;
        TerminalRow &row = g.writableRow(r, to);
        for (int c = from; c < to; ++c) {
            TerminalCell &cell = row.cells[size_t(c)];
            cell.bold = apply(change.bold, cell.bold);
            // An underline kept keeps its style; a new one is single.
            cell.underline = apply(change.underline, cell.underline != 0)
                               ? (cell.underline ? cell.underline : 1u)
                               : 0u;
            cell.blink = apply(change.blink, cell.blink);
            cell.inverse = apply(change.inverse, cell.inverse);
        }
        g.markDamaged(r);
    }
}

} // namespace wendlark
