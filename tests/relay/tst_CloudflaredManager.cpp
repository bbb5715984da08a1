/*
 * Tests the tunnel manager in two ways. Its static helpers (program path, arguments, address
 * parsing) are checked through data tables. Its process handling is checked by running
 * FAKE_TUNNEL_TOOL, which is steered by environment variables and records each launch and
 * termination as tab-separated lines in a file. The outcome is read from three places: that record
 * file, the manager's signals gathered by Stream or QSignalSpy, and the log lines of the manager's
 * category, which a message handler keeps with timestamps. init() clears the tool's variables,
 * makes a fresh directory and installs the handler, and cleanup() undoes all three, so no test
 * sees another's state.
 */
#include "relay/CloudflaredManager.h"
#include "TestDirs.h"
#include "TestWaits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <memory>

using namespace wendlark;

// The tunnel manager against a stand-in tool (a shell script) that records its launches and its
// termination in a file and writes tunnel addresses to its error output as the real tool would.
class tst_CloudflaredManager : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void programPath_data();
    void programPath();
    void arguments_data();
    void arguments();
    void addressInLine_data();
    void addressInLine();

    void launchFailureIsReported_data();
    void launchFailureIsReported();
    void addressesArePublishedInOrderFound();
    void exitedToolIsStartedAgain_data();
    void exitedToolIsStartedAgain();
    void secondStartKeepsTheFirstPort();
    void stopEndsTheToolAndTheStream();
    void exitIsNotFollowedByRestart_data();
    void exitIsNotFollowedByRestart();
    void failedRestartLeavesTheManagerIdle();
    void toolEndsWithItsManager_data();
    void toolEndsWithItsManager();
    void toolEndsWhenItsApplicationDies();

private:
    // A fresh temporary directory for each test. Resetting it in cleanup() removes the record file
    // with it.
    std::unique_ptr<test::TempDir> m_dir;
    // The tool learns this path through FAKE_TUNNEL_RECORD.
    QString m_record;
};

namespace {

// A failure bound for waits on local processes, not a timing claim: the shared one, which a
// loaded machine needs.
constexpr int kWaitMs = wendlark::test::waitMs;
// The tool only receives this port among its arguments, and the tests compare the recorded
// arguments against it.
constexpr int kPort = 40123;
// The stand-in tool's settings, which it takes from the environment it inherits.
const char *const kToolVariables[] = {"FAKE_TUNNEL_RECORD",      "FAKE_TUNNEL_OUTPUT",
                                      "FAKE_TUNNEL_EXIT",        "FAKE_TUNNEL_EXIT_LAUNCHES",
                                      "FAKE_TUNNEL_REMOVE_SELF", "FAKE_TUNNEL_IGNORE_TERM"};

// atMs counts milliseconds from init(), so the gap between a termination and the next launch can
// be measured.
struct LogLine {
    QtMsgType type;
    QString text;
    qint64 atMs;
};

QList<LogLine> g_log;
QElapsedTimer g_clock;
QtMessageHandler g_previousHandler = nullptr;

// Lines of the manager's category are kept and not passed on. Everything else goes to the handler
// that init() replaced, so test output is unchanged.
void keepTunnelLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && qstrcmp(context.category, "com.wendlark.Cloudflared") == 0) {
        g_log.append({type, text, g_clock.elapsed()});
        return;
    }
    g_previousHandler(type, context, text);
}

// Matches both the message type and the start of the text, and keeps the order in which lines were
// logged.
QList<LogLine> logged(QtMsgType type, const QString &prefix)
{
    QList<LogLine> found;
    for (const LogLine &line : std::as_const(g_log)) {
        if (line.type == type && line.text.startsWith(prefix))
            found.append(line);
    }
    return found;
}

qsizetype launchesLogged()
{
    // The manager logs this line once per successful launch, so the count equals the number of
    // launches.
    return logged(QtInfoMsg, "Cloudflared started (pid ").size();
}

