#include "Server.h"

#include "Log.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wendlark {

namespace {

constexpr int kMaxEvents = 64;
constexpr qsizetype kScratchSize = 64 * 1024;
// What one connection may send in one loop turn before the others get their go.
constexpr qsizetype kReadBudget = 256 * 1024;
constexpr std::uint64_t kSerialMask = (std::uint64_t(1) << 56) - 1;

qint64 monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool fillAddress(const QByteArray &path, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    return true;
}

} // namespace

Server::Server(QByteArray socketPath)
    : m_socketPath(std::move(socketPath)), m_scratch(new char[kScratchSize])
{
}

Server::~Server()
{
    for (int fd : {m_listenFd, m_epollFd, m_signalFd, m_spareFd}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::uint64_t Server::tag(Source source, std::uint64_t serial)
{
    return (std::uint64_t(source) << 56) | (serial & kSerialMask);
}

bool Server::start()
{
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal : {SIGCHLD, SIGTERM, SIGINT})
        sigaddset(&handled, signal);
    if (::sigprocmask(SIG_BLOCK, &handled, nullptr) != 0
        || (m_signalFd = ::signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC)) < 0
        || (m_epollFd = ::epoll_create1(EPOLL_CLOEXEC)) < 0) {
        log::line("cannot set up the event loop (errno=%d)", errno);
        return false;
    }
    if (!bindSocket())
        return false;
    m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag(Source::Listener, 0);
    ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_listenFd, &event);
    event.data.u64 = tag(Source::Signals, 0);
    ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_signalFd, &event);
    log::line("started on %s", m_socketPath.constData());
    return true;
}

bool Server::bindSocket()
{
    sockaddr_un address;
    if (!fillAddress(m_socketPath, address)) {
        log::line("socket path is empty or too long: not starting");
        return false;
    }
    const auto *raw = reinterpret_cast<const sockaddr *>(&address);

    // Non-blocking: a listener whose backlog is full (EAGAIN) is still a daemon that answers.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        const int answered = ::connect(probe, raw, sizeof(address));
        const int error = errno;
        ::close(probe);
        if (answered == 0 || error == EAGAIN) {
            log::line("another daemon answers on %s: not starting", m_socketPath.constData());
            return false;
        }
        struct stat existing{};
        if (error == ECONNREFUSED && ::lstat(m_socketPath.constData(), &existing) == 0
            && S_ISSOCK(existing.st_mode)) {
            ::unlink(m_socketPath.constData());
            log::line("replaced a stale socket at %s", m_socketPath.constData());
        }
    }

    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        log::line("socket() failed (errno=%d): not starting", errno);
        return false;
    }
    // No moment in which another user could connect to a socket made with the default mode.
    const mode_t previous = ::umask(0077);
    const int bound = ::bind(m_listenFd, raw, sizeof(address));
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0) {
        log::line("cannot bind %s (errno=%d): not starting", m_socketPath.constData(), bindError);
        return false;
    }
    struct stat mine{};
    if (::chmod(m_socketPath.constData(), 0600) != 0 || ::stat(m_socketPath.constData(), &mine) != 0
        || ::listen(m_listenFd, SOMAXCONN) != 0) {
        log::line("cannot listen on %s (errno=%d): not starting", m_socketPath.constData(), errno);
        ::unlink(m_socketPath.constData());
        return false;
    }
    m_socketDevice = mine.st_dev;
    m_socketInode = mine.st_ino;
    return true;
}

void Server::removeSocketIfOurs()
{
    struct stat current{};
    if (::lstat(m_socketPath.constData(), &current) == 0 && current.st_dev == m_socketDevice
        && current.st_ino == m_socketInode)
        ::unlink(m_socketPath.constData());
}

void Server::run()
{
    epoll_event events[kMaxEvents];
    while (!m_stopping) {
        m_now = monotonicMs();
        const int count = ::epoll_wait(m_epollFd, events, kMaxEvents, nextTimeout());
        if (count < 0 && errno != EINTR) {
            log::line("epoll_wait failed (errno=%d)", errno);
            break;
        }
        m_now = monotonicMs();
        for (int i = 0; i < count; ++i)
            dispatch(events[i].data.u64, events[i].events);
        runTimers();
        flushConnections();
        removeDroppedConnections();
        if (m_readInterestStale)
            updateReadInterest();
    }
    shutdown();
}

