/*
 * Keeps a grid line short: a row stores cells only up to the last one written, and reset and fill
 * shrink the vector instead of writing plain blanks, so every column past size() reads as a plain
 * blank. Combining marks live in a side list of (column, code points) pairs, which fill and
 * shiftCells keep in step with the cells they belong to. text() turns the row into a QString and
 * can map each UTF-16 unit back to its cell column, which is how search and selection turn string
 * offsets into columns.
 */
#include "terminal/TerminalRow.h"

#include <algorithm>
#include <cstring>

namespace wendlark {

void TerminalRow::reset(int columns, const TerminalCell &blank)
{
    // A plain blank is what cells past the end read as, so the row can be left empty; any other
    // blank, such as one with a background colour, must be written into all `columns` cells.
    if (isPlainBlank(blank))
        cells.clear();
    else
        cells.assign(size_t(columns), blank);
    marks.clear();
    wrapped = false;
    hasWideOrMarks = false;
    lineSize = TerminalLineSize::Single;
}

// `to` past the end of the row means "to the end of the line".
void TerminalRow::fill(int from, int to, const TerminalCell &blank)
{
    if (from >= to)
        return;
    // Marks in the filled range belong to cells that are about to be overwritten.
    if (!marks.empty())
        dropMarks(from, to);
    // Filling to the end with plain blanks only needs truncation: with 40 cells, fill(10, 80)
    // resizes to 10 and columns 10 to 79 read as blanks; with `from` past the end nothing changes.
    if (isPlainBlank(blank) && to >= size()) {
        if (from < size())
            cells.resize(size_t(from));
        // Only a row emptied from column 0 is known to hold no wide or marked cells; a partial
        // truncation may leave some before `from`.
        if (from == 0)
            hasWideOrMarks = false;
        return;
    }
    // Any other blank is written cell by cell, so the cells up to `to` must exist first.
    ensureSize(to);
    std::fill(cells.begin() + from, cells.begin() + to, blank);
}

void TerminalRow::shiftCells(int from, int to, int shift, const TerminalCell &blank)
{
    if (from >= to || shift == 0)
        return;
    // The moves below read and write all of [from, to), so those cells must exist.
    ensureSize(to);
    // The number of cells that survive the move: from 0, to 10, shift -3 gives 7, so cells 3 to 9
    // move to 0 to 6 and 7 to 9 become blank.
    const int count = to - from - std::abs(shift);
    if (count <= 0) {
        fill(from, to, blank);
        return;
    }
    std::vector<std::pair<int, std::u32string>> moved;
    if (!marks.empty()) {
        // A mark moves with its cell while the cell stays inside the range; the marks of cells
        // pushed out of the range are dropped with the rest.
        for (auto &m : marks) {
            if (m.first >= from && m.first < to) {
                const int c = m.first + shift;
                if (c >= from && c < to)
                    moved.emplace_back(c, std::move(m.second));
            }
        }
        dropMarks(from, to);
    }
    TerminalCell *base = cells.data();
    if (shift < 0) {
        // Source and target overlap, hence memmove rather than memcpy.
        std::memmove(base + from, base + from - shift, size_t(count) * sizeof(TerminalCell));
        std::fill(base + from + count, base + to, blank);
    } else {
        std::memmove(base + from + shift, base + from, size_t(count) * sizeof(TerminalCell));
        std::fill(base + from, base + from + shift, blank);
    }
    for (auto &m : moved)
        marks.push_back(std::move(m));
}

void TerminalRow::setMarks(int column, const char32_t *chars, int count)
{
    // A column holds at most one mark list: setting it again replaces the list instead of adding a
    // second entry.
    for (auto &m : marks) {
        if (m.first == column) {
            m.second.assign(chars, size_t(count));
            return;
        }
    }
    marks.emplace_back(column, std::u32string(chars, size_t(count)));
}

void TerminalRow::dropMarks(int from, int to)
{
    std::erase_if(marks, [from, to](const auto &m) { return m.first >= from && m.first < to; });
}

const std::u32string *TerminalRow::marksAt(int column) const
{
    for (const auto &m : marks) {
        if (m.first == column)
            return &m.second;
    }
    return nullptr;
}

QString TerminalRow::text(int columns, std::vector<int> *columnOf) const
{
    QString out;
    out.reserve(columns);
    // Characters beyond the BMP take two UTF-16 units, so columnOf gets their column twice and
    // keeps one entry per unit.
    auto append = [&](char32_t ch, int column) {
        if (QChar::requiresSurrogates(ch)) {
            out.append(QChar(QChar::highSurrogate(ch)));
            out.append(QChar(QChar::lowSurrogate(ch)));
            if (columnOf)
                columnOf->insert(columnOf->end(), 2, column);
        } else {
            out.append(QChar(char16_t(ch)));
            if (columnOf)
                columnOf->push_back(column);
        }
    };
    const int n = std::min(columns, size());
    for (int c = 0; c < n; ++c) {
        const TerminalCell &cell = cells[size_t(c)];
        // The right half of a wide character is skipped: the character appears once in the text,
        // mapped to its left column.
        if (cell.width == 0)
            continue;
        append(cell.codepoint ? char32_t(cell.codepoint) : U' ', c);
        if (cell.combining) {
            if (const std::u32string *m = marksAt(c)) {
                for (char32_t mark : *m)
                    append(mark, c);
            }
        }
    }
    // Columns past the stored cells are padded with spaces, so an 80-column read of a 3-cell row
    // still yields 80 units when all cells are narrow.
    for (int c = n; c < columns; ++c)
        append(U' ', c);
    return out;
}

} // namespace wendlark