QString launchAddress(int launch)
{
    return QStringLiteral("https://launch-%1.trycloudflare.com").arg(launch);
}

// What the stand-in tool recorded, one list of tab-separated fields per line.
QList<QStringList> records(const QString &file)
{
    QList<QStringList> lines;
    // SkipEmptyParts drops the empty piece after the final newline.
    for (const QString &line : test::fileText(file).split(u'\n', Qt::SkipEmptyParts))
        lines.append(line.split(u'\t'));
    return lines;
}

QList<QStringList> recordsOf(const QString &file, const QString &kind)
{
    QList<QStringList> found;
    for (const QStringList &fields : records(file)) {
        if (fields.value(0) == kind)
            found.append(fields);
    }
    return found;
}

bool recordsTermination(const QString &file, qint64 pid)
{
    // Only a line with exactly the two fields "terminated" and the pid matches.
    return recordsOf(file, "terminated").contains(QStringList{"terminated", QString::number(pid)});
}

// No process with the pid is left running (a zombie that nobody reaps counts as gone).
bool processGone(qint64 pid)
{
    // Signal 0 only checks whether the process exists. ESRCH means there is none; any other error
    // counts as still present.
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    // A /proc stat line such as "1234 (sh) Z ..." splits so that field 2 is the state, and "Z"
    // marks a zombie.
    const QList<QByteArray> stat = [&] {
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ') : QList<QByteArray>{};
    }();
    return stat.size() > 2 && stat.at(2) == "Z";
}

// Runs the event loop until a timer started now with the restart delay has fired: a restart
// scheduled before this call has been launched by then.
bool passRestartDelay()
{
    bool fired = false;
    // A precise timer does not fire early. Since it starts after any restart was scheduled, it
    // fires no sooner than that restart.
    QTimer::singleShot(CloudflaredManager::initialRestartDelay, Qt::PreciseTimer,
                       [&fired] { fired = true; });
    return QTest::qWaitFor([&fired] { return fired; }, kWaitMs);
}

// What the manager published on its stream of addresses.
struct Stream {
    // The counters only grow. finished counts urlStreamFinished emissions, which should stay at 0
    // or 1.
    explicit Stream(CloudflaredManager &manager)
    {
        QObject::connect(&manager, &CloudflaredManager::urlFound,
                         [this](const QString &url) { urls.append(url); });
        QObject::connect(&manager, &CloudflaredManager::urlStreamFinished, [this] { ++finished; });
    }
    QStringList urls;
    int finished = 0;
};

} // namespace

void tst_CloudflaredManager::init()
{
    // Clears settings left from an earlier test or from the environment, so only what each test
    // sets reaches the tool.
    for (const char *name : kToolVariables)
        qunsetenv(name);
    m_dir = std::make_unique<test::TempDir>();
    QVERIFY(m_dir->isValid());
    m_record = m_dir->file("record");
    qputenv("FAKE_TUNNEL_RECORD", QFile::encodeName(m_record));
    g_log.clear();
    g_clock.start();
    // Installed after the log is cleared. The returned handler is kept for forwarding and for
    // cleanup().
    g_previousHandler = qInstallMessageHandler(keepTunnelLog);
}

void tst_CloudflaredManager::cleanup()
{
    // Restored before the directory goes, so later tests and QTest's own output use the earlier
    // handler.
    qInstallMessageHandler(g_previousHandler);
    for (const char *name : kToolVariables)
        qunsetenv(name);
    m_dir.reset();
}

void tst_CloudflaredManager::programPath_data()
{
    QTest::addColumn<std::optional<QString>>("variable");
    QTest::addColumn<QString>("expected");
    // Unset falls back to the fixed default path, while a variable set to empty gives an empty
    // path instead of the default.
    QTest::newRow("unset") << std::optional<QString>() << "/usr/local/bin/cloudflared";
    QTest::newRow("a path") << std::optional<QString>("/opt/tools/tunnel") << "/opt/tools/tunnel";
    QTest::newRow("empty") << std::optional<QString>(QString()) << QString();
}

