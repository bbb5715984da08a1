/*
 * Exercises DaemonLauncher against the real daemon binary and small shell scripts, each test
 * building its own folder, placing programs in it, calling ensureRunning and checking the
 * callback's result, the onDaemonReady count, processId and what the launcher logged. A message
 * handler installed once copies every message of the launcher's logging category into one shared
 * list, which init empties before each test, so logged and launches only see the current test's
 * messages. Other helpers read /proc to check the child's descriptors, executable, parent and
 * session. endDaemon kills a started daemon only after its launcher is destroyed.
 */
#include "DaemonProcess.h"
#include "protocol/DaemonPaths.h"
#include "services/DaemonLauncher.h"
#include "TestDirs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace wendlark;
using test::TempDir;

namespace {

// What the launcher says when the daemon it started is killed, and the wait before the relaunch.
QString daemonTerminated(std::chrono::nanoseconds delay)
{
    // The 9 is SIGKILL's number, which relaunchesAfterDaemonDies sends. duration_cast truncates
    // toward zero, so a delay of 1500 ms reads as 1s.
    return QStringLiteral("Daemon terminated (exit 9) — restarting in %1s")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(delay).count());
}

// One captured message: its severity and text. The category is dropped because only the launcher's
// category is ever kept.
struct LogLine {
    QtMsgType type;
    QString text;
};

// Shared by every test. init clears it, so it holds only messages logged since the current test or
// data row began.
QList<LogLine> launcherLog;
// The handler that was installed before captureLauncherLog, kept so that every message still
// reaches it.
QtMessageHandler previousHandler = nullptr;

// Keeps a message only when its category matches the launcher's exactly, and skips messages with
// no category. Every message, kept or not, is then passed on to the earlier handler, so the test
// output still shows it.
void captureLauncherLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && std::strcmp(context.category, "com.wendlark.DaemonLauncher") == 0)
        launcherLog.append({type, text});
    if (previousHandler)
        previousHandler(type, context, text);
}

// Returns the captured texts that start with prefix, in the order they were logged. An empty
// prefix returns all of them.
QStringList logged(const QString &prefix)
{
    QStringList texts;
    for (const LogLine &line : launcherLog) {
        if (line.text.startsWith(prefix))
            texts << line.text;
    }
    return texts;
}

// Counts launches by their log line, so a launch that failed before that line was written is not
// counted.
qsizetype launches()
{
    return logged(QStringLiteral("Daemon launched (pid ")).size();
}

bool writeFile(const QString &path, const QByteArray &content, mode_t mode = 0644)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(content);
    file.close();
    // chmod after close sets the mode exactly, whatever umask applied when QFile created the file.
    // Returns false if open or chmod fails.
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A stand-in that announces itself and its arguments on both outputs, then becomes the daemon.
QByteArray wrapperScript()
{
    // The daemon path is single-quoted so that spaces in it survive. exec replaces the shell, so
    // the pid echoed through $$ is the daemon's own, which tests compare with processId.
    return "#!/bin/sh\n"
           "echo \"started as $0 with $*, pid $$\"\n"
           "echo \"error output\" >&2\n"
           "exec '"
         + QFile::encodeName(test::DaemonProcess::binaryPath()) + "' \"$@\"\n";
}

// Puts a program of the given kind at `path`: "daemon" (a link to the real one), "wrapper",
// "not executable" (a wrapper without the x bit) or "absent".
bool place(const QString &kind, const QString &path)
{
    // A symbolic link, so /proc/<pid>/exe resolves to the real binary when this kind is launched.
    if (kind == QLatin1String("daemon")) {
        QDir().mkpath(QFileInfo(path).path());
        return QFile::link(test::DaemonProcess::binaryPath(), path);
    }
    if (kind == QLatin1String("wrapper"))
        return writeFile(path, wrapperScript(), 0755);
    if (kind == QLatin1String("not executable"))
        return writeFile(path, wrapperScript(), 0644);
    // Any other kind, "absent" included, places nothing and reports success.
    return true;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the parent pid, the fourth field of /proc/<pid>/stat, or -1 when the file cannot be read
// or has too few fields.
qint64 parentOf(pid_t pid)
{
    // The command name in the second field may hold spaces; the fields after it do not.
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // Skipping past the last ')' and the space after it leaves the state as field 0 and the parent
    // pid as field 1. For example, "123 (a b) S 45 ..." becomes "S 45 ...", which gives 45.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : -1;
}

// What the open descriptors of a process refer to.
QStringList descriptorTargets(pid_t pid)
{
    QStringList targets;
    const QDir folder(QStringLiteral("/proc/%1/fd").arg(pid));
    // System is included so that descriptors referring to sockets, pipes or other non-file targets
    // are listed too.
    const auto entries = folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        targets << QFileInfo(folder.filePath(entry)).symLinkTarget();
    return targets;
}

QString descriptorTarget(pid_t pid, int fd)
{
    // Empty when the process or the descriptor does not exist, since then there is no link to
    // read.
    return QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)).symLinkTarget();
}

