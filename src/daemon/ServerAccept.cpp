#include "Server.h"

#include "Log.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wendlark {

namespace {

// Clients taken in one loop turn, so a crowd at the door never keeps the others waiting.
constexpr int kAcceptsPerTurn = 64;

bool tableFull(int error)
{
    return error == EMFILE || error == ENFILE;
}

} // namespace

void Server::acceptConnections()
{
    m_listenerReady = false;
    for (int accepted = 0; accepted < kAcceptsPerTurn;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (tableFull(errno))
                refuseWaitingClients();
            else if (errno != EAGAIN)
                pauseListener(); // short of memory, say: try again later, not at once
            return;
        }
        ++accepted;
        ucred peer{};
        socklen_t length = sizeof(peer);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
            log::line("refused a peer of uid %d (pid %d)", int(peer.uid), int(peer.pid));
            ::close(fd);
            continue;
        }
        const std::uint64_t serial = m_nextSerial++;
        auto connection = std::make_unique<Connection>(fd, serial);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = tag(Source::Connection, serial);
        if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0)
            continue; // the connection's destructor closes it
        connection->registeredEvents = EPOLLIN;
        m_connections.emplace(serial, std::move(connection));
        // A connection that names no session receives every session: it may hold some back.
        m_readInterestStale = true;
    }
    // More may be waiting: the level-triggered listener says so on the next turn.
}

void Server::refuseWaitingClients()
{
    noteExhaustion();
    // Each waiting client is taken with the spare descriptor and closed, so it learns at once
    // that it was turned away instead of waiting on an answer that cannot come. Only those
    // waiting now: a client that connects again at once waits for the next round.
    for (int refused = 0; refused < kAcceptsPerTurn && m_spareFd >= 0; ++refused) {
        ::close(m_spareFd);
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0 && error != EINTR && error != ECONNABORTED)
            break;
    }
    pauseListener();
}

void Server::pauseListener()
{
    // Not watched until a descriptor is given back or the next round is due, so a full table
    // never turns the loop into a spin.
    watchListener(false);
    m_heldAtPause = heldDescriptors();
    m_refuseAgainAt = m_now + kRefuseIntervalMs;
}

void Server::watchListener(bool watch)
{
    if (watch == m_listenerWatched || m_listenFd < 0)
        return;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag(Source::Listener, 0);
    if (::epoll_ctl(m_epollFd, watch ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, m_listenFd, &event) == 0)
        m_listenerWatched = watch;
}

void Server::resumeListenerIfDue()
{
    if (m_listenerWatched || m_listenFd < 0)
        return;
    if (m_now >= m_refuseAgainAt || heldDescriptors() < m_heldAtPause)
        watchListener(true);
}

int Server::heldDescriptors() const
{
    int held = int(m_connections.size());
    for (const auto &session : m_sessions.sessions()) {
        if (session->masterFd() >= 0)
            ++held;
    }
    return held;
}

void Server::noteExhaustion()
{
    if (m_now - m_lastExhaustion >= kExhaustionQuietMs)
        log::line("out of descriptors: refusing new connections and sessions until some close");
    m_lastExhaustion = m_now;
}

} // namespace wendlark
