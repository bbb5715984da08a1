#pragma once

#include "remote/ScreenLine.h"

namespace wendlark {

// The styled picture of one session's screen at a phone's size: exactly `rows` lines, top first.
struct TerminalScreenPayload {
    qint64 cols = 0;
    qint64 rows = 0;
    QList<ScreenLine> lines;

    // Compact JSON as UTF-8, ready to be the payload of a "terminalScreen" event.
    QByteArray encode() const;
    // Every key of the three records is required but the colour keys; a snapshot whose line
    // count is not its row count is refused.
    static std::optional<TerminalScreenPayload> decode(QByteArrayView json);

    friend bool operator==(const TerminalScreenPayload &, const TerminalScreenPayload &) = default;
};

} // namespace wendlark
