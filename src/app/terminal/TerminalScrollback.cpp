/*
 * A bounded ring of packed lines with a small round-robin cache of unpacked rows. push appends
 * until the limit, then overwrites the oldest slot and counts the drop. row() keys each cache
 * entry by index plus the dropped count, so a cached row stays tied to its line while pushes shift
 * the indexes.
 */
#include "terminal/TerminalScrollback.h"

namespace wendlark {

void TerminalScrollback::push(TerminalPackedRow row)
{
    // A limit of 0 keeps no lines at all.
    if (m_limit == 0)
        return;
    if (count() < m_limit) {
        m_lines.push_back(std::move(row));
        return;
    }
    m_lines[m_oldest] = std::move(row);
    if (++m_oldest == m_lines.size())
        m_oldest = 0;
    ++m_dropped;
}

const TerminalRow &TerminalScrollback::row(int index) const
{
    // After 5 drops, index 0 is key 5, the same line that was index 5 before.
    const qint64 key = m_dropped + index;
    for (const Unpacked &u : m_unpacked) {
        if (u.key == key)
            return u.row;
    }
    // The slots are taken in turn, so the rows read last are the ones kept.
    Unpacked &u = m_unpacked[m_nextUnpacked];
    m_nextUnpacked = (m_nextUnpacked + 1) % m_unpacked.size();
    packed(index).unpack(u.row);
    u.key = key;
    return u.row;
}

void TerminalScrollback::replace(std::vector<TerminalPackedRow> lines)
{
    if (lines.size() > size_t(m_limit))
        lines.erase(lines.begin(), lines.end() - m_limit);
    m_lines = std::move(lines);
    m_oldest = 0;
    m_dropped = 0;
    // Keys count from 0 again after a replace, so old cache entries would match the wrong lines.
    for (Unpacked &u : m_unpacked)
        u.key = -1;
}

size_t TerminalScrollback::byteSize() const
{
    size_t bytes = m_lines.capacity() * sizeof(TerminalPackedRow);
    for (const TerminalPackedRow &line : m_lines)
        bytes += line.byteSize();
    return bytes;
}

} // namespace wendlark
