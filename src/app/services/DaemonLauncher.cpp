#include "services/DaemonLauncher.h"

#include "base/DescriptorLimit.h"
#include "base/SessionSpawn.h"
#include "protocol/DaemonPaths.h"
#include "services/DaemonClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
// glibc 2.36 declares pidfd_open without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace wendlark {

namespace {

Q_LOGGING_CATEGORY(lcLauncher, "com.wendlark.DaemonLauncher", QtInfoMsg)

// The child's termination status as it is reported: the exit status, or the number of the
// signal that ended it.
int terminationStatus(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return WTERMSIG(waitStatus);
    return -1;
}

// Moves the previous launch's log aside, so the output of a daemon that died survives the
// launch that replaces it. Only a file of our own is moved: a link or anything else found under
// the log's name stays where it is, for the open that follows to refuse.
void keepPreviousLog(const QByteArray &logPath)
{
    const int fd = ::open(logPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
        ::fchmod(fd, 0600);
        // rename() replaces whatever holds the old name, a link included, without following it.
        ::rename(logPath.constData(), (logPath + ".1").constData());
    }
    ::close(fd);
}

} // namespace

DaemonLauncher::Config DaemonLauncher::Config::fromPaths(const DaemonPaths &paths)
{
    Config config;
    config.socketPath = paths.socketPath;
    config.logPath = paths.logPath;
    config.unusablePaths = paths.error;
    return config;
}

DaemonLauncher::Config DaemonLauncher::Config::forCurrentUser()
{
    return fromPaths(DaemonPaths::forCurrentUser());
}

DaemonLauncher::DaemonLauncher(Config config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_schedule(m_config.relaunchDelay, m_config.maxRelaunchDelay, m_config.stableRunTime)
{
    m_probeTimer.setSingleShot(true);
    QObject::connect(&m_probeTimer, &QTimer::timeout, this, &DaemonLauncher::probe);
    const QByteArray socketPath = QFile::encodeName(m_config.socketPath);
    if (m_config.unusablePaths.isEmpty() && !DaemonPaths::socketPathFits(socketPath))
        m_config.unusablePaths = DaemonPaths::socketPathTooLong(socketPath);
    if (!m_config.unusablePaths.isEmpty())
        qCCritical(lcLauncher, "%s", qPrintable(m_config.unusablePaths));
}

DaemonLauncher::~DaemonLauncher()
{
    m_probeTimer.stop();
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_pidFd >= 0)
        ::close(m_pidFd);
    if (m_childWait) {
        const std::lock_guard lock(m_childWait->mutex);
        m_childWait->launcher = nullptr;
    }
    const auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (const auto &done : waiters)
        done(false);
}

DaemonLauncher &DaemonLauncher::shared()
{
    // Never destroyed: it lives as long as the process, and the process's end must not reach
    // the child.
    static DaemonLauncher *const launcher = new DaemonLauncher(Config::forCurrentUser());
    return *launcher;
}

bool DaemonLauncher::isSocketReady(const QString &path)
{
    DaemonClient probe;
    return !probe.connect(path, false).has_value();
}

void DaemonLauncher::ensureRunning(std::function<void(bool)> done)
{
    if (done)
        m_waiters.push_back(std::move(done));
    if (m_attemptInFlight)
        return;
    m_attemptInFlight = true;
    performEnsure();
}

void DaemonLauncher::performEnsure()
{
    // Said once when the launcher was made; trying again would only fail the same way.
    if (!m_config.unusablePaths.isEmpty()) {
        finishAttempt(false);
        return;
    }
    if (isSocketReady(m_config.socketPath)) {
        finishAttempt(true);
        return;
    }
    // A child of ours that does not answer yet is waited for again, not launched twice.
    if (m_pid < 0) {
        const QString binary = locateBinary();
        if (binary.isEmpty()) {
            qCCritical(lcLauncher, "No wendlarkd binary found (bundled or /usr/local/bin)");
            finishAttempt(false);
            return;
        }
        // A failed launch still waits: a daemon started by someone else may appear.
        spawn(binary);
    }
    m_deadline = QDeadlineTimer(m_config.readyTimeout);
    probe();
}

void DaemonLauncher::probe()
{
    if (m_deadline.hasExpired()) {
        finishAttempt(false);
        return;
    }
    if (isSocketReady(m_config.socketPath)) {
        emit onDaemonReady();
        finishAttempt(true);
        return;
    }
    m_probeTimer.start(m_config.probeInterval);
}

