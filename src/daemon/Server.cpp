/*
 * Sets up and runs the daemon's epoll loop. start blocks the handled signals and reads them
 * through a signalfd, binds the private socket, then registers the listener and the signals. Each
 * epoll registration carries a 64-bit tag, with the source in the top byte and a serial below,
 * which dispatch splits to route events to the listener, signals, connections or sessions. Each
 * turn handles events, then timers, flushes output, samples directories, removes dropped
 * connections and accepts new clients, in that order. Exited shells are noted but left unreaped,
 * and shutdown hands every unreaped session's pid to the reaper.
 */
#include "Server.h"

#include "Log.h"
#include "protocol/DaemonPaths.h"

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

// Events taken per epoll_wait; registrations are level-triggered, so any further ready ones come
// back on the next turn.
constexpr int kMaxEvents = 64;
// One receive buffer shared by every connection, which read into it one at a time.
constexpr qsizetype kScratchSize = 64 * 1024;
// What one connection may send in one loop turn before the others get their go.
constexpr qsizetype kReadBudget = 256 * 1024;
// The low 56 bits hold the serial; the top 8 hold the Source.
constexpr std::uint64_t kSerialMask = (std::uint64_t(1) << 56) - 1;

// CLOCK_MONOTONIC keeps deadlines from jumping with wall-clock changes; for example, 5 s and
// 250000000 ns give 5250.
qint64 monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool fillAddress(const QByteArray &path, sockaddr_un &address)
{
    // Zeroed first, so the bytes after the copied path are zero.
    address = {};
    address.sun_family = AF_UNIX;
    static_assert(DaemonPaths::maxSocketPathLength < qsizetype(sizeof(address.sun_path)));
    if (path.isEmpty() || !DaemonPaths::socketPathFits(path))
        return false;
    // The copy includes the QByteArray's trailing NUL; the static_assert leaves room for it when
    // the path is within maxSocketPathLength.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    return true;
}

} // namespace

Server::Server(QByteArray socketPath, std::optional<rlim_t> shellDescriptorLimit)
    : m_socketPath(std::move(socketPath))
    , m_shellDescriptorLimit(shellDescriptorLimit)
    , m_scratch(new char[kScratchSize])
{
}

Server::~Server()
{
    // Closes only what is still open; shutdown closes the listener and sets it to -1 first.
    for (int fd : {m_listenFd, m_epollFd, m_signalFd, m_spareFd}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::uint64_t Server::tag(Source source, std::uint64_t serial)
{
    // For example, Connection (3) with serial 7 gives 0x0300000000000007; a serial past 56 bits is
    // masked rather than spilling into the source byte.
    return (std::uint64_t(source) << 56) | (serial & kSerialMask);
}

bool Server::start()
{
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal : {SIGCHLD, SIGTERM, SIGINT})
        sigaddset(&handled, signal);
    // The signals are blocked before the signalfd exists, so none is delivered the default way; a
    // SIGTERM would otherwise end the process instead of the loop. Threads started later, such as
    // the screen thread, inherit this mask.
    if (::sigprocmask(SIG_BLOCK, &handled, nullptr) != 0
        || (m_signalFd = ::signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC)) < 0
        || (m_epollFd = ::epoll_create1(EPOLL_CLOEXEC)) < 0) {
        log::line("cannot set up the event loop (errno=%d)", errno);
        return false;
    }
    if (!bindSocket())
        return false;
    // Opened after the socket; refuseWaitingClients gives it up to accept and close a client when
    // the descriptor table is full.
    m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    watchListener(true);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag(Source::Signals, 0);
    ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_signalFd, &event);
    log::line("started on %s", m_socketPath.constData());
    return true;
}

bool Server::bindSocket()
{
    // The path is probed before binding. A connect that succeeds or meets a full backlog means a
    // live daemon; ECONNREFUSED on a socket file means nobody listens, so the file is removed to
    // free the path for bind.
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
        // Saved before close, which may change errno.
        const int error = errno;
        ::close(probe);
        if (answered == 0 || error == EAGAIN) {
            log::line("another daemon answers on %s: not starting", m_socketPath.constData());
            return false;
        }
        struct stat existing {};
        // lstat with S_ISSOCK: only a socket file is unlinked, never a symlink or a regular file
        // at that path.
        if (error == ECONNREFUSED && ::lstat(m_socketPath.constData(), &existing) == 0
            && S_ISSOCK(existing.st_mode)) {
            ::unlink(m_socketPath.constData());
            log::line("replaced a stale socket at %s", m_socketPath.constData());
        }
    }

    // Non-blocking, so accept4 on an empty backlog returns EAGAIN instead of stalling the loop.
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
    struct stat mine {};
    // chmod sets the mode whatever the umask allowed. The stat records device and inode so
    // removeSocketIfOurs can tell this socket from one a later daemon bound at the same path. The
    // file just bound is removed on failure.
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
    struct stat current {};
    // lstat, so a symlink put in place of the socket is never followed, and a different file at
    // the path is left alone.
    if (::lstat(m_socketPath.constData(), &current) == 0 && current.st_dev == m_socketDevice
        && current.st_ino == m_socketInode)
        ::unlink(m_socketPath.constData());
}

