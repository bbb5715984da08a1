#pragma once

#include "services/RelaunchSchedule.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

namespace wendlark {

struct DaemonPaths;

// Makes sure wendlarkd answers on its socket: starts it when it does not, tells the app when a
// daemon it waited for became ready, and starts it again when the child it started ends. The
// daemon outlives the application: the launcher never stops it.
class DaemonLauncher : public QObject {
    Q_OBJECT

public:
    // Everything fixed for the product, injectable so tests use their own paths and waits.
    struct Config {
        QString socketPath;
        // Empty: "wendlarkd" next to the application's executable.
        QString bundledProgram;
        QString installedProgram = QStringLiteral("/usr/local/bin/wendlarkd");
        // The previous launch's log is kept beside it, with ".1" appended.
        QString logPath;
        // Why the user's socket folder cannot be used; then nothing is launched.
        QString unusablePaths;
        std::chrono::milliseconds readyTimeout{3000};
        std::chrono::milliseconds probeInterval{100};
        // The wait before a daemon that ended is started again; it doubles, up to the most,
        // while the daemon keeps ending less than stableRunTime after its start.
        std::chrono::nanoseconds relaunchDelay{std::chrono::seconds(1)};
        std::chrono::nanoseconds maxRelaunchDelay{std::chrono::seconds(30)};
        std::chrono::nanoseconds stableRunTime{std::chrono::seconds(10)};
        // The monotonic clock a daemon's run time is measured on.
        std::function<std::chrono::steady_clock::time_point()> clock = [] {
            return std::chrono::steady_clock::now();
        };
        // Opens a pidfd of the child (pidfd_open when empty). Where that fails (a kernel before
        // 5.3, a sandbox that forbids it), a thread waits on the child instead.
        std::function<int(pid_t)> openPidFd;

        // The socket and log of these paths, or why they cannot be used.
        static Config fromPaths(const DaemonPaths &paths);
        // The product's: the socket and log in the current user's own folder.
        static Config forCurrentUser();
    };

    explicit DaemonLauncher(Config config, QObject *parent = nullptr);
    // Leaves the child running. Callers still waiting for an attempt get false.
    ~DaemonLauncher() override;

    // The application's one launcher, with the product's fixed values.
    static DaemonLauncher &shared();

    // Empty when the user's socket folder cannot be used.
    const QString &socketPath() const { return m_config.socketPath; }

    // Calls `done` with true once the socket accepts a connection, false when it did not within
    // the wait, no program was found or the socket folder cannot be used. Never blocks for the
    // wait; when the answer is known at once (the daemon answers already, no program, no usable
    // folder) `done` runs before this returns. A call during an attempt joins it and gets the
    // same result.
    void ensureRunning(std::function<void(bool)> done = {});

    // Whether a connection to `path` succeeds right now (a peer of another user does not count).
    static bool isSocketReady(const QString &path);

    // The running child this launcher started, or -1.
    pid_t processId() const { return m_pid; }

signals:
    // An attempt that had to wait saw the socket accept a connection.
    void onDaemonReady();

private:
    void performEnsure();
    void probe();
    void finishAttempt(bool ready);
    QString locateBinary() const;
    void spawn(const QString &binary);
    void watchChild();
    // Blocks a thread of its own in waitid() until the child ends, then calls childEnded().
    void waitOnThread();
    void childEnded();
    void handleTermination(int exitCode);
    // Starts the daemon again after its delay, within the attempt still waiting for it if any.
    void relaunch();

    // Shared with the thread that waits on the child where no pidfd can be had; the thread may
    // outlive the launcher, which leaves its child running.
    struct ChildWait {
        std::mutex mutex;
        DaemonLauncher *launcher = nullptr;
    };

    Config m_config;
    pid_t m_pid = -1;
    int m_pidFd = -1;
    QSocketNotifier *m_exitNotifier = nullptr;
    bool m_attemptInFlight = false;
    std::vector<std::function<void(bool)>> m_waiters;
    QDeadlineTimer m_deadline;
    QTimer m_probeTimer;
    RelaunchSchedule m_schedule;
    std::shared_ptr<ChildWait> m_childWait;
};

} // namespace wendlark
