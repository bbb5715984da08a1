/*
 * Keeps the most recent events in a deque, with a running total of their payload bytes. The deque
 * is trimmed from the front after every append, and readers get copies filtered by id.
 */
#include "remote/SessionEventLog.h"

#include <algorithm>

namespace wendlark {

SessionEventLog::SessionEventLog(qsizetype capacity, qsizetype maxPayloadBytes, QObject *parent)
    : QObject(parent)
    , m_capacity(std::max<qsizetype>(0, capacity))
    , m_maxPayloadBytes(std::max<qsizetype>(0, maxPayloadBytes))
{
}

void SessionEventLog::append(SessionEvent event)
{
    // With bounds of 3 events and 100 bytes, holding 30, 30 and 30, appending 50 makes 4 events
    // and 140 bytes. The oldest goes (3 events, 110 bytes), then the next (2 events, 80 bytes).
    m_payloadBytes += event.payload().size();
    m_events.push_back(std::move(event));
    while (!m_events.empty()
           && (qsizetype(m_events.size()) > m_capacity || m_payloadBytes > m_maxPayloadBytes)) {
        m_payloadBytes -= m_events.front().payload().size();
        m_events.pop_front();
    }
}

QList<SessionEvent> SessionEventLog::events(quint64 after) const
{
    QList<SessionEvent> out;
    for (const SessionEvent &event : m_events) {
        if (event.id() > after)
            out.append(event);
    }
    return out;
}

QList<SessionEvent> SessionEventLog::allEvents() const
{
    return QList<SessionEvent>(m_events.begin(), m_events.end());
}

} // namespace wendlark