void Server::dispatch(std::uint64_t tagged, std::uint32_t events)
{
    const std::uint64_t serial = tagged & kSerialMask;
    switch (static_cast<Source>(tagged >> 56)) {
    case Source::Listener:
        acceptConnections();
        break;
    case Source::Signals:
        handleSignals();
        break;
    case Source::Connection: {
        // An event fetched in this turn may name a connection dropped earlier in the same turn.
        const auto it = m_connections.find(serial);
        if (it != m_connections.end() && !it->second->closing)
            handleConnectionEvent(*it->second, events);
        break;
    }
    case Source::Session:
        if (Session *session = m_sessions.findBySerial(serial))
            handleSessionEvent(*session, events);
        break;
    }
}

void Server::acceptConnections()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if ((errno == EMFILE || errno == ENFILE) && m_spareFd >= 0) {
                // Out of descriptors: take the client and close it rather than spin on it.
                ::close(m_spareFd);
                const int refused = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (refused >= 0)
                    ::close(refused);
                m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                log::line("out of descriptors: refused a connection");
                continue;
            }
            return;
        }
        ucred peer{};
        socklen_t length = sizeof(peer);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0
            || peer.uid != ::geteuid()) {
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
}

void Server::handleConnectionEvent(Connection &connection, std::uint32_t events)
{
    if (!connection.readClosed && (events & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
        const auto status = connection.receive(m_scratch.get(), kScratchSize, kReadBudget);
        while (!connection.closing) {
            const auto line = connection.takeLine();
            if (!line)
                break;
            handleLine(connection, *line);
        }
        if (connection.overflowed()) {
            dropConnection(connection, "a request line passed 64 MiB");
            return;
        }
        if (status == Connection::ReadStatus::Failed) {
            dropConnection(connection, nullptr);
            return;
        }
        if (status == Connection::ReadStatus::PeerDone) {
            // A peer that only shut its sending side may still read what it asked for.
            connection.readClosed = true;
            if (events & (EPOLLHUP | EPOLLERR)) {
                dropConnection(connection, nullptr);
                return;
            }
            watchConnection(connection);
        }
    } else if (connection.readClosed && (events & (EPOLLHUP | EPOLLERR))) {
        dropConnection(connection, nullptr);
        return;
    }
    if ((events & EPOLLOUT) && !connection.closing)
        flushConnection(connection);
}

void Server::handleSignals()
{
    signalfd_siginfo info{};
    bool children = false;
    while (::read(m_signalFd, &info, sizeof(info)) == ssize_t(sizeof(info))) {
        if (info.ssi_signo == SIGCHLD) {
            children = true;
        } else if (!m_stopping) {
            m_stopping = true;
            log::line("stopping on signal %u", info.ssi_signo);
        }
    }
    if (children)
        reapChildren();
}

void Server::reapChildren()
{
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0)
            return;
        if (m_hungUp.erase(pid) > 0)
            continue; // a closed incarnation ends without a word
        Session *session = m_sessions.findByPid(pid);
        if (!session || !session->isAlive())
            continue;
        session->setExitStatus(status);
        session->drainDeadline = m_now + kDrainGraceMs;
        finishIfDone(*session);
    }
}

void Server::runTimers()
{
    for (const auto &session : m_sessions.sessions()) {
        if (!session->finished && !session->isAlive())
            finishIfDone(*session);
    }
    for (auto &[pid, deadline] : m_hungUp) {
        if (deadline <= m_now) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            deadline = LLONG_MAX; // reaped silently when it goes
        }
    }
}

int Server::nextTimeout() const
{
    qint64 next = LLONG_MAX;
    for (const auto &session : m_sessions.sessions()) {
        if (!session->finished && !session->isAlive() && !session->masterDone() && !session->paused)
            next = std::min(next, session->drainDeadline);
    }
    for (const auto &[pid, deadline] : m_hungUp)
        next = std::min(next, deadline);
    if (next == LLONG_MAX)
        return -1;
    return int(std::clamp<qint64>(next - m_now, 0, 60000));
}

void Server::shutdown()
{
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    removeSocketIfOurs();
    // Closing the masters hangs the shells up; closed incarnations were due to be killed anyway.
    while (!m_sessions.sessions().empty())
        m_sessions.take(m_sessions.sessions().front()->id());
    for (const auto &[pid, deadline] : m_hungUp) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    m_hungUp.clear();
    m_connections.clear();
    log::line("stopped");
}

} // namespace wendlark
