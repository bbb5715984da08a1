#pragma once

#include <QByteArray>

#include <optional>

namespace wendlark {

// The payload of a "terminalResize" event: the phone's terminal size in cells. Any whole numbers
// decode; which sizes are acted on is the receiver's rule.
struct TerminalResizePayload {
    qint64 cols = 0;
    qint64 rows = 0;

    QByteArray encode() const;
    static std::optional<TerminalResizePayload> decode(QByteArrayView json);

    friend bool operator==(const TerminalResizePayload &, const TerminalResizePayload &) = default;
};

} // namespace wendlark
