/*
 * Keeps each connection's outgoing queue moving and bounds what one connection, or all of them
 * together, may hold. A queued line is judged against the backlog limits at once. A flush writes
 * what the socket takes, and a connection left with unsent bytes is watched for EPOLLOUT until it
 * drains. Dropping only marks a connection closing and takes its counted holdings out of the
 * totals; the entry is erased at the end of the loop turn. countHoldings keeps m_totalPartial and
 * m_totalIds equal to the sums of countedPartial and countedIds over the connections still open.
 */
#include "Server.h"

#include "Log.h"

#include <cstdio>
#include <sys/epoll.h>

namespace wendlark {

void Server::queue(Connection &connection, const QByteArray &line, bool ahead)
{
    if (ahead)
        connection.enqueueAhead(line);
    else
        connection.enqueue(line);
    // Judged on every queued line, so a client that never reads is dropped as soon as it crosses a
    // bound.
    judgeBacklog(connection);
}

void Server::judgeBacklog(Connection &connection)
{
    // Large enough for either message, even with two 20-digit numbers.
    char reason[96];
    switch (connection.judgeBacklog(m_now)) {
    case Connection::Backlog::Fine: return;
    case Connection::Backlog::Stalled:
        std::snprintf(reason, sizeof(reason), "it left over %lld KiB unread for %lld ms",
                      static_cast<long long>(Connection::kHighWater / 1024),
                      static_cast<long long>(Connection::kStallLimitMs));
        break;
    case Connection::Backlog::OverCap:
        std::snprintf(reason, sizeof(reason), "it left over %lld KiB unread",
                      static_cast<long long>(Connection::kHardCap / 1024));
        break;
    }
    // Reached only for Stalled or OverCap.
    dropConnection(connection, reason);
}

void Server::judgeStalledConnections()
{
    for (const auto &[serial, connection] : m_connections) {
        // Only connections with a stall deadline are judged here, so a stall past its limit is
        // caught even when no event comes.
        if (!connection->closing && connection->stallDeadline() >= 0)
            judgeBacklog(*connection);
    }
}

void Server::flushConnections()
{
    for (const auto &[serial, connection] : m_connections) {
        // Those waiting for EPOLLOUT are flushed when it comes.
        if (!connection->closing && connection->hasUnsent()
            && !(connection->registeredEvents & EPOLLOUT))
            flushConnection(*connection);
    }
}

void Server::flushConnection(Connection &connection)
{
    // A failed write means the peer has gone; otherwise interest follows what is left to send, and
    // a changed throttle makes session read interest stale.
    if (connection.flush() == Connection::FlushStatus::Failed) {
        dropConnection(connection, nullptr); // the peer has gone
        return;
    }
    watchConnection(connection);
    if (connection.updateThrottle())
        m_readInterestStale = true;
    judgeBacklog(connection);
}

void Server::watchConnection(Connection &connection)
{
    // Always registered: EPOLLHUP tells when a peer that stopped sending has gone entirely.
    const std::uint32_t want = (connection.readClosed ? 0u : std::uint32_t(EPOLLIN))
                             | (connection.hasUnsent() ? std::uint32_t(EPOLLOUT) : 0u);
    // Unchanged interest skips the syscall. registeredEvents changes only on success, so a failed
    // change is tried again on the next call.
    if (want == connection.registeredEvents)
        return;
    epoll_event event{};
    event.events = want;
    event.data.u64 = tag(Source::Connection, connection.serial());
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, connection.fd(), &event) == 0)
        connection.registeredEvents = want;
}

void Server::dropConnection(Connection &connection, const char *reason)
{
    // Repeat calls return here, so a connection's holdings leave the totals only once.
    if (connection.closing)
        return;
    if (reason)
        log::line("dropped a connection: %s", reason);
    connection.closing = true;
    // Sessions may have been held back for this connection's sake; their read interest is worked
    // out again.
    m_readInterestStale = true;
    m_totalPartial -= connection.countedPartial;
    m_totalIds -= connection.countedIds;
    connection.countedPartial = 0;
    connection.countedIds = 0;
}

void Server::removeDroppedConnections()
{
    // Erasing destroys each Connection, and its destructor closes the socket.
    std::erase_if(m_connections, [](const auto &entry) { return entry.second->closing; });
}

void Server::countHoldings(Connection &connection)
{
    // Only the change since the last count is added; for example, counted 100 with 40 now held
    // lowers the total by 60.
    m_totalPartial += connection.partialBytes() - connection.countedPartial;
    m_totalIds += connection.usedCount() - connection.countedIds;
    connection.countedPartial = connection.partialBytes();
    connection.countedIds = connection.usedCount();
    enforceTotals();
}

void Server::enforceTotals()
{
    // The connection holding the most goes, not the one that happened to cross the line: a
    // client sending ordinary requests is never closed for what a hoarder holds.
    const auto largest = [this](auto holding) {
        Connection *found = nullptr;
        for (const auto &[serial, connection] : m_connections) {
            // Strictly greater, so on a tie the first one in serial order is dropped.
            if (!connection->closing && (!found || holding(*connection) > holding(*found)))
                found = connection.get();
        }
        return found;
    };
    // Each drop removes that connection's share from the total, so the loop ends; it stops early
    // when no open connection is left.
    while (m_totalPartial > Connection::kMaxTotalPartialBytes) {
        Connection *hoarder = largest([](const Connection &c) { return c.countedPartial; });
        if (!hoarder)
            break;
        dropConnection(*hoarder, "it held the most of the unfinished request lines, over their "
                                 "total bound");
    }
    while (m_totalIds > Connection::kMaxTotalUsedIds) {
        Connection *hoarder = largest([](const Connection &c) { return c.countedIds; });
        if (!hoarder)
            break;
        dropConnection(*hoarder, "it named the most session ids, over their total bound");
    }
}

} // namespace wendlark