int fileMode(const QString &path)
{
    struct stat info {};
    // lstat examines a link itself, not its target, so a link never reports the mode of the file
    // behind it. The result keeps setuid, setgid and sticky bits, or is -1 if the path is missing.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Each test works in its own folder and never finds a program installed on this machine.
struct Setup {
    // Owns the temporary folder. Setup is declared first in each test, so the folder is removed
    // only after any later scope guard has run.
    TempDir dir;
    DaemonLauncher::Config config;

    // Both program paths lie inside the temporary folder, so with nothing placed there
    // ensureRunning finds no program at all.
    Setup()
    {
        config.socketPath = dir.file("d.sock");
        config.bundledProgram = dir.file("app/wendlarkd");
        config.installedProgram = dir.file("installed/wendlarkd");
        config.logPath = dir.file("d.log");
    }
};

// Ends the daemon a launcher started, by pid: the launcher goes first so it starts no other.
void endDaemon(std::unique_ptr<DaemonLauncher> &launcher)
{
    // Nothing to end if the launcher was never created or has already been ended.
    if (!launcher)
        return;
    // The pid must be read before reset, because afterwards there is no launcher to ask.
    const pid_t pid = launcher->processId();
    launcher.reset();
    // processId is -1 when the launcher started nothing, and then no signal is sent. waitpid reaps
    // the killed child so that no zombie is left.
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace

// Each slot builds its own Setup. A _data slot supplies rows that QFETCH reads in the slot of the
// same name, and each row runs as a separate test.
class tst_DaemonLauncher : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startsMissingDaemon_data();
    void startsMissingDaemon();
    void daemonAlreadyAnswering();
    void concurrentCallsShareOneAttempt();
    void noProgramFound();
    void failedLaunchStillWaitsForSocket();
    void daemonThatNeverAnswers();
    void relaunchesAfterDaemonDies_data();
    void relaunchesAfterDaemonDies();
    void daemonDyingAtStartIsStartedAgain();
    void logIsNotFollowedThroughLink_data();
    void logIsNotFollowedThroughLink();
    void unusableSocketLaunchesNothing_data();
    void unusableSocketLaunchesNothing();
    void daemonOutlivesApplication();
};

void tst_DaemonLauncher::initTestCase()
{
    // Installed once for the whole run. The handler Qt returns is kept so that messages still
    // reach it.
    previousHandler = qInstallMessageHandler(captureLauncherLog);
}

void tst_DaemonLauncher::init()
{
    // Runs before every test function and every data row, so counts such as launches() start at
    // zero.
    launcherLog.clear();
}

void tst_DaemonLauncher::startsMissingDaemon_data()
{
    // bundled and installed name the kind to place at each program path, as place understands
    // them. chosen names the one the launcher is expected to run.
    QTest::addColumn<QString>("bundled");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("bundled daemon") << "daemon"
                                    << "absent"
                                    << "bundled";
    QTest::newRow("installed only") << "absent"
                                    << "wrapper"
                                    << "installed";
    QTest::newRow("bundled before installed") << "wrapper"
                                              << "wrapper"
                                              << "bundled";
    // The bundled file exists but lacks the execute bit, so the launcher must pass over it and run
    // the installed wrapper.
    QTest::newRow("bundled not executable") << "not executable"
                                            << "wrapper"
                                            << "installed";
}

void tst_DaemonLauncher::startsMissingDaemon()
{
    QFETCH(QString, bundled);
    QFETCH(QString, installed);
    QFETCH(QString, chosen);

    Setup setup;
    QVERIFY(place(bundled, setup.config.bundledProgram));
    QVERIFY(place(installed, setup.config.installedProgram));
    // Only the latest launch's output belongs in the log.
    QVERIFY(writeFile(setup.config.logPath, "output of an earlier launch\n"));
    // Left open across exec by the application: still none of the daemon's business.
    const QString marker = setup.dir.file("marker");
    // Opened without O_CLOEXEC, so the child would inherit it unless the launcher keeps it out.
    // The descriptor check below expects it to be absent.
    const int leaked = ::open(QFile::encodeName(marker).constData(), O_CREAT | O_RDWR, 0600);
    QVERIFY(leaked >= 0);
    // Closed at the end of the test even if a check fails early.
    const auto closeLeaked = qScopeGuard([leaked] { ::close(leaked); });
    auto launcher = std::make_unique<DaemonLauncher>(setup.config);
    // Declared after launcher, so it runs before the launcher is destroyed and ends the daemon
    // through endDaemon.
    const auto cleanup = qScopeGuard([&] { endDaemon(launcher); });
    int readyCalls = 0;
    QObject::connect(launcher.get(), &DaemonLauncher::onDaemonReady, [&] { ++readyCalls; });

    std::optional<bool> result;
    // The callback is called with true once the socket answers. Here that happens later, from the
    // event loop that QTRY_VERIFY_WITH_TIMEOUT spins for up to 10 seconds.
    launcher->ensureRunning([&](bool ready) { result = ready; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    QVERIFY(*result);
    QCOMPARE(readyCalls, 1);
    const pid_t pid = launcher->processId();
    QVERIFY(pid > 0);
    // Exactly one launch line, and its pid is the one processId reports.
    QCOMPARE(logged(QStringLiteral("Daemon launched")),
             QStringList{QStringLiteral("Daemon launched (pid %1)").arg(pid)});
    QVERIFY(test::socketAccepts(setup.config.socketPath));
    // Whether the link or a wrapper script was run, the chain of execs must end in the real daemon
    // binary.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
             QFileInfo(test::DaemonProcess::binaryPath()).canonicalFilePath());

    // Both standard outputs of the daemon point at the log file itself.
    QCOMPARE(descriptorTarget(pid, STDOUT_FILENO), setup.config.logPath);
    QCOMPARE(descriptorTarget(pid, STDERR_FILENO), setup.config.logPath);
    const QStringList descriptors = descriptorTargets(pid);
    QVERIFY2(!descriptors.contains(marker), qPrintable(descriptors.join(u' ')));

    // The fresh log is 0600, so only its owner can read the daemon's output.
    QCOMPARE(fileMode(setup.config.logPath), 0600);
    const QByteArray log = readFile(setup.config.logPath);
    QVERIFY2(!log.contains("earlier launch"), log.constData());
    // The earlier output is kept beside it, as private as the log itself.
    QCOMPARE(readFile(setup.config.logPath + ".1"), QByteArray("output of an earlier launch\n"));
    QCOMPARE(fileMode(setup.config.logPath + ".1"), 0600);
    // A linked daemon prints no announcement, so the wrapper output check below applies only when
    // a wrapper ran.
    if (chosen == QLatin1String("bundled") && bundled == QLatin1String("daemon"))
        return;
    const QString program = chosen == QLatin1String("bundled") ? setup.config.bundledProgram
                                                               : setup.config.installedProgram;
    // The wrapper echoes $0, so the announcement shows which program path ran and that -socket
    // with the configured path was passed. With the installed wrapper it reads "started as
    // <dir>/installed/wendlarkd with -socket <dir>/d.sock, pid N".
    const QByteArray announced = QStringLiteral("started as %1 with -socket %2, pid %3\n")
                                     .arg(program, setup.config.socketPath)
                                     .arg(pid)
                                     .toLocal8Bit();
    // Standard output comes first and standard error second, in the order the script wrote them,
    // which shows both reach the same file.
    QVERIFY2(log.startsWith(announced + "error output\n"), log.constData());
}

void tst_DaemonLauncher::daemonAlreadyAnswering()
{
    Setup setup;
    QVERIFY(place(QStringLiteral("daemon"), setup.config.bundledProgram));
    // A daemon started by the test, not by the launcher, already answers on the socket.
    test::DaemonProcess daemon;
    QVERIFY(daemon.start(setup.config.socketPath));
    DaemonLauncher launcher(setup.config);
    int readyCalls = 0;
    QObject::connect(&launcher, &DaemonLauncher::onDaemonReady, [&] { ++readyCalls; });

    std::optional<bool> result;
    launcher.ensureRunning([&](bool ready) { result = ready; });
    // Answered before the call returns: nothing was waited for.
    QCOMPARE(result, std::optional<bool>(true));
    // -1 means the launcher started no process of its own.
    QCOMPARE(launcher.processId(), -1);
    QCOMPARE(readyCalls, 0);
    QCOMPARE(launches(), 0);
}

void tst_DaemonLauncher::concurrentCallsShareOneAttempt()
{
    Setup setup;
    QVERIFY(place(QStringLiteral("daemon"), setup.config.bundledProgram));
    auto launcher = std::make_unique<DaemonLauncher>(setup.config);
    const auto cleanup = qScopeGuard([&] { endDaemon(launcher); });
    int readyCalls = 0;
    QObject::connect(launcher.get(), &DaemonLauncher::onDaemonReady, [&] { ++readyCalls; });

    QList<bool> results;
    // The second call arrives while the first attempt is still waiting, and both callbacks receive
    // its one outcome.
    launcher->ensureRunning([&](bool ready) { results << ready; });
    launcher->ensureRunning([&](bool ready) { results << ready; });
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 10000);
    QCOMPARE(results, (QList<bool>{true, true}));
    // The two calls produce one launch and one ready signal.
    QCOMPARE(launches(), 1);
    QCOMPARE(readyCalls, 1);
}

void tst_DaemonLauncher::noProgramFound()
{
    Setup setup;
    // Neither program path holds anything, so the call fails at once.
    DaemonLauncher launcher(setup.config);
    std::optional<bool> result;
    launcher.ensureRunning([&](bool ready) { result = ready; });
    QCOMPARE(result, std::optional<bool>(false));
    // The critical message checked below is the only one captured.
    QCOMPARE(launcherLog.size(), 1);
    QCOMPARE(launcherLog[0].type, QtCriticalMsg);
    QCOMPARE(launcherLog[0].text,
             QStringLiteral("No wendlarkd binary found (bundled or /usr/local/bin)"));
}

void tst_DaemonLauncher::failedLaunchStillWaitsForSocket()
{
    Setup setup;
    // Executable, but its interpreter does not exist: the exec fails.
    QVERIFY(writeFile(setup.config.bundledProgram, "#!/nonexistent/interpreter\n", 0755));
    // A long ready timeout leaves the test ample time to start a daemon itself before the attempt
    // gives up.
    setup.config.readyTimeout = std::chrono::seconds(20);
    DaemonLauncher launcher(setup.config);
    int readyCalls = 0;
    QObject::connect(&launcher, &DaemonLauncher::onDaemonReady, [&] { ++readyCalls; });

    std::optional<bool> result;
    launcher.ensureRunning([&](bool ready) { result = ready; });
    // The failed exec is reported with the system's text for a missing file, caused by the missing
    // interpreter.
    QCOMPARE(logged(QStringLiteral("Failed to launch daemon: ")),
             QStringList{QStringLiteral("Failed to launch daemon: No such file or directory")});
    QCOMPARE(launcherLog.last().type, QtCriticalMsg);
    QCOMPARE(launcher.processId(), -1);
    // No answer yet: despite the failed launch, the attempt keeps waiting on the socket.
    QVERIFY(!result);

    // A daemon started by someone else during the wait is taken.
    test::DaemonProcess daemon;
    QVERIFY(daemon.start(setup.config.socketPath));
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    QVERIFY(*result);
    // onDaemonReady fires even though this launcher launched nothing.
    QCOMPARE(readyCalls, 1);
}

void tst_DaemonLauncher::daemonThatNeverAnswers()
{
    Setup setup;
    // A program that keeps running but never creates the socket.
    QVERIFY(writeFile(setup.config.bundledProgram, "#!/bin/sh\nexec sleep 30\n", 0755));
    // One second of waiting, so the first call reports false quickly.
    setup.config.readyTimeout = std::chrono::seconds(1);
    auto launcher = std::make_unique<DaemonLauncher>(setup.config);
    const auto cleanup = qScopeGuard([&] { endDaemon(launcher); });
    int readyCalls = 0;
    QObject::connect(launcher.get(), &DaemonLauncher::onDaemonReady, [&] { ++readyCalls; });

    std::optional<bool> first;
    launcher->ensureRunning([&](bool ready) { first = ready; });
    QTRY_VERIFY_WITH_TIMEOUT(first.has_value(), 10000);
    QVERIFY(!*first);
    const pid_t pid = launcher->processId();
    QVERIFY(pid > 0);

    // The child still lives: wait for it again rather than starting another.
    std::optional<bool> second;
    launcher->ensureRunning([&](bool ready) { second = ready; });
    // Unlike the immediate answers in other tests, this call is still waiting when it returns.
    QVERIFY(!second);
    QTRY_VERIFY_WITH_TIMEOUT(second.has_value(), 10000);
    QVERIFY(!*second);
    // Same pid and still one launch: the live child is waited on again rather than replaced.
    QCOMPARE(launcher->processId(), pid);
    QCOMPARE(launches(), 1);
    QCOMPARE(readyCalls, 0);
}

void tst_DaemonLauncher::relaunchesAfterDaemonDies_data()
{
    // Whether the launcher may watch the child through a pid file descriptor.
    QTest::addColumn<bool>("pidFd");
    QTest::newRow("watched through a pidfd") << true;
    QTest::newRow("no pidfd: waited on by a thread") << false;
}

void tst_DaemonLauncher::relaunchesAfterDaemonDies()
{
    QFETCH(bool, pidFd);
    Setup setup;
    QVERIFY(place(QStringLiteral("wrapper"), setup.config.bundledProgram));
    // The daemon's run time is measured on this clock: it runs no time at all unless moved on.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    // Captured by reference, so moving now forward below changes what the launcher reads.
    setup.config.clock = [&now] { return now; };
    if (!pidFd) {
        // Opening a pidfd fails with ENOSYS, as on a kernel without pidfd support, so the launcher
        // has to notice the death another way.
        setup.config.openPidFd = [](pid_t) {
            errno = ENOSYS;
            return -1;
        };
    }
    auto launcher = std::make_unique<DaemonLauncher>(setup.config);
    const auto cleanup = qScopeGuard([&] { endDaemon(launcher); });
    int readyCalls = 0;
    QObject::connect(launcher.get(), &DaemonLauncher::onDaemonReady, [&] { ++readyCalls; });
    std::optional<bool> result;
    launcher->ensureRunning([&](bool ready) { result = ready; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    QVERIFY(*result);

    // Dying at once doubles the wait; a daemon that ran for the stable time starts it afresh.
    const std::chrono::nanoseconds first = setup.config.relaunchDelay;
    // Waits expected after deaths 1, 2 and 3. With a relaunchDelay of d, the first death waits d
    // and the second, still within the stable time, waits 2d. Before the third death the clock
    // moves on by stableRunTime, so the wait falls back to d.
    const std::chrono::nanoseconds waits[] = {first, 2 * first, first};
    QStringList said;
    for (int death = 1; death <= 3; ++death) {
        const pid_t old = launcher->processId();
        QVERIFY(old > 0);
        // Only the third daemon is made to look as if it ran for the stable time.
        if (death == 3)
            now += setup.config.stableRunTime;
        const std::chrono::nanoseconds delay = waits[death - 1];
        QElapsedTimer sinceDeath;
        sinceDeath.start();
        QCOMPARE(::kill(old, SIGKILL), 0);
        // A new, different pid shows that the relaunch has happened.
        QTRY_VERIFY_WITH_TIMEOUT(launcher->processId() > 0 && launcher->processId() != old, 10000);
        // The relaunch must not come sooner than the expected delay after the kill.
        QVERIFY2(std::chrono::nanoseconds(sinceDeath.nsecsElapsed()) >= delay,
                 qPrintable(QString::number(sinceDeath.elapsed())));
        // Each death brings one more ready signal: after death n there are n + 1 in total.
        QTRY_COMPARE_WITH_TIMEOUT(readyCalls, death + 1, 10000);
        // Messages accumulate, so after the second death the expected list holds the first and
        // second messages in order.
        said << daemonTerminated(delay);
        QCOMPARE(logged(QStringLiteral("Daemon terminated")), said);
        QCOMPARE(launches(), death + 1);
        QVERIFY(test::socketAccepts(setup.config.socketPath));

        const QByteArray pidLine = QByteArray(", pid ") + QByteArray::number(launcher->processId());
        // The new daemon's announcement can arrive after the ready signal, so the log is polled
        // until it names the new pid.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(setup.config.logPath).contains(pidLine), 10000);
        const QByteArray log = readFile(setup.config.logPath);
        // Exactly one announcement, so the log was started fresh for this launch.
        QCOMPARE(log.count("started as "), 1);
        // What the dead daemon wrote survives its relaunch.
        const QByteArray kept = readFile(setup.config.logPath + ".1");
        // The kept log holds only the previous daemon's output, and its announcement ends with the
        // old pid.
        QVERIFY2(kept.contains(", pid " + QByteArray::number(old) + "\n"), kept.constData());
        QCOMPARE(kept.count("started as "), 1);
        QCOMPARE(fileMode(setup.config.logPath + ".1"), 0600);
    }
    for (const LogLine &line : std::as_const(launcherLog)) {
        if (line.text.startsWith(QLatin1String("Daemon terminated")))
            QCOMPARE(line.type, QtCriticalMsg);
    }
}

// A daemon that dies before its socket answers is started again while the attempt still waits
// for it, each time a little later, rather than the attempt waiting out its time for nothing.
void tst_DaemonLauncher::daemonDyingAtStartIsStartedAgain()
{
    Setup setup;
    // Exits at once with status 3, before any socket exists.
    QVERIFY(writeFile(setup.config.bundledProgram, "#!/bin/sh\nexit 3\n", 0755));
    // Delays start at 10 ms and double up to 40 ms, so many relaunches fit within the test's time.
    setup.config.relaunchDelay = std::chrono::milliseconds(10);
    setup.config.maxRelaunchDelay = std::chrono::milliseconds(40);
    DaemonLauncher launcher(setup.config);
    std::optional<bool> result;
    launcher.ensureRunning([&](bool ready) { result = ready; });
    QTRY_VERIFY_WITH_TIMEOUT(launches() >= 5, 10000);
    // Each relaunch follows a logged death carrying the script's status, so at least four deaths
    // come before the fifth launch.
    QVERIFY(logged(QStringLiteral("Daemon terminated (exit 3)")).size() >= 4);
    // Its callers are not kept waiting past the attempt's time while it keeps dying.
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    // false, because no launch ever answered.
    QVERIFY(!*result);
}

void tst_DaemonLauncher::logIsNotFollowedThroughLink_data()
{
    QTest::addColumn<QString>("link");
    // Which of the two log paths is replaced by a link to the precious file.
    QTest::newRow("link as the log") << ".log";
    QTest::newRow("link as the kept log") << ".log.1";
}

void tst_DaemonLauncher::logIsNotFollowedThroughLink()
{
    QFETCH(QString, link);

    Setup setup;
    QVERIFY(place(QStringLiteral("wrapper"), setup.config.bundledProgram));
    const QString target = setup.dir.file("precious");
    QVERIFY(writeFile(target, "precious\n"));
    const QString linkPath = link == QLatin1String(".log") ? setup.config.logPath
                                                           : setup.config.logPath + ".1";
    QVERIFY(QFile::link(target, linkPath));
    // Only the kept-log row has a real log, which must then be moved aside over the link.
    if (link != QLatin1String(".log"))
        QVERIFY(writeFile(setup.config.logPath, "previous launch\n"));
    auto launcher = std::make_unique<DaemonLauncher>(setup.config);
    const auto cleanup = qScopeGuard([&] { endDaemon(launcher); });

    std::optional<bool> result;
    launcher->ensureRunning([&](bool ready) { result = ready; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    // The daemon runs all the same.
    QVERIFY(*result);
    // In both rows the file behind the link is left untouched.
    QCOMPARE(readFile(target), QByteArray("precious\n"));
    if (link == QLatin1String(".log")) {
        // Without its log it writes nowhere: never to the outputs of the application (a terminal
        // or a script's pipe), which it would hold open after the application ended. The link
        // stays and nothing is kept.
        for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
            QCOMPARE(descriptorTarget(launcher->processId(), fd), QStringLiteral("/dev/null"));
        QVERIFY(QFileInfo(setup.config.logPath).isSymLink());
        QVERIFY(!QFileInfo::exists(setup.config.logPath + ".1"));
        return;
    }
    // The link in the kept log's place is replaced, not written through.
    QVERIFY(!QFileInfo(linkPath).isSymLink());
    // The kept log now holds the moved previous log, as a file of its own.
    QCOMPARE(readFile(linkPath), QByteArray("previous launch\n"));
}

void tst_DaemonLauncher::unusableSocketLaunchesNothing_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("message");
    // cause chooses how the socket is made unusable. message is part of the one critical line the
    // launcher must log.
    QTest::newRow("own folder is a link") << "link"
                                          << "it is a symbolic link";
    // 104 bytes, one more than the limit quoted in the message.
    QTest::newRow("socket path of 104 bytes") << "long"
                                              << "is longer than 103 bytes";
}

void tst_DaemonLauncher::unusableSocketLaunchesNothing()
{
    QFETCH(QString, cause);
    QFETCH(QString, message);

    Setup setup;
    QVERIFY(place(QStringLiteral("daemon"), setup.config.bundledProgram));
    DaemonLauncher::Config config = setup.config;
    if (cause == QLatin1String("link")) {
        const QByteArray base = QFile::encodeName(setup.dir.path());
        // Creates wendlark-<euid> in the temporary folder as a link back to that folder. With the
        // same folder as base, this row expects the resolved paths to be refused as a symbolic
        // link.
        QVERIFY(QFile::link(setup.dir.path(),
                            setup.dir.file(QStringLiteral("wendlark-%1").arg(::geteuid()))));
        const DaemonPaths paths = DaemonPaths::resolve(QByteArray(), ::geteuid(), base);
        // The config is built from the resolved paths, then given the test's program paths so that
        // only the socket differs.
        config = DaemonLauncher::Config::fromPaths(paths);
        config.bundledProgram = setup.config.bundledProgram;
        config.installedProgram = setup.config.installedProgram;
    } else {
        const QString prefix = setup.dir.path() + QLatin1Char('/');
        // The prefix plus the filler makes exactly 104 characters. For example, a 30-character
        // prefix gets 74 's' characters.
        config.socketPath = prefix + QString(104 - prefix.size(), QLatin1Char('s'));
    }
    // The complaint is logged by the constructor, before any call to ensureRunning.
    DaemonLauncher launcher(config);
    QCOMPARE(launcherLog.size(), 1);
    QCOMPARE(launcherLog[0].type, QtCriticalMsg);
    QVERIFY2(launcherLog[0].text.contains(message), qPrintable(launcherLog[0].text));

    // Every attempt fails at once, without a launch and without saying it again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::optional<bool> result;
        launcher.ensureRunning([&](bool ready) { result = ready; });
        QCOMPARE(result, std::optional<bool>(false));
    }
    QCOMPARE(launcher.processId(), -1);
    // Still one message: the repeated attempts logged nothing new.
    QCOMPARE(launcherLog.size(), 1);
}

void tst_DaemonLauncher::daemonOutlivesApplication()
{
    // Orphans come to this process instead of init, so the test can reap the daemon it ends.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Setup setup;
    QVERIFY(place(QStringLiteral("daemon"), setup.config.bundledProgram));

    QProcess application;
    // The helper program starts the daemon with these paths and exits. Its standard output is
    // expected to carry the daemon's pid.
    application.start(QStringLiteral(LAUNCHER_HELPER_PATH),
                      {setup.config.socketPath, setup.config.bundledProgram, setup.config.logPath});
    QVERIFY(application.waitForStarted(10000));
    const qint64 applicationPid = application.processId();
    // The helper must finish on its own while its daemon keeps running.
    QVERIFY(application.waitForFinished(20000));
    QCOMPARE(application.exitCode(), 0);
    const pid_t pid = application.readAllStandardOutput().trimmed().toInt();
    QVERIFY(pid > 0);
    // No launcher in this process will end this daemon, so the test kills and reaps it here.
    const auto cleanup = qScopeGuard([pid] {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    });

    QVERIFY(test::socketAccepts(setup.config.socketPath));
    test::DaemonConnection connection;
    QVERIFY(connection.connect(setup.config.socketPath));
    // The daemon answers an actual request, not just a connection.
    QVERIFY(connection.list().has_value());
    // A session of its own, and a new parent now that the application is gone.
    QCOMPARE(::getsid(pid), pid);
    // Its session differs from this test's, so it is detached from the session the application ran
    // in.
    QVERIFY(::getsid(pid) != ::getsid(0));
    const qint64 parent = parentOf(pid);
    QVERIFY(parent != applicationPid);
    // The new parent is this process, the subreaper, and not the application that has exited.
    QCOMPARE(parent, qint64(::getpid()));
}

// Runs without a GUI, but with the event loop that the QTRY macros spin.
QTEST_GUILESS_MAIN(tst_DaemonLauncher)
#include "tst_DaemonLauncher.moc"