void Server::run()
{
    epoll_event events[kMaxEvents];
    while (!m_stopping) {
        // Taken before the wait for nextTimeout, and again after it, so every handler in the turn
        // sees one time. An EINTR wait simply runs a turn with no events.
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
        // Directories are sampled only after output has gone out; the second flush sends anything
        // the sampling queued.
        if (!m_directoryDue.empty()) {
            sampleDirectories();
            flushConnections();
        }
        // Dropped connections are erased only here, so references held by the handlers earlier in
        // the turn stay valid.
        removeDroppedConnections();
        // After the connections that went have given their descriptors back.
        resumeListenerIfDue();
        // Set by a listener event in dispatch; accepting comes after removal so freed descriptors
        // can be used.
        if (m_listenerReady)
            acceptConnections();
        // Read interest is recomputed once per turn, however many changes marked it stale.
        if (m_readInterestStale)
            updateReadInterest();
    }
    shutdown();
}

void Server::dispatch(std::uint64_t tagged, std::uint32_t events)
{
    const std::uint64_t serial = tagged & kSerialMask;
    switch (static_cast<Source>(tagged >> 56)) {
    case Source::Listener: m_listenerReady = true; break;
    case Source::Signals: handleSignals(); break;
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

void Server::handleConnectionEvent(Connection &connection, std::uint32_t events)
{
    // Reads at most kReadBudget, then handles every complete line before looking at the read
    // status, so requests sent just before the peer closed are still answered. closing is checked
    // after each step because handleLine and countHoldings may drop the connection.
    if (!connection.readClosed && (events & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
        const auto status = connection.receive(m_scratch.get(), kScratchSize, kReadBudget);
        while (!connection.closing) {
            const auto line = connection.takeLine();
            if (!line)
                break;
            handleLine(connection, *line);
        }
        if (connection.closing)
            return;
        countHoldings(connection);
        if (connection.closing)
            return;
        // Checked after the complete lines are taken, so only an unfinished line over the bound
        // drops the connection.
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
    // Pending output is written as soon as the socket can take it, unless this event dropped the
    // connection.
    if ((events & EPOLLOUT) && !connection.closing)
        flushConnection(connection);
}

void Server::handleSignals()
{
    signalfd_siginfo info{};
    bool children = false;
    // Reads until a short read (EAGAIN on the non-blocking fd). Several SIGCHLDs merge into one,
    // so reapChildren checks every session rather than expecting one signal per child.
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
    // Only looked at, not reaped: an exited shell whose jobs still run keeps its pid, and so its
    // terminal session's id, until they are ended (JobReaper).
    for (const auto &session : m_sessions.sessions()) {
        if (!session->isAlive())
            continue;
        siginfo_t info{};
        // WNOWAIT leaves the child waitable. si_pid is compared because WNOHANG leaves it zero
        // when the child has not exited.
        if (::waitid(P_PID, id_t(session->pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0
            || info.si_pid != session->pid())
            continue;
        // Encoded like a wait status: exit code 3 gives 0x0300, and death by signal 9 gives 9.
        session->setExitStatus(info.si_code == CLD_EXITED ? W_EXITCODE(info.si_status, 0)
                                                          : W_EXITCODE(0, info.si_status));
        // Output still in flight gets kDrainGraceMs before the session may finish.
        session->drainDeadline = m_now + kDrainGraceMs;
        finishIfDone(*session);
    }
    m_reaper.childExited();
}

void Server::runTimers()
{
    for (const auto &session : m_sessions.sessions()) {
        // Sessions whose shell exited get finishIfDone on every turn, since their drain deadline
        // can pass without any event.
        if (!session->finished && !session->isAlive())
            finishIfDone(*session);
    }
    m_reaper.run(m_now);
    lookAtDueForegrounds();
    judgeStalledConnections();
}

int Server::nextTimeout() const
{
    // Earliest deadline of all, where LLONG_MAX means none. Drain deadlines count only for
    // unpaused sessions whose master is not done.
    qint64 next = std::min(m_reaper.nextDeadline(), nextForegroundLook());
    for (const auto &session : m_sessions.sessions()) {
        if (!session->finished && !session->isAlive() && !session->masterDone() && !session->paused)
            next = std::min(next, session->drainDeadline);
    }
    for (const auto &[serial, connection] : m_connections) {
        const qint64 stall = connection->stallDeadline();
        if (stall >= 0 && !connection->closing)
            next = std::min(next, stall);
    }
    if (!m_listenerWatched)
        next = std::min(next, m_refuseAgainAt);
    if (next == LLONG_MAX)
        return -1;
    // A passed deadline gives 0, one 90 s away waits 60 s, and none waits without limit (-1).
    return int(std::clamp<qint64>(next - m_now, 0, 60000));
}

void Server::shutdown()
{
    // Closed before the path is removed, so no client can connect in between.
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    removeSocketIfOurs();
    // Every job of every terminal hears the hangup; closed incarnations were due to be killed
    // anyway. Nothing is waited for: the shells' zombies pass to init.
    std::unordered_set<pid_t> leaders;
    for (const auto &session : m_sessions.sessions()) {
        // Sessions already reaped are skipped; their pids may name other processes by now.
        if (!session->reaped)
            leaders.insert(session->pid());
    }
    m_reaper.stop(leaders);
    // take removes the session, so the front changes on each pass until the table is empty.
    while (!m_sessions.sessions().empty())
        m_sessions.take(m_sessions.sessions().front()->id());
    m_connections.clear();
    log::line("stopped");
}

} // namespace wendlark
