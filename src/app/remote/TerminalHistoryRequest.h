#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace wendlark {

// A phone asks for up to `count` lines of a tab's history that come before line `end`, numbered
// as in the layout `layout` of the screens it was sent.
struct TerminalHistoryRequest {
    qint64 layout = 0;
    qint64 end = 0;
    qint64 count = 0;

    QByteArray encode() const;
    // All three keys are required, whole and not negative.
    static std::optional<TerminalHistoryRequest> decode(QByteArrayView json);

    friend bool operator==(const TerminalHistoryRequest &, const TerminalHistoryRequest &) = default;
};

} // namespace wendlark
