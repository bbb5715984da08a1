/*
 * Starts and stops a private Xvfb, optionally with openbox and trayer, and runs X client programs
 * against it. start() spawns Xvfb with a pipe for -displayfd and reads the display number up to
 * its newline. It then spawns each optional program and polls an X client (xprop, xwininfo) until
 * its output shows that program is ready. Long-lived programs go through spawn(), which logs their
 * output in the temporary folder and points their XDG folders there. end() stops each pid with
 * SIGTERM, then SIGKILL after three seconds. run() backs every xdotool helper: it captures
 * standard output and yields a value only on exit status zero.
 */
#include "XServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace wendlark::test {

namespace {

// The bound on each readiness wait in start(): Xvfb's display number, and each waitUntil() loop.
constexpr int startTimeoutMs = 15000;

// argv or envp for posix_spawn: the byte arrays must outlive the call.
class CStrings {
public:
    // The pointers point into this object's own list, so they stay valid while it lives; the
    // trailing nullptr ends the array as exec expects.
    explicit CStrings(const QList<QByteArray> &items) : m_items(items)
    {
        for (QByteArray &item : m_items)
            m_pointers.push_back(item.data());
        m_pointers.push_back(nullptr);
    }
    char **data() { return m_pointers.data(); }

private:
    QList<QByteArray> m_items;
    std::vector<char *> m_pointers;
};

QList<QByteArray> toBytes(const QStringList &list)
{
    QList<QByteArray> bytes;
    for (const QString &s : list)
        bytes.append(s.toLocal8Bit());
    return bytes;
}

// This process's environment with `overrides` (NAME=value) put in place of their names.
QList<QByteArray> environmentWith(const QList<QByteArray> &overrides)
{
    QList<QByteArray> result;
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray item(*entry);
        // The prefix keeps its '=', so the override "DISPLAY=:1" replaces only DISPLAY and not,
        // say, DISPLAYX. An entry without '=' gives indexOf -1 and an empty prefix, which every
        // override starts with, so when there are overrides such an entry is dropped.
        const QByteArray name = item.left(item.indexOf('=') + 1);
        const bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                          [&](const QByteArray &o) { return o.startsWith(name); });
        if (!replaced)
            result.append(item);
    }
    // Overrides go last, so each one appears exactly once whether or not the variable was set
    // before.
    result.append(overrides);
    return result;
}

// Waits for a child to end; false when it outlives `timeoutMs`.
bool reap(pid_t pid, int timeoutMs, int *status = nullptr)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        int s = 0;
        // WNOHANG makes this a poll, so the deadline can be checked; an error other than EINTR,
        // such as a child already reaped, also counts as ended, with status -1.
        const pid_t r = ::waitpid(pid, &s, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            if (status)
                *status = r == pid ? s : -1;
            return true;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

// Reaps a child that has ended and forgets its pid, so that it is never signalled again.
bool isAlive(pid_t &pid)
{
    int status = 0;
    // waitpid returns 0 only while the child still runs; returning its pid reaps it, and -1 means
    // it is already gone. A pid of 0 or less is never polled, because waitpid would then wait on
    // any child.
    if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0)
        return true;
    pid = -1;
    return false;
}

} // namespace

XServer::~XServer()
{
    stop();
}