void tst_CloudflaredManager::programPath()
{
    QFETCH(std::optional<QString>, variable);
    QFETCH(QString, expected);
    QProcessEnvironment environment;
    environment.insert("HOME", "/home/someone");
    if (variable)
        environment.insert("CLOUDFLARED_PATH", *variable);
    QCOMPARE(CloudflaredManager::programPath(environment), expected);
}

void tst_CloudflaredManager::arguments_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("address");
    QTest::newRow("low") << 1 << "http://localhost:1";
    QTest::newRow("common") << 8080 << "http://localhost:8080";
    QTest::newRow("highest") << 65535 << "http://localhost:65535";
}

void tst_CloudflaredManager::arguments()
{
    QFETCH(int, port);
    QFETCH(QString, address);
    QCOMPARE(CloudflaredManager::arguments(port), (QStringList{"tunnel", "--url", address}));
}

void tst_CloudflaredManager::addressInLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<QString>>("expected");
    const auto none = std::optional<QString>();
    const auto some = [](const char *address) { return std::optional<QString>(address); };

    // By these rows, an address is a lowercase https scheme, one label of letters, digits or
    // hyphens, and the fixed domain. Anything after the domain is dropped, and the first valid one
    // on the line is taken.
    QTest::newRow("alone") << "https://calm-river-42.trycloudflare.com"
                           << some("https://calm-river-42.trycloudflare.com");
    QTest::newRow("between other characters")
        << "2024-05-01 INF |  https://A-b-9.trycloudflare.com/path?x=1  |"
        << some("https://A-b-9.trycloudflare.com");
    QTest::newRow("two on a line: the first")
        << "https://one.trycloudflare.com https://two.trycloudflare.com"
        << some("https://one.trycloudflare.com");
    QTest::newRow("scheme in capitals") << "HTTPS://calm.trycloudflare.com" << none;
    QTest::newRow("capitals skipped, later one found")
        << "HTTPS://calm.trycloudflare.com then https://later.trycloudflare.com"
        << some("https://later.trycloudflare.com");
    QTest::newRow("plain http") << "http://calm.trycloudflare.com" << none;
    QTest::newRow("another host") << "https://calm.example.com" << none;
    QTest::newRow("dots are dots") << "https://calmXtrycloudflareXcom" << none;
    QTest::newRow("empty name") << "https://.trycloudflare.com" << none;
    QTest::newRow("underscore in name") << "https://calm_river.trycloudflare.com" << none;
    QTest::newRow("deeper name") << "https://a.b.trycloudflare.com" << none;
    QTest::newRow("empty line") << "" << none;
}

void tst_CloudflaredManager::addressInLine()
{
    QFETCH(QString, line);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(CloudflaredManager::tunnelAddressIn(line), expected);
}

void tst_CloudflaredManager::launchFailureIsReported_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("missing"); // nothing at all under that name
    // missing is true only when nothing exists at the path, and an empty path counts as missing. A
    // non-executable file or a folder counts as present.
    QTest::newRow("missing") << "absent/cloudflared" << true;
    QTest::newRow("empty path") << "" << true;
    QTest::newRow("not executable") << "plain-file" << false;
    QTest::newRow("a folder") << "." << false;
}

