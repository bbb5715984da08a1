#pragma once

#include "terminal/TerminalRow.h"

#include <cstdint>
#include <memory>

namespace wendlark {

// A row as the scrollback keeps it: its characters a byte each when every cell is one column of
// Latin-1 (four bytes each otherwise), the attributes once for each run of cells that share them,
// then its marks. A line of one style costs about a byte a cell instead of twelve, and unpacking
// gives back the very row that was packed: its length, every bit of every cell, its marks in their
// order and its flags.
class TerminalPackedRow {
public:
    TerminalPackedRow() = default;
    explicit TerminalPackedRow(const TerminalRow &row);

    // Replaces `row` with the packed one, reusing its storage.
    void unpack(TerminalRow &row) const;
    bool wrapped() const;
    // The bytes it holds (a row without cells, marks or flags holds none).
    size_t byteSize() const;

private:
    // Null for an empty row, so blank lines cost only the pointer.
    std::unique_ptr<uint8_t[]> m_bytes;
};

} // namespace wendlark
