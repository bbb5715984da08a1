#pragma once

#include "remote/EventType.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace wendlark {

// The one message that the application and a phone exchange about terminals, over the local
// WebSocket and over the relay alike. An immutable value.
class SessionEvent {
public:
    // Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC, the origin of the timestamps.
    static constexpr qint64 kReferenceDateOffset = 978307200;

    SessionEvent(quint64 id, EventType type, QByteArray payload, double timestamp,
                 std::optional<QString> sessionID = std::nullopt)
        : m_id(id)
        , m_type(type)
        , m_payload(std::move(payload))
        , m_timestamp(timestamp)
        , m_sessionID(std::move(sessionID))
    {
    }

    quint64 id() const { return m_id; }
    EventType type() const { return m_type; }
    const QByteArray &payload() const { return m_payload; }
    // Seconds since 2001-01-01 00:00:00 UTC.
    double timestamp() const { return m_timestamp; }
    const std::optional<QString> &sessionID() const { return m_sessionID; }

    static double timestampOf(const QDateTime &time);
    static double timestampNow() { return timestampOf(QDateTime::currentDateTimeUtc()); }

    // One compact JSON object: "id", "type", "payload" (padded standard Base64), "timestamp" and,
    // only when there is one, "sessionID", always in that order. Nothing for a timestamp that JSON
    // cannot hold (not finite).
    std::optional<QByteArray> encode() const;
    // Strict: any required key missing or of the wrong type, an id that is not a whole number in
    // 64 bits, an unknown type or a payload that is not Base64 makes the whole event unreadable.
    // A null "sessionID" is no session id; keys not listed are ignored.
    static std::optional<SessionEvent> decode(QByteArrayView json);

    friend bool operator==(const SessionEvent &, const SessionEvent &) = default;

private:
    quint64 m_id;
    EventType m_type;
    QByteArray m_payload;
    double m_timestamp;
    std::optional<QString> m_sessionID;
};

} // namespace wendlark
