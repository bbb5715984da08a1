#pragma once

#include <QByteArray>

#include <optional>

namespace wendlark {

// Splits a byte stream at every LF. Bytes are appended as they arrive; complete lines are taken
// from the front in order, without their LF.
class LineBuffer {
public:
    // 0 means no limit on the length of a line.
    explicit LineBuffer(qsizetype maxLineLength = 0) : m_maxLineLength(maxLineLength) {}

    void append(QByteArrayView bytes);
    // The next complete line, or nothing when no LF is buffered.
    std::optional<QByteArray> takeLine();
    // After takeLine() found no LF: true when the unfinished line has grown past the limit.
    bool overflowed() const;

    QByteArray pending() const { return m_buffer.mid(m_start); }
    bool isEmpty() const { return m_start == m_buffer.size(); }

private:
    QByteArray m_buffer;
    qsizetype m_start = 0;
    qsizetype m_scanned = 0; // bytes past m_start already known to hold no LF
    qsizetype m_maxLineLength;
};

} // namespace wendlark
