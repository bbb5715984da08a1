/*
 * Starts the daemon as a child through posix_spawn, reaps it, and talks to it over its Unix
 * socket. start spawns the optional wrapper words, then the binary and "-socket <path>", with
 * standard output and error both in the log, and then polls waitForSocket until a connection
 * succeeds. isRunning, waitForExit and stop share m_pid, which waitForExit and stop set to -1 once
 * they reap the child. DaemonConnection reads raw bytes into a LineBuffer and decodes one
 * ServerMessage per line; waitFor, waitForOutput and list are built on next. listAsUser connects
 * and makes its request in a forked child, so only that child changes identity.
 */
#include "DaemonProcess.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <grp.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace wendlark::test {

namespace {

int connectUnix(const QString &path)
{
    const QByteArray p = path.toLocal8Bit();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating NUL, so a path as long as sun_path is
    // refused; the memcpy below copies that NUL too.
    if (size_t(p.size()) >= sizeof(addr.sun_path))
        return -1;
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()) + 1);
    // SOCK_CLOEXEC keeps this descriptor out of programs exec'd later, such as a daemon spawned
    // afterwards.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QString DaemonProcess::binaryPath()
{
    return QStringLiteral(WENDLARKD_PATH);
}

DaemonProcess::~DaemonProcess()
{
    stop();
}

bool DaemonProcess::start(const QString &socketPath, const QString &logPath)
{
    const QByteArray binary = (m_binary.isEmpty() ? binaryPath() : m_binary).toLocal8Bit();
    const QByteArray socket = socketPath.toLocal8Bit();
    // With no log path, the daemon's output is discarded.
    const QByteArray log = logPath.isEmpty() ? QByteArray("/dev/null") : logPath.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened in the child, which truncates any earlier log; the dup2 then points
    // descriptor 2 at the same file, so both streams land in it in order.
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    QList<QByteArray> words;
    for (const QString &word : m_wrapper)
        words.append(word.toLocal8Bit());
    // The wrapper's words come first, so the wrapper runs the binary as its command, for example
    // prlimit --nofile=64:64 -- wendlarkd -socket s.sock.
    words << binary << QByteArray("-socket") << socket;
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0], the wrapper or the binary, must be a path; the
    // child gets this process's environment.
    const int rc = posix_spawn(&m_pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // m_pid is reset so that isRunning and stop see no child.
    if (rc != 0) {
        m_pid = -1;
        return false;
    }
    // A daemon that spawned but does not accept within 5000 ms counts as a failed start, and m_pid
    // stays set, so the destructor still ends it.
    return waitForSocket(socketPath, 5000);
}

bool DaemonProcess::isRunning() const
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child lives; once the child has exited, this call
    // reaps it and returns its pid.
    return ::waitpid(m_pid, &status, WNOHANG) == 0;
}

int DaemonProcess::waitForExit(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_pid > 0) {
        int status = 0;
        // r is 0 while the child runs and m_pid once it is reaped, with status the raw wait
        // status. r is negative when there is no such child, for example one already reaped by
        // isRunning.
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_pid = -1;
            return status;
        }
        if (r < 0) {
            m_pid = -1;
            return -1;
        }
        if (deadline.hasExpired())
            return -1;
        // 10 ms between polls, so a 1000 ms wait checks about 100 times.
        QThread::msleep(10);
    }
    return -1;
}

void DaemonProcess::stop(int signal)
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, signal);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

