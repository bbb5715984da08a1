#pragma once

#include "remote/SessionInfo.h"

#include <QList>

namespace wendlark {

// The payload of a "sessionList" event: the tabs in tab order.
struct SessionListPayload {
    QList<SessionInfo> sessions;

    // Compact JSON as UTF-8, ready to be a SessionEvent's payload.
    QByteArray encode() const;
    static std::optional<SessionListPayload> decode(QByteArrayView json);

    friend bool operator==(const SessionListPayload &, const SessionListPayload &) = default;
};

} // namespace wendlark
