#pragma once

#include "protocol/DaemonSessionInfo.h"
#include "Session.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace wendlark {

// The sessions the daemon keeps, in creation order, by id. An id names at most one session; a
// session that is replaced or closed leaves the table at once.
class SessionTable {
public:
    Session *find(const QString &id) const { return m_byId.value(id); }
    Session *findBySerial(std::uint64_t serial) const;

    // Appends; the id must not be in the table.
    void add(std::unique_ptr<Session> session);
    std::unique_ptr<Session> take(const QString &id);

    // Alive sessions first, each group in creation order.
    QList<DaemonSessionInfo> list() const;
    const std::vector<std::unique_ptr<Session>> &sessions() const { return m_sessions; }

private:
    std::vector<std::unique_ptr<Session>> m_sessions;
    QHash<QString, Session *> m_byId;
    std::unordered_map<std::uint64_t, Session *> m_bySerial;
};

} // namespace wendlark