bool socketAccepts(const QString &path)
{
    const int fd = connectUnix(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool waitForSocket(const QString &path, int timeoutMs, bool accepting)
{
    QDeadlineTimer deadline(timeoutMs);
    // The loop runs while the socket's state differs from the one wanted. With accepting false, it
    // waits for connections to start failing, as they do once the daemon ends.
    while (socketAccepts(path) != accepting) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

DaemonConnection::~DaemonConnection()
{
    close();
}

bool DaemonConnection::connect(const QString &path)
{
    // Any earlier connection is closed and its buffered lines and end-of-stream flag are dropped,
    // so its messages never appear on the new one.
    close();
    m_fd = connectUnix(path);
    m_eof = false;
    m_lines = LineBuffer();
    return m_fd >= 0;
}

void DaemonConnection::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool DaemonConnection::send(const ClientMessage &message)
{
    return sendRaw(message.encode());
}

bool DaemonConnection::sendRaw(QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE;
        // partial writes loop until every byte is sent.
        const ssize_t n = ::send(m_fd, bytes.data() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes or any error other than EINTR, including a send with no connection (m_fd -1),
        // fails the send.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

std::optional<ServerMessage> DaemonConnection::next(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Complete lines already buffered are used before any more is read; lines that do not
        // decode are skipped.
        while (auto line = m_lines.takeLine()) {
            if (auto message = ServerMessage::decode(*line))
                return message;
        }
        if (m_eof || m_fd < 0)
            return std::nullopt;
        pollfd p{m_fd, POLLIN, 0};
        // remainingTime() is -1 for a forever deadline, and poll also takes -1 as no limit.
        const int left = int(deadline.remainingTime());
        if (left <= 0 && !deadline.isForever())
            return std::nullopt;
        if (::poll(&p, 1, left) <= 0)
            return std::nullopt;
        char buffer[65536];
        const ssize_t n = ::read(m_fd, buffer, sizeof(buffer));
        // read returns 0 at end of stream and treats an error the same way. The loop then goes
        // back to drain the lines already buffered before it returns nothing.
        if (n <= 0) {
            m_eof = true;
            continue;
        }
        m_lines.append(QByteArrayView(buffer, n));
    }
}

bool DaemonConnection::waitFor(const std::function<bool(const ServerMessage &)> &accept, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Each call to next gets only what is left of the one deadline, so a stream of unaccepted
    // messages cannot stretch the total wait; a negative remainder is clamped to 0.
    while (auto message = next(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
        if (accept(*message))
            return true;
    }
    return false;
}

QByteArray DaemonConnection::waitForOutput(const QString &id, QByteArrayView needle, int timeoutMs)
{
    QByteArray output;
    waitFor(
        [&](const ServerMessage &m) {
        // Chunks for other sessions and messages of other types are passed over. Output builds up
        // across chunks, so a needle split over two chunks is still found, and on time-out
        // whatever came is returned.
        if (m.type == QLatin1String("session_output") && m.id == id && m.data)
            output.append(*m.data);
        return output.contains(needle);
        },
        timeoutMs);
    return output;
}

std::optional<QList<DaemonSessionInfo>> DaemonConnection::list(int timeoutMs)
{
    if (!send(ClientMessage::listSessions()))
        return std::nullopt;
    std::optional<QList<DaemonSessionInfo>> result;
    waitFor(
        [&](const ServerMessage &m) {
        if (m.type == QLatin1String("session_list") && m.sessions)
            result = m.sessions;
        // The first session_list ends the wait; messages before it, such as session output, are
        // read and dropped.
        return result.has_value();
        },
        timeoutMs);
    return result;
}

pid_t daemonPidAt(const QString &path)
{
    DaemonConnection connection;
    if (!connection.connect(path))
        return -1;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // SO_PEERCRED gives the credentials of the process at the other end, here the one that
    // listened on the socket.
    if (::getsockopt(connection.fd(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return credentials.pid;
}

std::optional<QList<DaemonSessionInfo>> listSessionsAt(const QString &path)
{
    DaemonConnection connection;
    if (!connection.connect(path))
        return std::nullopt;
    return connection.list();
}

int listAsUser(uid_t uid, const QString &path)
{
    // Made before the fork: the child only makes system calls.
    const QByteArray socketPath = path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(socketPath.size()) >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()) + 1);
    const pid_t child = ::fork();
    if (child == 0) {
        // Groups are dropped first, then the gid, then the uid, because after setuid the process
        // may no longer change the other two.
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The socket call is not checked; if it failed, connect fails too and the child exits with
        // 2.
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            ::_exit(2);
        const char request[] = "{\"type\":\"list_sessions\"}\n";
        ::send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL);
        char reply[4096];
        size_t used = 0;
        // One byte is kept for the NUL that lets strchr and strstr scan what has arrived; 4095
        // bytes with no newline exits with 13.
        while (used < sizeof(reply) - 1) {
            const ssize_t n = ::read(fd, reply + used, sizeof(reply) - 1 - used);
            // Exits with 1 when the stream ends before any byte, and with 14 when it ends in the
            // middle of a line.
            if (n <= 0)
                ::_exit(used == 0 ? 1 : 14);
            used += size_t(n);
            reply[used] = '\0';
            if (std::strchr(reply, '\n'))
                ::_exit(std::strstr(reply, "\"session_list\"") ? 0 : 12);
        }
        ::_exit(13);
    }
    int status = 0;
    // A failed fork, a failed wait, or a child killed by a signal all give -1.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace wendlark::test