void tst_CloudflaredManager::launchFailureIsReported()
{
    QFETCH(QString, program);
    QFETCH(bool, missing);
    // Rewritten for every row. QFile creates it without execute permission, which the "not
    // executable" row relies on.
    QFile plain(m_dir->file("plain-file"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\nexit 0\n");
    plain.close();
    const QString path = program.isEmpty() ? QString() : m_dir->file(program);

    CloudflaredManager manager(path);
    QList<TunnelFailure> reported;
    connect(&manager, &CloudflaredManager::launchFailed,
            [&reported](const TunnelFailure &failure) { reported.append(failure); });
    QString error;
    // start() fails at once and fills error. launchFailed carries the same text.
    QVERIFY(!manager.start(kPort, &error));
    QVERIFY2(!error.isEmpty(), "the failure has a description");
    // Reported as the settings tell it: which path, and whether anything is there.
    QCOMPARE(reported, (QList<TunnelFailure>{{path, missing, error}}));
    QVERIFY(!manager.isRunning());
    QCOMPARE(manager.processId(), 0);
    QCOMPARE(launchesLogged(), 0);
    // No process ran, so the tool recorded nothing.
    QVERIFY(records(m_record).isEmpty());
}

void tst_CloudflaredManager::addressesArePublishedInOrderFound()
{
    // "~" splits the output into separate writes, so an address can arrive in two pieces.
    qputenv("FAKE_TUNNEL_OUTPUT", "INF starting\n"
                                  "~INF |  https://first.trycloudflare.com  |\n"
                                  "https://first.trycloudflare.com\n"
                                  "INF \xff\xfe not text https://par~tly-written.trycloudflare.com and "
                                  "https://second.trycloudflare.com\n"
                                  "HTTPS://CAPITALS.trycloudflare.com\n"
                                  "https://calm.example.com\n"
                                  "~https://marker.trycloudflare.com\n");
    CloudflaredManager manager(FAKE_TUNNEL_TOOL);
    Stream stream(manager);
    QVERIFY(manager.start(kPort));

    // The marker is the last line, so once it is seen every earlier line has been handled.
    QVERIFY(QTest::qWaitFor([&] { return stream.urls.contains("https://marker.trycloudflare.com"); },
                            kWaitMs));
    // Traced from the output: "first" appears twice because duplicates are kept, and "par~tly" is
    // joined across two writes despite the bad bytes. "second" follows an earlier match on its
    // line, and the capitals and other-host lines match nothing.
    const QStringList expected{"https://first.trycloudflare.com", "https://first.trycloudflare.com",
                               "https://partly-written.trycloudflare.com",
                               "https://marker.trycloudflare.com"};
    QCOMPARE(stream.urls, expected);
    QStringList urlLogs;
    for (const LogLine &line : logged(QtInfoMsg, "Tunnel URL: "))
        urlLogs.append(line.text.mid(QStringLiteral("Tunnel URL: ").size()));
    QCOMPARE(urlLogs, expected);

    const QList<QStringList> launches = recordsOf(m_record, "start");
    QCOMPARE(launches.size(), 1);
    // Each start record holds the kind, then the pid, then the arguments.
    QCOMPARE(launches.first().mid(2), CloudflaredManager::arguments(kPort));
    QCOMPARE(launches.first().at(1), QString::number(manager.processId()));
    // The stream stays open while the tool runs.
    QCOMPARE(stream.finished, 0);
    manager.stop();
}

void tst_CloudflaredManager::exitedToolIsStartedAgain_data()
{
    QTest::addColumn<bool>("killed");
    QTest::addColumn<QStringList>("terminations");
    // Each launch that succeeds sets the delay back, so a tool that keeps exiting waits 1 s each
    // time.
    QTest::newRow("exits with status 1, twice")
        << false
        << QStringList{"Cloudflared terminated (exit 1) — restarting in 1s",
                       "Cloudflared terminated (exit 1) — restarting in 1s"};
    // A kill by SIGKILL is logged as exit 9, with the same restart delay.
    QTest::newRow("killed") << true << QStringList{"Cloudflared terminated (exit 9) — restarting in 1s"};
}

void tst_CloudflaredManager::exitedToolIsStartedAgain()
{
    QFETCH(bool, killed);
    QFETCH(QStringList, terminations);
    if (!killed) {
        // Makes the first N launches exit with status 1. With two terminations the tool exits
        // twice and the third launch stays up.
        qputenv("FAKE_TUNNEL_EXIT", "1");
        qputenv("FAKE_TUNNEL_EXIT_LAUNCHES", QByteArray::number(terminations.size()));
    }
    CloudflaredManager manager(FAKE_TUNNEL_TOOL);
    Stream stream(manager);
    QVERIFY(manager.start(kPort));
    if (killed) {
        // The kill waits for the first address, so it hits a tool that is already running.
        QVERIFY(QTest::qWaitFor([&] { return !stream.urls.isEmpty(); }, kWaitMs));
        QCOMPARE(::kill(pid_t(manager.processId()), SIGKILL), 0);
    }

    const int launches = int(terminations.size()) + 1;
    // The bound allows one restart delay per launch plus the shared margin. With a 1000 ms delay
    // and 3 launches that is 3000 ms plus kWaitMs.
    const int restartsMs = int(CloudflaredManager::initialRestartDelay.count()) * launches;
    QVERIFY(QTest::qWaitFor([&] { return stream.urls.size() == launches; }, restartsMs + kWaitMs));
    QStringList expectedUrls;
    for (int launch = 1; launch <= launches; ++launch)
        expectedUrls.append(launchAddress(launch));
    QCOMPARE(stream.urls, expectedUrls);

    const QList<LogLine> ended = logged(QtCriticalMsg, "Cloudflared terminated");
    QStringList endedTexts;
    for (const LogLine &line : ended)
        endedTexts.append(line.text);
    QCOMPARE(endedTexts, terminations);
    const QList<LogLine> started = logged(QtInfoMsg, "Cloudflared started (pid ");
    QCOMPARE(started.size(), launches);
    for (qsizetype i = 0; i < ended.size(); ++i) {
        // Termination i is paired with launch i + 1. The 9/10 allows for timer slack, so a 1000 ms
        // delay must measure at least 900 ms.
        const qint64 waitedMs = started.at(i + 1).atMs - ended.at(i).atMs;
        QVERIFY2(waitedMs >= CloudflaredManager::initialRestartDelay.count() * 9 / 10,
                 qPrintable(QStringLiteral("restarted after %1 ms").arg(waitedMs)));
    }
    for (const QStringList &launch : recordsOf(m_record, "start"))
        QCOMPARE(launch.mid(2), CloudflaredManager::arguments(kPort));
    QCOMPARE(stream.finished, 0);
    manager.stop();
}

void tst_CloudflaredManager::secondStartKeepsTheFirstPort()
{
    CloudflaredManager manager(FAKE_TUNNEL_TOOL);
    QVERIFY(manager.start(kPort));
    const qint64 pid = manager.processId();
    // The second start succeeds but only logs that the tool is running. The pid and the first port
    // stay.
    QVERIFY(manager.start(kPort + 1));
    QCOMPARE(logged(QtInfoMsg, "Cloudflared already running").size(), 1);
    QCOMPARE(manager.processId(), pid);
    QCOMPARE(launchesLogged(), 1);
    // The tool writes its record on its own schedule, so the test waits for it before counting.
    QVERIFY(QTest::qWaitFor([&] { return !recordsOf(m_record, "start").isEmpty(); }, kWaitMs));
    QCOMPARE(recordsOf(m_record, "start").size(), 1);
    QCOMPARE(recordsOf(m_record, "start").first().mid(2), CloudflaredManager::arguments(kPort));
    manager.stop();
}

void tst_CloudflaredManager::stopEndsTheToolAndTheStream()
{
    CloudflaredManager manager(FAKE_TUNNEL_TOOL);
    Stream stream(manager);
    QVERIFY(manager.start(kPort));
    QVERIFY(QTest::qWaitFor([&] { return !stream.urls.isEmpty(); }, kWaitMs));
    const qint64 pid = manager.processId();

    QSignalSpy ended(&manager, &CloudflaredManager::toolEnded);
    // stop() changes the state and ends the stream before it returns. toolEnded comes later from
    // the event loop.
    manager.stop();
    QVERIFY(!manager.isRunning());
    QCOMPARE(stream.finished, 1);
    QCOMPARE(logged(QtInfoMsg, "Cloudflared stopped").size(), 1);
    QVERIFY(ended.wait(kWaitMs));
    QVERIFY2(recordsTermination(m_record, pid), "the tool was asked to terminate");
    QVERIFY(processGone(pid));

    // Once the restart delay has passed, an immediate start and stop add no launch, record,
    // termination log, toolEnded or second stream end.
    QVERIFY(passRestartDelay());
    QVERIFY(manager.start(kPort));
    manager.stop();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(launchesLogged(), 1);
    QVERIFY(logged(QtCriticalMsg, "Cloudflared terminated").isEmpty());
    QVERIFY(!manager.isRunning());
    QCOMPARE(stream.finished, 1);
    QCOMPARE(stream.urls, QStringList{launchAddress(1)});
    QCOMPARE(recordsOf(m_record, "start").size(), 1);
}

void tst_CloudflaredManager::exitIsNotFollowedByRestart_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("stopWhileWaiting");
    QTest::newRow("stopped while waiting to restart") << kPort << true;
    // The "port 0" row expects the exited tool to be left alone: no critical log and no restart.
    QTest::newRow("port 0") << 0 << false;
}

void tst_CloudflaredManager::exitIsNotFollowedByRestart()
{
    QFETCH(int, port);
    QFETCH(bool, stopWhileWaiting);
    qputenv("FAKE_TUNNEL_EXIT", "1");
    // The last line has no newline: it still counts when the output ends with the tool.
    qputenv("FAKE_TUNNEL_OUTPUT", "INF going\nINF at https://last.trycloudflare.com");
    CloudflaredManager manager(FAKE_TUNNEL_TOOL);
    Stream stream(manager);
    QVERIFY(manager.start(port));

    // The tool ends by itself, and the address on its unterminated last line is still published.
    QVERIFY(QTest::qWaitFor([&] { return !manager.isRunning(); }, kWaitMs));
    QCOMPARE(stream.urls, QStringList{"https://last.trycloudflare.com"});
    if (stopWhileWaiting) {
        QCOMPARE(logged(QtCriticalMsg, "Cloudflared terminated (exit 1)").size(), 1);
        manager.stop();
    } else {
        QVERIFY(logged(QtCriticalMsg, "Cloudflared terminated").isEmpty());
    }
    // In both rows a whole restart delay passes without a second launch.
    QVERIFY(passRestartDelay());
    QVERIFY(!manager.isRunning());
    QCOMPARE(launchesLogged(), 1);
    QCOMPARE(recordsOf(m_record, "start").size(), 1);
}

void tst_CloudflaredManager::failedRestartLeavesTheManagerIdle()
{
    const QString tool = m_dir->file("tool.sh");
    // A private copy, because FAKE_TUNNEL_REMOVE_SELF makes the tool delete its own file, which
    // leaves nothing for the restart to run.
    QVERIFY(QFile::copy(FAKE_TUNNEL_TOOL, tool));
    qputenv("FAKE_TUNNEL_EXIT", "1");
    qputenv("FAKE_TUNNEL_REMOVE_SELF", "1");
    CloudflaredManager manager(tool);
    Stream stream(manager);
    QList<TunnelFailure> reported;
    connect(&manager, &CloudflaredManager::launchFailed,
            [&reported](const TunnelFailure &failure) { reported.append(failure); });
    QVERIFY(manager.start(kPort));

    const int restartMs = int(CloudflaredManager::initialRestartDelay.count());
    QVERIFY(
        QTest::qWaitFor([] { return !logged(QtCriticalMsg, "Cloudflared restart failed: ").isEmpty(); },
                        restartMs + kWaitMs));
    const QString failure = logged(QtCriticalMsg, "Cloudflared restart failed: ").first().text;
    // The message must carry a reason after the prefix.
    QVERIFY2(failure.size() > QStringLiteral("Cloudflared restart failed: ").size(),
             qPrintable(failure));
    QVERIFY(!manager.isRunning());
    QCOMPARE(launchesLogged(), 1);
    QCOMPARE(stream.urls, QStringList{launchAddress(1)});
    QCOMPARE(stream.finished, 0);
    // The tool is gone from where it was: told once, as missing.
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.first().program, tool);
    // launchFailed fires once, for the restart, with the tool's path and marked missing.
    QVERIFY(reported.first().missing);
}