bool XServer::start(const Options &options)
{
    // Ends whatever an earlier start left running, so a second start replaces it.
    stop();
    m_error.clear();
    // A fresh folder for each start holds the logs and the children's XDG folders.
    m_dir = std::make_unique<TempDir>();
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }

    // Xvfb picks a free display number itself and writes it to this pipe once it accepts clients.
    int fds[2];
    // O_CLOEXEC keeps both ends out of every child; spawn() clears it on the write end for Xvfb
    // alone.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("pipe failed");
        return false;
    }
    m_xvfb = spawn({QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QString::number(fds[1]),
                    QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1440x900x24"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")},
                   QStringLiteral("xvfb.log"), fds[1]);
    ::close(fds[1]);
    QByteArray number;
    QDeadlineTimer deadline(startTimeoutMs);
    // Reads one byte at a time, so nothing past the newline is taken. The loop also stops when
    // Xvfb could not be spawned (m_xvfb is -1), at end of file, or at the deadline.
    while (m_xvfb > 0 && !number.endsWith('\n') && !deadline.hasExpired()) {
        pollfd p{fds[0], POLLIN, 0};
        // At least 1 ms, so that a remaining time of 0 does not become a busy loop; on a timeout
        // or EINTR the loop rechecks the deadline.
        if (::poll(&p, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        char c = 0;
        // A read of 0 means every write end is closed, as when Xvfb exits.
        if (::read(fds[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    ::close(fds[0]);
    // Without a full line, Xvfb's log is added to the error so that the test output shows why it
    // failed.
    if (!number.endsWith('\n')) {
        m_error = QStringLiteral("Xvfb did not start");
        if (QFile log(m_dir->file(QStringLiteral("xvfb.log"))); log.open(QIODevice::ReadOnly))
            m_error += QStringLiteral(": ") + QString::fromLocal8Bit(log.readAll());
        stop();
        return false;
    }
    // For example, "1\n" from the pipe gives the display ":1".
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    if (options.windowManager) {
        m_windowManager = spawn({QStringLiteral("openbox"), QStringLiteral("--sm-disable")},
                                QStringLiteral("openbox.log"));
        // openbox sets _NET_SUPPORTING_WM_CHECK on the root window once it manages windows; only
        // then does xprop print a "window id" line for it.
        if (!waitUntil(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                       "window id", m_windowManager, QStringLiteral("openbox"))) {
            stop();
            return false;
        }
    }
    if (options.trayHost && !startTrayHost()) {
        stop();
        return false;
    }
    return true;
}

bool XServer::startTrayHost(const QString &tint)
{
    // Ends a running tray host first, so the new one, perhaps with another tint, is the only one.
    end(m_trayHost);
    QStringList command{QStringLiteral("trayer"), QStringLiteral("--edge"), QStringLiteral("bottom"),
                        QStringLiteral("--align"), QStringLiteral("right")};
    if (!tint.isEmpty())
        command << QStringLiteral("--transparent") << QStringLiteral("true") << QStringLiteral("--alpha")
                << QStringLiteral("0") << QStringLiteral("--tint") << tint;
    m_trayHost = spawn(command, QStringLiteral("trayer.log"));
    // The needle matches trayer's name as xwininfo prints it in the window tree, which appears
    // once trayer has created its window.
    if (waitUntil(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")},
                  "\"trayer\")", m_trayHost, QStringLiteral("trayer")))
        return true;
    // A tray host that never became ready is ended, so it does not outlive the failed start.
    end(m_trayHost);
    return false;
}

void XServer::stop()
{
    // Reverse order of starting: the clients go before the server they are connected to.
    end(m_trayHost);
    end(m_windowManager);
    end(m_xvfb);
    m_display.clear();
}

void XServer::useInThisProcess() const
{
    // This must happen before the QApplication is built, which is the order runTestOnXServer
    // keeps.
    qputenv("DISPLAY", m_display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
}

std::optional<QByteArray> XServer::run(const QString &program, const QStringList &arguments,
                                       int timeoutMs) const
{
    int fds[2];
    // An empty display means no server runs, so there is nothing to talk to.
    if (m_display.isEmpty() || ::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, standard output is the pipe, and errors are discarded; only
    // standard output comes back.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    CStrings argv(toBytes(QStringList{program} + arguments));
    // The child gets DISPLAY even when this process has not called useInThisProcess().
    CStrings envp(environmentWith({"DISPLAY=" + m_display.toLocal8Bit()}));
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv.data()[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    QByteArray output;
    QDeadlineTimer deadline(timeoutMs);
    bool ended = false;
    // Reads until end of file, which comes once the child and anything sharing its output close
    // it; if the deadline comes first, ended stays false.
    while (!deadline.hasExpired()) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            ended = true;
            break;
        }
        output.append(buffer, n);
    }
    ::close(fds[0]);
    int status = -1;
    // Even after end of file the child must be reaped. At least 1000 ms is allowed, so a child
    // that closed its output just before the deadline still has time to exit. A child that never
    // closed the pipe or never exits is killed and waited for, so no zombie remains.
    if (!ended || !reap(pid, int(qMax<qint64>(1000, deadline.remainingTime())), &status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return std::nullopt;
    }
    // A child killed by a signal or exiting with any non-zero status is a failure, whatever it
    // printed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

pid_t XServer::spawn(const QStringList &command, const QString &logName, int keepFd)
{
    // Each program's output and errors go to its own log, truncated on each start; the dup2 makes
    // errors share the log's descriptor.
    const QByteArray log = m_dir->file(logName).toLocal8Bit();
    const QByteArray home = m_dir->path().toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Xvfb writes its display number to keepFd, so that descriptor must survive the exec.
    if (keepFd >= 0) // dup2 onto itself clears close-on-exec
        posix_spawn_file_actions_adddup2(&actions, keepFd, keepFd);
    CStrings argv(toBytes(command));
    // The window manager's configuration, cache and state stay in our folder.
    QList<QByteArray> overrides = {"XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home,
                                   "XDG_DATA_HOME=" + home, "XDG_STATE_HOME=" + home};
    // Xvfb starts before m_display is set and so gets no DISPLAY; programs started after it get
    // this server's display.
    if (!m_display.isEmpty())
        overrides.append("DISPLAY=" + m_display.toLocal8Bit());
    CStrings envp(environmentWith(overrides));
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv.data()[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // The error names the program, so a tool that cannot be started shows up in the test
        // output.
        m_error = command.first() + QStringLiteral(" could not be started");
        return -1;
    }
    return pid;
}

bool XServer::waitUntil(const QString &program, const QStringList &arguments, const QByteArray &needle,
                        pid_t &process, const QString &what)
{
    QDeadlineTimer deadline(startTimeoutMs);
    while (!deadline.hasExpired()) {
        // A program that exits before it is ready fails at once instead of waiting out the
        // deadline; isAlive also reaps it and sets its pid to -1.
        if (!isAlive(process)) {
            m_error = what + QStringLiteral(" ended at start");
            return false;
        }
        // A probe that fails or does not show the needle yet is retried every 50 ms.
        const std::optional<QByteArray> output = run(program, arguments);
        if (output && output->contains(needle))
            return true;
        QThread::msleep(50);
    }
    m_error = what + QStringLiteral(" did not become ready");
    return false;
}

void XServer::end(pid_t &pid)
{
    // -1 means not started or already ended. A pid of 0 or less must never reach kill, which would
    // then signal a process group or every process.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // Three seconds for a clean exit, then SIGKILL and a blocking wait, so the child is reaped
    // before its pid is forgotten.
    if (!reap(pid, 3000)) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    pid = -1;
}

bool XServer::xdotool(const QStringList &arguments) const
{
    // Only success counts; whatever xdotool prints is discarded.
    return run(QStringLiteral("xdotool"), arguments).has_value();
}

bool XServer::key(const QString &keys) const
{
    return xdotool({QStringLiteral("key"), keys});
}

bool XServer::type(const QString &text) const
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text});
}

bool XServer::moveTo(QPoint p) const
{
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

bool XServer::moveByXTest(QPoint from, QPoint to) const
{
    // XTest moves the pointer relative to where it is.
    return xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                    QString::number(to.x() - from.x()), QString::number(to.y() - from.y())});
}

bool XServer::clickAt(QPoint p, int button) const
{
    // One xdotool run moves the pointer and then clicks, so the click lands at p.
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                    QStringLiteral("click"), QString::number(button)});
}

bool XServer::activate(quint64 window) const
{
    // --sync makes xdotool wait until the window is active, so the test can act on it right after
    // this returns.
    return xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
}

} // namespace wendlark::test
