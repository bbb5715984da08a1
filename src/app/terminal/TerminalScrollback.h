#pragma once

#include "terminal/TerminalPackedRow.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <vector>

namespace wendlark {

// The lines that left the top of the screen, oldest first, packed. Reading one unpacks it into a
// small cache of rows, so a reader may hold a few lines at once (a line and its neighbour) while
// the scrollback keeps a byte or so a cell. Not for readers on several threads at once: reading
// writes the cache (a terminal engine has one thread, or a lock, at a time).
class TerminalScrollback {
public:
    // How many unpacked lines stay readable at once: a row read stays valid until this many other
    // lines were read after it, or the scrollback was cleared or replaced. Pushing new lines does
    // not move it.
    static constexpr int kUnpackedRows = 8;

    explicit TerminalScrollback(int limit) : m_limit(std::max(0, limit)) {}

    int limit() const { return m_limit; }
    int count() const { return int(m_lines.size()); }

    // Adds the newest line; a full scrollback lets its oldest line go.
    void push(TerminalPackedRow row);
    // Line `index` counted from the oldest.
    const TerminalRow &row(int index) const;
    // Writable only to move lines out ahead of a replace(), which also forgets the unpacked rows.
    TerminalPackedRow &packed(int index) { return m_lines[slot(index)]; }
    const TerminalPackedRow &packed(int index) const { return m_lines[slot(index)]; }
    // Lays the scrollback out again from `lines`, oldest first (at most the limit is kept).
    void replace(std::vector<TerminalPackedRow> lines);
    void clear() { replace({}); }
    // The bytes its lines hold (their packed form and the slots of the ring).
    size_t byteSize() const;

private:
    size_t slot(int index) const
    {
        const size_t i = m_oldest + size_t(index);
        return i >= m_lines.size() ? i - m_lines.size() : i;
    }

    int m_limit;
    // Until the scrollback is full, lines are appended and the oldest is at 0; once it is full,
    // the newest line takes the oldest one's slot.
    size_t m_oldest = 0;
    std::vector<TerminalPackedRow> m_lines;
    // Lines let go since the last replace: an unpacked row is known by its index plus this.
    qint64 m_dropped = 0;

    struct Unpacked {
        qint64 key = -1;
        TerminalRow row;
    };
    mutable std::array<Unpacked, kUnpackedRows> m_unpacked;
    mutable size_t m_nextUnpacked = 0;
};

} // namespace wendlark
