#include "Session.h"

#include "protocol/JsonFields.h"
#include "ShellCommand.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <climits>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace wendlark {

namespace {

constexpr qint64 kMaxCells = 4096; // winsize fields are 16-bit; no real screen comes near this

QString utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return QString::fromLatin1(text);
}

// The working directory of `pid`, empty when it cannot be read (gone, a zombie, not ours).
QByteArray processDirectory(pid_t pid)
{
    char link[32];
    std::snprintf(link, sizeof(link), "/proc/%d/cwd", int(pid));
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof(target));
    if (n <= 0 || n >= ssize_t(sizeof(target)))
        return {};
    QByteArray path(target, n);
    // The kernel's mark on a directory that was removed; a real name ending so still exists.
    static constexpr QByteArrayView deleted(" (deleted)");
    struct stat info {};
    if (path.endsWith(deleted) && ::stat(path.constData(), &info) != 0)
        path.chop(deleted.size());
    return path;
}

struct Pty {
    int master = -1;
    int slave = -1;
};

// A new pty at 80x24: the master non-blocking, both ends close-on-exec. The daemon holds the
// slave until the child has it, so the master never sees a moment without a slave (which would
// read as the end of the session).
Pty openPty(bool utf8)
{
    Pty pty;
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0)
        return pty;
    ::fcntl(pty.master, F_SETFD, FD_CLOEXEC);
    char slaveName[128];
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    if (::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0
        || ::ptsname_r(pty.master, slaveName, sizeof(slaveName)) != 0
        || ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK) != 0
        || (pty.slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0
        || ::ioctl(pty.slave, TIOCSWINSZ, &size) != 0) {
        const int saved = errno;
        ::close(pty.master);
        if (pty.slave >= 0)
            ::close(pty.slave);
        errno = saved;
        return {};
    }
    termios mode{};
    if (utf8 && ::tcgetattr(pty.slave, &mode) == 0) {
        // Lets the line editor of a cooked-mode program erase whole UTF-8 characters.
        mode.c_iflag |= IUTF8;
        ::tcsetattr(pty.slave, TCSANOW, &mode);
    }
    return pty;
}

// In the child between fork and exec; everything it needs was prepared before the fork.
[[noreturn]] void execShell(int slave, const ShellCommand &command, char *const argv[],
                            char *const envp[], char *const directories[])
{
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    // dup2 leaves the copies open across exec; the original is close-on-exec.
    for (int fd = 0; fd < 3; ++fd)
        ::dup2(slave, fd);

    // The daemon ignores SIGHUP and SIGPIPE and blocks the signals it reads through a signalfd;
    // a shell must start with none of that.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (::sigaction(signal, &defaults, nullptr) != 0 && errno == EINVAL) {
            // glibc keeps its internal signals from sigaction, yet posix_spawn leaves them
            // ignored in what it starts (the daemon, here), and an ignored signal survives exec.
            // All zeroes is SIG_DFL with no flags in every layout of the kernel's structure.
            const unsigned long zeroes[4] = {};
            ::syscall(SYS_rt_sigaction, signal, zeroes, nullptr, sizeof(std::uint64_t));
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // The daemon raised its own descriptor limit; programs that assume the usual one (select(),
    // loops over every descriptor) get the one the daemon was given.
    if (command.descriptorLimit) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            limit.rlim_cur = std::min<rlim_t>(*command.descriptorLimit, limit.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    }

    for (char *const *dir = directories; *dir; ++dir) {
        if (::chdir(*dir) == 0)
            break;
    }
    ::execve(command.path.constData(), argv, envp);
    ::_exit(127);
}

std::vector<char *> pointers(const QList<QByteArray> &list)
{
    std::vector<char *> out;
    out.reserve(size_t(list.size()) + 1);
    for (const QByteArray &item : list)
        out.push_back(const_cast<char *>(item.constData()));
    out.push_back(nullptr);
    return out;
}

} // namespace

std::unique_ptr<Session> Session::start(const QString &id, const ShellCommand &command,
                                        std::uint64_t serial, ScreenKeeper &keeper)
{
    const Pty pty = openPty(command.utf8);
    if (pty.master < 0)
        return nullptr;
    std::vector<char *> argv{const_cast<char *>(command.argv0.constData()), nullptr};
    const std::vector<char *> envp = pointers(command.environment);
    const std::vector<char *> dirs = pointers(command.directories);

    const pid_t pid = ::fork();
    if (pid < 0) {
        const int saved = errno;
        ::close(pty.master);
        ::close(pty.slave);
        errno = saved;
        return nullptr;
    }
    if (pid == 0)
        execShell(pty.slave, command, argv.data(), envp.data(), dirs.data());
    ::close(pty.slave);
    return std::unique_ptr<Session>(new Session(id, serial, pty.master, pid, command, keeper));
}