void DaemonLauncher::finishAttempt(bool ready)
{
    m_probeTimer.stop();
    m_attemptInFlight = false;
    // A waiter may start the next attempt.
    const auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (const auto &done : waiters)
        done(ready);
}

QString DaemonLauncher::locateBinary() const
{
    const QString bundled = m_config.bundledProgram.isEmpty()
                              ? QCoreApplication::applicationDirPath() + QStringLiteral("/wendlarkd")
                              : m_config.bundledProgram;
    for (const QString &path : {bundled, m_config.installedProgram}) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}

void DaemonLauncher::spawn(const QString &binary)
{
    const QByteArray program = QFile::encodeName(binary);
    const QByteArray socketPath = QFile::encodeName(m_config.socketPath);
    const QByteArray logPath = QFile::encodeName(m_config.logPath);

    // Created empty for every launch, so it holds only the latest daemon's output; never
    // written through a link that someone else placed there.
    keepPreviousLog(logPath);
    const int logFd = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                             0600);
    if (logFd >= 0)
        ::fchmod(logFd, 0600);

    char *const argv[] = {const_cast<char *>(program.constData()), const_cast<char *>("-socket"),
                          const_cast<char *>(socketPath.constData()), nullptr};
    pid_t pid = -1;
    int result = 0;
    {
        // The daemon gives its shells the limit it was started with: the usual one, not ours.
        const DescriptorLimit::AsGiven usualLimit;
        // Apart from the app, which it outlives: its own session, none of the app's descriptors.
        result = SessionSpawn::start(&pid, program.constData(), argv, environ, logFd);
    }
    if (logFd >= 0)
        ::close(logFd);

    if (result != 0) {
        qCCritical(lcLauncher, "Failed to launch daemon: %s", std::strerror(result));
        return;
    }
    m_pid = pid;
    m_schedule.started(m_config.clock());
    qCInfo(lcLauncher, "Daemon launched (pid %d)", int(pid));
    watchChild();
}

void DaemonLauncher::watchChild()
{
    // Linux 5.3 and later; the Debian 12 kernel has it.
    m_pidFd = m_config.openPidFd ? m_config.openPidFd(m_pid) : ::pidfd_open(m_pid, 0);
    if (m_pidFd < 0) {
        qCWarning(lcLauncher, "No pidfd for the daemon (%s): waiting on it with a thread",
                  std::strerror(errno));
        waitOnThread();
        return;
    }
    m_exitNotifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
    QObject::connect(m_exitNotifier, &QSocketNotifier::activated, this, &DaemonLauncher::childEnded);
}

void DaemonLauncher::waitOnThread()
{
    if (!m_childWait) {
        m_childWait = std::make_shared<ChildWait>();
        m_childWait->launcher = this;
    }
    const pid_t pid = m_pid;
    std::thread([pid, wait = m_childWait] {
        siginfo_t info{};
        // WNOWAIT: the child is reaped on the main thread, as with a pidfd. It ends (or was
        // reaped by someone else: ECHILD) before this returns otherwise.
        while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
        const std::lock_guard lock(wait->mutex);
        if (DaemonLauncher *launcher = wait->launcher) {
            QMetaObject::invokeMethod(
                launcher,
                [launcher, pid] {
                if (launcher->m_pid == pid)
                    launcher->childEnded();
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

void DaemonLauncher::childEnded()
{
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(m_pid, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0)
        return;
    if (m_exitNotifier) {
        m_exitNotifier->setEnabled(false);
        m_exitNotifier->deleteLater();
        m_exitNotifier = nullptr;
    }
    if (m_pidFd >= 0) {
        ::close(m_pidFd);
        m_pidFd = -1;
    }
    handleTermination(reaped == m_pid ? terminationStatus(status) : -1);
}

void DaemonLauncher::handleTermination(int exitCode)
{
    m_pid = -1;
    const std::chrono::nanoseconds wait = m_schedule.ended(m_config.clock());
    qCCritical(
        lcLauncher, "Daemon terminated (exit %d) — restarting in %llus", exitCode,
        static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
    // Precise: a coarse timer may fire 5% early, before the wait it was told.
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(wait), Qt::PreciseTimer,
                       this, &DaemonLauncher::relaunch);
}

void DaemonLauncher::relaunch()
{
    if (!m_attemptInFlight) {
        ensureRunning();
        return;
    }
    // The attempt that started the daemon which ended still waits for its socket: joining it
    // would start nothing. The daemon is started again within it, without extending its wait.
    if (m_pid >= 0)
        return;
    if (const QString binary = locateBinary(); !binary.isEmpty())
        spawn(binary);
}

} // namespace wendlark
