/*
 * Keeps clients told what runs in each live session's terminal foreground. The loop wakes at
 * nextForegroundLook, and lookAtDueForegrounds samples each session whose pacer is due.
 * lookAtForeground records every look with the session's pacer and delivers a line only on change.
 */
#include "Server.h"

#include "protocol/ServerMessage.h"

namespace wendlark {

namespace {

// Encodes the facts as last read; it does not sample again.
QByteArray foregroundLine(const Session &session)
{
    const ForegroundReader::Facts &facts = session.foreground();
    return ServerMessage::sessionForeground(session.id(), facts.pid, facts.program, facts.echo,
                                            facts.canonical)
        .encode();
}

} // namespace

void Server::lookAtDueForegrounds()
{
    for (const auto &session : m_sessions.sessions()) {
        const std::optional<qint64> due = session->foregroundPacer.due();
        if (due && *due <= m_now && session->isAlive())
            lookAtForeground(*session);
    }
}

bool Server::lookAtForeground(Session &session)
{
    const bool changed = session.sampleForeground();
    // Reported whether or not anything changed, so the pacer can set the next due time.
    session.foregroundPacer.looked(m_now, changed);
    if (changed)
        deliver(session, foregroundLine(session));
    return changed;
}

void Server::sendForeground(Connection &connection, const QString &id)
{
    Session *session = m_sessions.find(id);
    // When nothing changed, only this attaching connection is sent the current facts.
    if (!session || !session->isAlive())
        return;
    // A change reaches every client of the session, this one included.
    if (!lookAtForeground(*session) && !connection.closing)
        queue(connection, foregroundLine(*session));
}

qint64 Server::nextForegroundLook() const
{
    // Stays LLONG_MAX when no live session has a due time.
    qint64 next = LLONG_MAX;
    for (const auto &session : m_sessions.sessions()) {
        const std::optional<qint64> due = session->foregroundPacer.due();
        if (due && session->isAlive())
            next = std::min(next, *due);
    }
    return next;
}

} // namespace wendlark
