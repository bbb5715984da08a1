/*
 * Keeps appended bytes in one array, with m_start marking the first untaken byte. takeLine() moves
 * m_start past each line it returns, append() compacts once taken bytes make up half the array,
 * and m_scanned makes sure each byte is searched for an LF only once.
 */
#include "protocol/LineBuffer.h"

#include <cstring>

namespace wendlark {

void LineBuffer::append(QByteArrayView bytes)
{
    // Drop consumed bytes only once they dominate, so a stream of short lines stays linear.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    m_buffer.append(bytes);
}

std::optional<QByteArray> LineBuffer::takeLine()
{
    const char *begin = m_buffer.constData() + m_start;
    const qsizetype available = m_buffer.size() - m_start;
    const void *lf = std::memchr(begin + m_scanned, '\n', size_t(available - m_scanned));
    if (!lf) {
        m_scanned = available;
        return std::nullopt;
    }
    const qsizetype length = static_cast<const char *>(lf) - begin;
    QByteArray line(begin, length);
    m_start += length + 1;
    m_scanned = 0;
    // Resetting once everything is taken means the next append() starts from an empty array and
    // has nothing to move.
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    return line;
}

bool LineBuffer::overflowed() const
{
    return m_maxLineLength > 0 && m_scanned > m_maxLineLength;
}

} // namespace wendlark
