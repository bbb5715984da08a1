/*
 * Runs misbehaving clients against a test daemon's Unix socket, each in a forked child, and gives
 * tests ways to see whether the daemon closed or refused a connection. HostileClient::start
 * connects in the parent (except for the hammer), forks, and the child keeps only that socket, as
 * descriptor 3, before entering its endless loop. The end method kills and reaps the child by pid
 * and closes the parent's copy, and the destructor calls it. A live pid makes start fail, so each
 * start needs an end before the next. The free functions probe the daemon from the test process
 * itself.
 */
#include "HostileClient.h"

#include "Transcript.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <linux/close_range.h>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wendlark::test {

namespace {

bool fillAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray bytes = path.toLocal8Bit();
    address = {};
    address.sun_family = AF_UNIX;
    // sun_path must hold the bytes and their terminating zero, which the memcpy copies from
    // QByteArray's trailing zero.
    if (size_t(bytes.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()) + 1);
    return true;
}

int connectTo(const sockaddr_un &address)
{
    // A failed connect closes the socket and returns -1, the same value as a failed socket call,
    // so callers test one thing.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The children run only system calls: they are forked from a process with threads.
[[noreturn]] void readForever(int fd)
{
    char buffer[4096];
    while (::read(fd, buffer, sizeof(buffer)) > 0) {}
    ::_exit(0);
}

[[noreturn]] void floodWithListRequests(int fd)
{
    static const char request[] = "{\"type\":\"list_sessions\"}\n";
    // Sixty-four requests without their string terminators go out in each send; MSG_NOSIGNAL turns
    // a closed peer into a failed send, which ends the loop, instead of a SIGPIPE.
    char many[64 * (sizeof(request) - 1)];
    for (size_t i = 0; i < 64; ++i)
        std::memcpy(many + i * (sizeof(request) - 1), request, sizeof(request) - 1);
    while (::send(fd, many, sizeof(many), MSG_NOSIGNAL) > 0) {}
    ::_exit(0);
}

[[noreturn]] void hammer(const sockaddr_un &address)
{
    for (;;) {
        const int fd = connectTo(address);
        if (fd < 0) {
            ::usleep(1000);
            continue;
        }
        // Waits up to 20 ms for any answer, then closes; a refused connect retries after 1 ms.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 20);
        ::close(fd);
    }
}

} // namespace

HostileClient::~HostileClient()
{
    end();
}

bool HostileClient::start(Kind kind, const QString &socketPath)
{
    sockaddr_un address;
    if (m_pid > 0 || !fillAddress(socketPath, address))
        return false;
    // The hammer connects from the child, so the parent's m_fd stays -1 and closedByDaemon is
    // false for it.
    if (kind != Kind::ConnectHammer && (m_fd = connectTo(address)) < 0)
        return false;
    m_pid = ::fork();
    if (m_pid < 0)
        return false;
    if (m_pid == 0) {
        // Copies of the test's other connections must not keep them open after the test closes
        // them: only the client's own socket stays, as descriptor 3.
        if (m_fd >= 0 && m_fd != 3)
            ::dup2(m_fd, 3);
        ::close_range(m_fd >= 0 ? 4 : 3, ~0U, 0);
        m_fd = 3;
        switch (kind) {
        // Each case is [[noreturn]], so none falls through to the next.
        case Kind::StoppedReader: readForever(m_fd);
        case Kind::ListFlooder: floodWithListRequests(m_fd);
        case Kind::ConnectHammer: hammer(address);
        }
        ::_exit(0);
    }
    if (kind == Kind::StoppedReader) {
        // The child reads for 50 ms before being stopped; the parent's copy keeps the connection
        // open.
        QThread::msleep(50);
        ::kill(m_pid, SIGSTOP);
    }
    return true;
}

void HostileClient::end()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // Reset so a second call, such as the destructor's, does nothing.
        m_pid = -1;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool HostileClient::closedByDaemon(int timeoutMs) const
{
    return m_fd >= 0 && peerClosed(m_fd, timeoutMs);
}

bool peerClosed(int fd, int timeoutMs)
{
    // A Unix stream socket reports POLLHUP once its peer has closed, unread data or not; data
    // alone does not wake a poll that asks for nothing else.
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

bool turnedAway(DaemonConnection &connection)
{
    // An answered list means the daemon served this connection.
    if (connection.list(kWait))
        return false;
    // The predicate never matches, so this only waits until the timeout or the end of the stream.
    connection.waitFor([](const ServerMessage &) { return false; }, kWait);
    return connection.endOfStream();
}

bool holdUntilTurnedAway(const QString &socketPath, std::vector<std::unique_ptr<DaemonConnection>> &held,
                         int most)
{
    while (int(held.size()) < most) {
        auto connection = std::make_unique<DaemonConnection>();
        if (!connection->connect(socketPath))
            return false;
        if (turnedAway(*connection))
            return true;
        // Held connections stay open, so the daemon keeps counting them while later ones connect.
        held.push_back(std::move(connection));
    }
    return false;
}

std::optional<QList<DaemonSessionInfo>> listOnceServing(const QString &socketPath, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    std::optional<QList<DaemonSessionInfo>> list;
    while (!list && !deadline.hasExpired()) {
        DaemonConnection fresh;
        if (!fresh.connect(socketPath))
            return std::nullopt;
        list = fresh.list(timeoutMs);
    }
    return list;
}

QStringList withDescriptorLimits(int soft, int hard)
{
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        return {};
    // With soft 64 and hard 128: {prlimit's path, "--nofile=64:128", "--"}.
    return {prlimit, QStringLiteral("--nofile=%1:%2").arg(soft).arg(hard), QStringLiteral("--")};
}

QByteArray namingIds(int connection, qsizetype count)
{
    QByteArray lines;
    // With connection 2 and count 3, the ids are c2-0, c2-1 and c2-2, one encoded close message
    // each.
    for (qsizetype i = 0; i < count; ++i)
        lines += ClientMessage::close(QStringLiteral("c%1-%2").arg(connection).arg(i)).encode();
    return lines;
}

} // namespace wendlark::test
