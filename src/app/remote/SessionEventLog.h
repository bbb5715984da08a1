#pragma once

#include "remote/SessionEvent.h"

#include <QList>
#include <QObject>

#include <deque>

namespace wendlark {

// The recent output events, so that a phone that connects later can catch up, and the one counter
// that numbers the application's events. Used on the main thread only: every call runs to its end
// before the next, and reads return copies, so a replay in progress is not disturbed by later
// appends.
class SessionEventLog : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kDefaultCapacity = 10000;
    // Payload bytes kept at most, whatever the count: a flood of large chunks cannot take the
    // application's memory.
    static constexpr qsizetype kMaxPayloadBytes = 8 * 1024 * 1024;

    explicit SessionEventLog(qsizetype capacity = kDefaultCapacity,
                             qsizetype maxPayloadBytes = kMaxPayloadBytes, QObject *parent = nullptr);

    // Adds at the end; then the oldest events go until both the count and the payload bytes are
    // within their bounds (an event larger than the byte bound on its own goes too).
    void append(SessionEvent event);
    // 0 on a fresh log, then 1, 2, ...: never the same value twice.
    quint64 nextEventID() { return m_nextID++; }
    // The logged events whose id is greater than `id`, in log order.
    QList<SessionEvent> events(quint64 after) const;
    QList<SessionEvent> allEvents() const;

    qsizetype capacity() const { return m_capacity; }

private:
    std::deque<SessionEvent> m_events;
    quint64 m_nextID = 0;
    qsizetype m_capacity;
    qsizetype m_maxPayloadBytes;
    qsizetype m_payloadBytes = 0;
};

} // namespace wendlark
