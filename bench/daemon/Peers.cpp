/*
 * Runs a program's terminal three ways behind one Peer interface. PtyPeer reads a forkpty master
 * directly. DaemonPeer speaks ClientMessage and ServerMessage lines over the daemon's Unix socket,
 * with LineBuffer joining lines split across reads. TmuxPeer drives tmux -C over two pipes and
 * decodes its %output lines. startDaemon spawns the daemon and polls its socket until it accepts,
 * and endProcess stops and reaps what was started. Each peer is opened, fed input, read with
 * readSome until ended, then closed.
 */
#include "Peers.h"

#include "protocol/ClientMessage.h"
#include "protocol/ServerMessage.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace wendlark;

namespace {

// Loops over short writes and retries on EINTR. False on any other error, or on a write of 0
// bytes.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// False on a timeout and on a poll error alike; each readSome treats both as nothing arriving yet.
bool waitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

} // namespace

long residentKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

pid_t startDaemon(const QString &socketPath)
{
    const QByteArray binary = WENDLARKD_PATH;
    const QByteArray socket = socketPath.toLocal8Bit();
    char *argv[] = {const_cast<char *>(binary.constData()), const_cast<char *>("-socket"),
                    const_cast<char *>(socket.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The daemon's stderr goes to /dev/null, so its messages do not mix into the benchmark's
    // report.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, binary.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    // Readiness is judged by a connect that succeeds: up to 500 tries 10 ms apart, about 5 s. Each
    // try uses a fresh socket, closed whether or not it connected.
    for (int i = 0; i < 500; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copies at most sizeof(sun_path) - 1 bytes, so the path stays terminated by the zeroed
        // struct.
        std::strncpy(addr.sun_path, socket.constData(), sizeof(addr.sun_path) - 1);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
        ::close(fd);
        if (ok)
            return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A daemon that never accepted within the time is stopped, not left running.
    endProcess(pid);
    return -1;
}

void endProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // Gives SIGTERM about 2 s (200 waits of 10 ms), then sends SIGKILL and blocks until the
    // process is reaped.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// ---- raw pty

bool PtyPeer::open(const QByteArray &program)
{
    // winsize is rows then columns: 50 rows of 200 columns.
    winsize size{50, 200, 0, 0};
    m_pid = forkpty(&m_master, nullptr, nullptr, &size);
    if (m_pid < 0)
        return false;
    if (m_pid == 0) {
        ::setenv("TERM", "xterm-256color", 1);
        ::execl(program.constData(), program.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    return true;
}

bool PtyPeer::sendInput(const QByteArray &bytes)
{
    return writeAll(m_master, bytes.constData(), size_t(bytes.size()));
}

bool PtyPeer::readSome(QByteArray &out, bool &ended, int timeoutMs)
{
    // A timeout returns true with nothing appended; callers keep reading.
    if (!waitReadable(m_master, timeoutMs))
        return true;
    char buffer[65536];
    const ssize_t n = ::read(m_master, buffer, sizeof(buffer));
    if (n > 0) {
        out.append(buffer, n);
        return true;
    }
    if (n < 0 && errno == EINTR)
        return true;
    ended = true; // EIO: every holder of the slave side is gone
    return true;
}

void PtyPeer::close()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
    endProcess(m_pid);
    m_pid = -1;
}

// ---- our daemon

bool DaemonPeer::connectSocket()
{
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, m_socketPath.toLocal8Bit().constData(), sizeof(addr.sun_path) - 1);
    // A new connection starts with an empty buffer, so a partial line from a previous connection
    // is not joined to the new stream.
    m_lines = LineBuffer();
    return ::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
}

bool DaemonPeer::open(const QByteArray &program)
{
    if (!connectSocket())
        return false;
    // The counter goes up on each open, so sessions opened in turn by this peer get distinct ids
    // such as "bench-4242-1", "bench-4242-2".
    m_id = QStringLiteral("bench-%1-%2").arg(::getpid()).arg(++m_counter);
    const QByteArray lines = createLine(m_id, program);
    return writeAll(m_fd, lines.constData(), size_t(lines.size()));
}

bool DaemonPeer::attach(const QString &id)
{
    if (!connectSocket())
        return false;
    m_id = id;
    const QByteArray line = ClientMessage::resize(id, 200, 50).encode();
    return writeAll(m_fd, line.constData(), size_t(line.size()));
}

void DaemonPeer::detach()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QByteArray DaemonPeer::createLine(const QString &id, const QByteArray &program) const
{
    const QMap<QString, QString> env{{QStringLiteral("SHELL"), QString::fromLocal8Bit(program)},
                                     {QStringLiteral("HOME"), QStringLiteral("/tmp")},
                                     {QStringLiteral("PATH"), qEnvironmentVariable("PATH")},
                                     {QStringLiteral("TERM"), QStringLiteral("xterm-256color")}};
    // Both messages go out in one write: the session's creation, then its 200x50 size. The program
    // reaches the session as its SHELL.
    return ClientMessage::createSession(id, env).encode() + ClientMessage::resize(id, 200, 50).encode();
}

bool DaemonPeer::createAnother(const QByteArray &program)
{
    const QString id = QStringLiteral("bench-%1-%2").arg(::getpid()).arg(++m_counter);
    const QByteArray lines = createLine(id, program);
    return writeAll(m_fd, lines.constData(), size_t(lines.size()));
}

bool DaemonPeer::sendInput(const QByteArray &bytes)
{
    const QByteArray line = ClientMessage::input(m_id, bytes).encode();
    return writeAll(m_fd, line.constData(), size_t(line.size()));
}

bool DaemonPeer::readSome(QByteArray &out, bool &ended, int timeoutMs)
{
    if (!waitReadable(m_fd, timeoutMs))
        return true;
    char buffer[65536];
    const ssize_t n = ::read(m_fd, buffer, sizeof(buffer));
    if (n <= 0)
        return n < 0 && errno == EINTR;
    m_lines.append(QByteArrayView(buffer, n));
    while (auto line = m_lines.takeLine()) {
        const auto message = ServerMessage::decode(*line);
        // Output of other sessions on this connection, such as those from createAnother, is
        // dropped.
        if (!message || message->id != m_id)
            continue;
        if (message->type == QLatin1String("session_output") && message->data)
            out.append(*message->data);
        else if (message->type == QLatin1String("session_closed"))
            ended = true;
    }
    return true;
}

void DaemonPeer::close()
{
    if (m_fd < 0)
        return;
    // Unlike detach, this first asks the daemon to close the session.
    const QByteArray line = ClientMessage::close(m_id).encode();
    writeAll(m_fd, line.constData(), size_t(line.size()));
    ::close(m_fd);
    m_fd = -1;
}

// ---- tmux in control mode

bool TmuxPeer::open(const QByteArray &program)
{
    int in[2], out[2];
    // in carries commands to tmux's stdin and out carries its replies. dup2 in the child drops
    // close-on-exec on 0 and 1, while every other copy closes at exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return false;
    const QByteArray socket = m_socketPath.toLocal8Bit();
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execlp("tmux", "tmux", "-S", socket.constData(), "-f", "/dev/null", "-C", "new-session", "-x",
                 "200", "-y", "50", program.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_toTmux = in[1];
    m_fromTmux = out[0];
    m_lines = LineBuffer();
    return m_pid > 0;
}

bool TmuxPeer::sendInput(const QByteArray &bytes)
{
    // Only printable ASCII is sent by the benchmark; -l types it literally.
    const QByteArray command = "send-keys -t %0 -l '" + bytes + "'\n";
    return writeAll(m_toTmux, command.constData(), size_t(command.size()));
}

void TmuxPeer::handleLine(const QByteArray &line, QByteArray &out, bool &ended)
{
    if (line.startsWith("%exit")) {
        ended = true;
        return;
    }
    if (!line.startsWith("%output "))
        return;
    // In "%output %0 data" the search starts after "%output " and finds the space after the pane
    // id. The data begins one byte past it.
    const qsizetype start = line.indexOf(' ', 8) + 1;
    const char *p = line.constData() + start;
    const char *end = line.constData() + line.size();
    // tmux escapes bytes below 32 and the backslash as three octal digits.
    while (p < end) {
        if (*p == '\\' && end - p >= 4) {
            // Three octal digits: "\033" gives 0*64 + 3*8 + 3 = 27. A backslash with fewer than 3
            // bytes after it is copied as it is.
            out.append(char((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0')));
            p += 4;
        } else {
            out.append(*p++);
        }
    }
}

bool TmuxPeer::readSome(QByteArray &out, bool &ended, int timeoutMs)
{
    if (!waitReadable(m_fromTmux, timeoutMs))
        return true;
    char buffer[65536];
    const ssize_t n = ::read(m_fromTmux, buffer, sizeof(buffer));
    // End of stream ends the run and returns true. A read error ends it and returns false.
    if (n <= 0) {
        ended = true;
        return n == 0;
    }
    m_lines.append(QByteArrayView(buffer, n));
    while (auto line = m_lines.takeLine())
        handleLine(*line, out, ended);
    return true;
}

void TmuxPeer::close()
{
    if (m_toTmux >= 0) {
        // 12 is the length of "kill-server\n". The server is told to exit before the pipes close
        // and endProcess runs.
        writeAll(m_toTmux, "kill-server\n", 12);
        ::close(m_toTmux);
    }
    if (m_fromTmux >= 0)
        ::close(m_fromTmux);
    m_toTmux = m_fromTmux = -1;
    endProcess(m_pid);
    m_pid = -1;
}
