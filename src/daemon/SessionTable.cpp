/*
 * Owns the sessions in a vector kept in insertion order and indexes the same objects by id and by
 * serial through raw pointers. The vector alone owns them; add and take update all three
 * containers together, so a lookup never finds a session the table no longer holds.
 */
#include "SessionTable.h"

#include <algorithm>

namespace wendlark {

Session *SessionTable::findBySerial(std::uint64_t serial) const
{
    // Hash lookup by serial; null when no session carries it.
    const auto it = m_bySerial.find(serial);
    return it == m_bySerial.end() ? nullptr : it->second;
}

void SessionTable::add(std::unique_ptr<Session> session)
{
    m_byId.insert(session->id(), session.get());
    m_bySerial.emplace(session->serial(), session.get());
    m_sessions.push_back(std::move(session));
}

std::unique_ptr<Session> SessionTable::take(const QString &id)
{
    // Linear search of the owning vector. When the id is absent nothing changes and null is
    // returned.
    const auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                                 [&](const auto &session) { return session->id() == id; });
    if (it == m_sessions.end())
        return nullptr;
    std::unique_ptr<Session> session = std::move(*it);
    m_sessions.erase(it);
    // Both indexes drop the session before ownership goes to the caller, so later lookups no
    // longer find it.
    m_byId.remove(id);
    m_bySerial.erase(session->serial());
    return session;
}

QList<DaemonSessionInfo> SessionTable::list() const
{
    QList<DaemonSessionInfo> alive;
    QList<DaemonSessionInfo> ended;
    // A single pass that keeps vector order within each group, so alive sessions come first, each
    // group in creation order.
    for (const auto &session : m_sessions)
        (session->isAlive() ? alive : ended).append(session->info());
    return alive + ended;
}

} // namespace wendlark