Session::Session(const QString &id, std::uint64_t serial, int master, pid_t pid,
                 const ShellCommand &command, ScreenKeeper &keeper)
    : m_id(id)
    , m_quotedId(json::quoted(id))
    , m_shellName(command.argv0)
    , m_created(utcNow())
    , m_foregroundReader(command.path)
    , m_screen(std::make_shared<SessionScreen>(keeper, 80, 24))
    , m_serial(serial)
    , m_master(master)
    , m_pid(pid)
{
    m_foreground.pid = pid;
}

Session::~Session()
{
    closeMaster();
}

DaemonSessionInfo Session::info() const
{
    const QByteArray &title = m_titles.title().isEmpty() ? m_shellName : m_titles.title();
    QString text = QString::fromUtf8(title);
    if (text.isEmpty())
        text = QStringLiteral("sh");
    // An ended shell has nothing in its foreground.
    if (!isAlive())
        return {m_id, m_created, text, false, m_directory, QString(), m_pid, true};
    return {m_id,
            m_created,
            text,
            true,
            m_directory,
            m_foreground.program,
            m_foreground.pid,
            m_foreground.echo,
            m_foreground.canonical};
}

bool Session::sampleForeground()
{
    if (m_master < 0 || !isAlive())
        return false;
    ForegroundReader::Facts facts = m_foregroundReader.read(m_master, m_pid);
    if (facts == m_foreground)
        return false;
    m_foreground = std::move(facts);
    return true;
}

void Session::resize(qint64 cols, qint64 rows)
{
    if (m_master < 0 || cols <= 0 || rows <= 0)
        return;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(std::min(cols, kMaxCells));
    size.ws_row = static_cast<unsigned short>(std::min(rows, kMaxCells));
    ::ioctl(m_master, TIOCSWINSZ, &size);
    m_screen->resize(size.ws_col, size.ws_row);
    // The kernel signals only a change; a resize to the same size is how the app asks for a redraw.
    const pid_t group = ::tcgetpgrp(m_master);
    if (group > 0)
        ::kill(-group, SIGWINCH);
}

bool Session::sendInput(QByteArrayView bytes)
{
    if (m_master < 0 || !isAlive())
        return false;
    if (bytes.isEmpty())
        return true;
    if (hasPendingInput()) {
        if (m_input.size() - m_inputOffset + bytes.size() > kMaxQueuedInput)
            return false;
        m_input.append(bytes);
        return true;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            break;
        } else {
            return false; // the slave side is gone
        }
    }
    if (done < bytes.size()) {
        m_input = bytes.sliced(done).toByteArray();
        m_inputOffset = 0;
    }
    return true;
}

void Session::flushInput()
{
    while (hasPendingInput()) {
        const ssize_t n = ::write(m_master, m_input.constData() + m_inputOffset,
                                  size_t(m_input.size() - m_inputOffset));
        if (n > 0) {
            m_inputOffset += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // Keep the queue compact while a slow reader works through it.
            if (m_inputOffset > m_input.size() / 2) {
                m_input.remove(0, m_inputOffset);
                m_inputOffset = 0;
            }
            return;
        } else {
            break;
        }
    }
    dropInput();
}

void Session::dropInput()
{
    m_input.clear();
    m_inputOffset = 0;
}

qsizetype Session::readOutput(char *buffer, qsizetype size)
{
    qsizetype got = 0;
    while (got < size && m_master >= 0 && !m_masterDone) {
        const ssize_t n = ::read(m_master, buffer + got, size_t(size - got));
        if (n > 0) {
            got += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            break;
        } else {
            // EIO: every holder of the slave has closed it and everything written was read.
            m_masterDone = true;
            dropInput();
        }
    }
    if (got > 0)
        m_titles.feed(QByteArrayView(buffer, got));
    return got;
}

bool Session::sampleDirectory()
{
    if (m_master < 0 || !isAlive())
        return false;
    QByteArray path;
    const pid_t group = ::tcgetpgrp(m_master);
    if (group > 0 && group != m_pid)
        path = processDirectory(group);
    if (path.isEmpty())
        path = processDirectory(m_pid);
    if (path.isEmpty())
        return false;
    QString directory = QString::fromUtf8(path);
    if (directory == m_directory)
        return false;
    m_directory = std::move(directory);
    return true;
}

void Session::keepScreen(QByteArrayView bytes)
{
    m_screen->feed(bytes);
}

QByteArray Session::replay()
{
    return m_screen->isBlank() ? QByteArray() : m_screen->replay();
}

void Session::setExitStatus(int waitStatus)
{
    m_exitStatus = waitStatus;
}

std::optional<int> Session::exitCode() const
{
    if (!m_exitStatus)
        return std::nullopt;
    if (WIFSIGNALED(*m_exitStatus))
        return 128 + WTERMSIG(*m_exitStatus);
    return WEXITSTATUS(*m_exitStatus);
}

void Session::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
    m_masterDone = true;
    dropInput();
}

} // namespace wendlark