void tst_CloudflaredManager::toolEndsWithItsManager_data()
{
    QTest::addColumn<bool>("ignoresTermination");
    QTest::addColumn<bool>("stopFirst");
    QTest::addColumn<bool>("destroyWhileEnding");
    // The rows cover destroying without stop(), stop() against a tool that ignores it, and stop()
    // followed at once by destroying the manager.
    QTest::newRow("owner forgot stop") << false << false << true;
    QTest::newRow("tool ignores the request") << true << true << false;
    QTest::newRow("tool ignores the request, owner quits") << true << true << true;
}

// stop() never waits for the tool: one that ignores the request still runs when stop() returns,
// and is killed by the event loop after the manager's patience. The manager's own end (the
// application quitting) waits for it briefly instead, so none outlives its manager.
void tst_CloudflaredManager::toolEndsWithItsManager()
{
    QFETCH(bool, ignoresTermination);
    QFETCH(bool, stopFirst);
    QFETCH(bool, destroyWhileEnding);
    if (ignoresTermination)
        qputenv("FAKE_TUNNEL_IGNORE_TERM", "1");
    auto manager = std::make_unique<CloudflaredManager>(FAKE_TUNNEL_TOOL);
    QSignalSpy ended(manager.get(), &CloudflaredManager::toolEnded);
    QVERIFY(manager->start(kPort));
    const qint64 pid = manager->processId();
    // Waits until the tool has recorded its start before asking it to end.
    QVERIFY(QTest::qWaitFor([&] { return !recordsOf(m_record, "start").isEmpty(); }, kWaitMs));

    QElapsedTimer ending;
    ending.start();
    if (stopFirst) {
        manager->stop();
        // The tool still exists when stop() returns, and toolEnded has not fired yet.
        QVERIFY2(!processGone(pid), "stop() waited for the tool to end");
        QVERIFY(ended.isEmpty());
    }
    if (destroyWhileEnding)
        manager.reset();
    else
        QVERIFY(ended.wait(CloudflaredManager::stopWait.count() + kWaitMs));
    QVERIFY(processGone(pid));
    // A tool that ignores the request never records its termination, so it ended by being killed.
    QCOMPARE(recordsTermination(m_record, pid), !ignoresTermination);
    if (ignoresTermination)
        QVERIFY(ending.elapsed() >= CloudflaredManager::stopWait.count());
}

void tst_CloudflaredManager::toolEndsWhenItsApplicationDies()
{
    QProcess owner;
    // TUNNEL_OWNER is a helper program that runs a manager on the tool and prints the tool's pid
    // as its first line.
    owner.start(TUNNEL_OWNER, {FAKE_TUNNEL_TOOL, QString::number(kPort)});
    QVERIFY(owner.waitForStarted(kWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return owner.canReadLine(); }, kWaitMs));
    const qint64 pid = owner.readLine().trimmed().toLongLong();
    QVERIFY(pid > 0);
    QVERIFY(QTest::qWaitFor([&] { return !recordsOf(m_record, "start").isEmpty(); }, kWaitMs));

    // A line on its input makes the owner end. The test expects a crash exit, and the tool must
    // still be terminated and gone.
    owner.write("\n");
    QVERIFY(owner.waitForFinished(kWaitMs));
    QCOMPARE(owner.exitStatus(), QProcess::CrashExit);
    QVERIFY(QTest::qWaitFor([&] { return recordsTermination(m_record, pid); }, kWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return processGone(pid); }, kWaitMs));
}

QTEST_GUILESS_MAIN(tst_CloudflaredManager)
#include "tst_CloudflaredManager.moc"
