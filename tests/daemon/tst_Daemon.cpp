#include "DaemonProcess.h"
#include "Processes.h"
#include "ResidentMemory.h"
#include "TestDirs.h"
#include "Transcript.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// A socket file that nothing listens on any more, as a crashed daemon leaves it.
bool makeStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray p = path.toLocal8Bit();
    std::memcpy(address.sun_path, p.constData(), size_t(p.size()) + 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class tst_Daemon : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shellGetsExactlyItsEnvironment();
    void resizeReachesTheTerminal_data();
    void resizeReachesTheTerminal();
    void sameSizeResizeSignalsTheProgram();
    void largeInputArrivesWholeAndInOrder();
    void endIsReportedOnceAfterAllOutput_data();
    void endIsReportedOnceAfterAllOutput();
    void listOrderAndTitles();
    void closeEndsSessionSilently_data();
    void closeEndsSessionSilently();
    void sessionsOutliveConnections();
    void createAttachesOrReplaces();
    void restartIsNotEndedByItsPredecessor();
    void socketIsPrivateAndSingle();
    void malformedRequestsAreSkipped_data();
    void malformedRequestsAreSkipped();
    void oversizedLineDropsOnlyThatConnection();
    void slowReaderLosesNothingAndBoundsMemory();
    void endWaitsForOutputHeldBack();
    void listGoesAheadOfQueuedOutput();

private:
    QMap<QString, QString> env() const;
    // A session created on `connection`, its shell ready for input.
    bool create(DaemonConnection &connection, const QString &id);
    // Waits until the daemon has stopped reading the terminal of the shell `sid` that floods it,
    // as it does once the connection that receives it is past its high mark and nobody reads.
    bool floodHeldBack(pid_t sid);

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<DaemonProcess> m_daemon;
    QString m_socket;
};

void tst_Daemon::initTestCase()
{
    // The daemon's own environment must never reach a session.
    qputenv("WL_DAEMON_ONLY", "leaked");
}

void tst_Daemon::init()
{
    m_dir = std::make_unique<TempDir>();
    QVERIFY(m_dir->isValid());
    m_socket = m_dir->file(QStringLiteral("d.sock"));
    m_daemon = std::make_unique<DaemonProcess>();
    QVERIFY(m_daemon->start(m_socket, m_dir->file(QStringLiteral("d.log"))));
}

void tst_Daemon::cleanup()
{
    if (QTest::currentTestFailed() && m_dir) {
        QFile log(m_dir->file(QStringLiteral("d.log")));
        if (log.open(QIODevice::ReadOnly))
            qWarning("daemon log:\n%s", log.readAll().constData());
    }
    m_daemon.reset(); // SIGKILL by pid; its shells are hung up as the masters close
    m_dir.reset();
}

QMap<QString, QString> tst_Daemon::env() const
{
    return {{QStringLiteral("SHELL"), QStringLiteral("/bin/sh")},
            {QStringLiteral("HOME"), m_dir->path()},
            {QStringLiteral("PATH"), qEnvironmentVariable("PATH")},
            {QStringLiteral("TERM"), QStringLiteral("xterm-256color")}};
}

bool tst_Daemon::create(DaemonConnection &connection, const QString &id)
{
    if (connection.fd() < 0 && !connection.connect(m_socket))
        return false;
    return connection.send(ClientMessage::createSession(id, env())) && shellPid(connection, id) > 0;
}

void tst_Daemon::shellGetsExactlyItsEnvironment()
{
    DaemonConnection c;
    QVERIFY(c.connect(m_socket));
    QVERIFY(create(c, QStringLiteral("first"))); // its pty must not leak into the second shell
    QMap<QString, QString> e = env();
    e.insert(QStringLiteral("KEY=WITH_EQUALS"), QStringLiteral("x"));
    e.insert(QStringLiteral("NULVAL"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    e.insert(QStringLiteral("PLAIN"), QStringLiteral("kept value"));
    QVERIFY(c.send(ClientMessage::createSession(QStringLiteral("s"), e)));

    const QString seen = capture(
        c, QStringLiteral("s"),
        "echo \"v:$0:$(pwd):${WL_DAEMON_ONLY-unset}:${NULVAL-unset}:$PLAIN:$TERM:$((6*7))\"",
        QStringLiteral("(v:[^\\r\\n]*:42)"));
    QCOMPARE(seen,
             QStringLiteral("v:sh:%1:unset:unset:kept value:xterm-256color:42").arg(m_dir->path()));

    // Own session with the pty as controlling terminal; signals reset; only the pty open.
    const pid_t pid = shellPid(c, QStringLiteral("s"));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QVERIFY(stat.open(QIODevice::ReadOnly));
    const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
    QCOMPARE(fields.value(3).toInt(), pid); // session id
    QVERIFY(fields.value(4).toInt() != 0); // controlling terminal
    QCOMPARE(capture(c, QStringLiteral("s"),
                     "grep -E '^Sig(Blk|Ign)' /proc/self/status | tr -d '\\t\\n'; echo :$((6*7))",
                     QStringLiteral("(SigBlk:\\w+SigIgn:\\w+):42")),
             QStringLiteral("SigBlk:0000000000000000SigIgn:0000000000000000"));
    QCOMPARE(capture(c, QStringLiteral("s"), "echo fds:$(ls /proc/self/fd | tr '\\n' ' '):$((6*7))",
                     QStringLiteral("fds:([^:]*):42")),
             QStringLiteral("0 1 2 3 "));
}

void tst_Daemon::resizeReachesTheTerminal_data()
{
    QTest::addColumn<qint64>("cols");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<QString>("size");
    QTest::newRow("new size") << qint64(100) << qint64(33) << QStringLiteral("33 100");
    QTest::newRow("zero columns ignored") << qint64(0) << qint64(40) << QStringLiteral("24 80");
    QTest::newRow("negative ignored") << qint64(-5) << qint64(-5) << QStringLiteral("24 80");
    QTest::newRow("absurd clamped") << qint64(100000) << qint64(70000) << QStringLiteral("4096 4096");
}

void tst_Daemon::resizeReachesTheTerminal()
{
    QFETCH(qint64, cols);
    QFETCH(qint64, rows);
    QFETCH(QString, size);
    DaemonConnection c;
    QVERIFY(create(c, QStringLiteral("s")));
    QVERIFY(c.send(ClientMessage::resize(QStringLiteral("s"), cols, rows)));
    QCOMPARE(capture(c, QStringLiteral("s"), "echo sz:$(stty size):$((6*7))",
                     QStringLiteral("sz:(\\d+ \\d+):42")),
             size);
}

void tst_Daemon::sameSizeResizeSignalsTheProgram()
{
    DaemonConnection c;
    QVERIFY(create(c, QStringLiteral("s")));
    QVERIFY(c.send(ClientMessage::resize(QStringLiteral("s"), 90, 30)));
    QVERIFY(!capture(c, QStringLiteral("s"),
                     "sh -c 'trap \"echo got\\$((40+2))winch\" WINCH; echo ready$((6*7)); "
                     "while :; do sleep 0.05; done'",
                     QStringLiteral("(ready)42"))
                 .isEmpty());
    // The kernel signals only a change; the app re-sends the same size to make a program redraw.
    QVERIFY(c.send(ClientMessage::resize(QStringLiteral("s"), 90, 30)));
    QVERIFY(!c.waitForOutput(QStringLiteral("s"), "got42winch", kWait).isEmpty());
}

void tst_Daemon::largeInputArrivesWholeAndInOrder()
{
    DaemonConnection c;
    QVERIFY(create(c, QStringLiteral("s")));
    QByteArray sent;
    for (int i = 0; sent.size() < 2'000'000; ++i)
        sent.append(QByteArray::number(i * 7919) + (i % 13 ? ' ' : '\n'));
    // Far more than the pty takes at once: the rest waits in the daemon while head reads.
    // The payload goes once the terminal is raw, as the shell says after switching it.
    QVERIFY(!capture(c, QStringLiteral("s"),
                     "stty raw -echo -iexten; echo raw$((6*7)); head -c "
                         + QByteArray::number(sent.size()) + " > in.bin; stty sane; echo got$((6*7))",
                     QStringLiteral("(raw)42"))
                 .isEmpty());
    for (qsizetype at = 0; at < sent.size(); at += 100'000)
        QVERIFY(type(c, QStringLiteral("s"), sent.mid(at, 100'000)));
    QVERIFY(!c.waitForOutput(QStringLiteral("s"), "got42", 30000).isEmpty());
    QFile received(m_dir->file(QStringLiteral("in.bin")));
    QVERIFY(received.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll(), sent);
}

void tst_Daemon::endIsReportedOnceAfterAllOutput_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<qint64>("exitCode");
    QTest::newRow("exit status") << QByteArray("echo bye$((6*7)); exit 3") << qint64(3);
    QTest::newRow("killed by a signal") << QByteArray("echo bye$((6*7)); kill -9 $$") << qint64(128 + 9);
    // A background job keeps the terminal open after the shell has gone.
    QTest::newRow("terminal held open") << QByteArray("sleep 1 & echo bye$((6*7)); exit 4") << qint64(4);
}

void tst_Daemon::endIsReportedOnceAfterAllOutput()
{
    QFETCH(QByteArray, command);
    QFETCH(qint64, exitCode);
    DaemonConnection c;
    QVERIFY(create(c, QStringLiteral("s")));
    QVERIFY(type(c, QStringLiteral("s"), command + '\n'));

    Transcript t;
    QVERIFY(watch(c, QStringLiteral("s"), t, kWait, ended));
    QVERIFY(t.output.contains("bye42"));
    QVERIFY(watch(c, QStringLiteral("s"), t, 500)); // nothing more may follow
    QCOMPARE(t.closes.size(), 1);
    QCOMPARE(t.closes.first(), std::optional<qint64>(exitCode));
    QVERIFY(!t.outputAfterClose);

    const auto list = c.list();
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    QCOMPARE(list->first().alive, false);
}

void tst_Daemon::listOrderAndTitles()
{
    DaemonConnection c;
    for (const char *id : {"a", "b", "c"})
        QVERIFY(create(c, QString::fromLatin1(id)));
    QVERIFY(type(c, QStringLiteral("b"), "printf '\\033]0;my%s\\007' title\n"));
    QVERIFY(!c.waitForOutput(QStringLiteral("b"), "\x1b]0;mytitle\x07", kWait).isEmpty());
    // A title written by two printf calls, ended by ST, in a session that is then left alone.
    QVERIFY(type(c, QStringLiteral("c"), "printf '\\033]2;half'; printf '%s\\033\\\\' way\n"));
    QVERIFY(!c.waitForOutput(QStringLiteral("c"), "way\x1b\\", kWait).isEmpty());
    QVERIFY(type(c, QStringLiteral("a"), "exit 0\n"));
    Transcript a;
    QVERIFY(watch(c, QStringLiteral("a"), a, kWait, ended));

    const auto list = c.list();
    QVERIFY(list);
    QStringList order;
    for (const DaemonSessionInfo &info : *list) {
        order << QStringLiteral("%1:%2:%3").arg(info.id, info.title, info.alive ? "alive" : "ended");
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(info.created)
                    .hasMatch());
    }
    QCOMPARE(order, QStringList({"b:mytitle:alive", "c:halfway:alive", "a:sh:ended"}));
}

void tst_Daemon::closeEndsSessionSilently_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::newRow("shell") << QByteArray();
    // Only SIGKILL after the grace period ends this one.
    QTest::newRow("ignores hangups")
        << QByteArray("exec sh -c 'trap \"\" HUP; echo deaf$((6*7)); while :; do sleep 0.1; done'");
}

void tst_Daemon::closeEndsSessionSilently()
{
    QFETCH(QByteArray, program);
    DaemonConnection user;
    DaemonConnection observer; // names nothing, so it would see every session's output and end
    QVERIFY(create(user, QStringLiteral("keep")));
    QVERIFY(create(user, QStringLiteral("gone")));
    QVERIFY(observer.connect(m_socket));
    const pid_t pid = shellPid(user, QStringLiteral("gone"));
    if (!program.isEmpty()) {
        QVERIFY(type(user, QStringLiteral("gone"), program + '\n'));
        QVERIFY(!user.waitForOutput(QStringLiteral("gone"), "deaf42", kWait).isEmpty());
    }
    QVERIFY(user.send(ClientMessage::close(QStringLiteral("gone"))));
    const auto list = user.list();
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    QCOMPARE(list->first().id, QStringLiteral("keep"));

    QVERIFY(processGone(pid, kWait));
    Transcript seenByUser, seenByObserver;
    watch(user, QStringLiteral("gone"), seenByUser, 300);
    watch(observer, QStringLiteral("gone"), seenByObserver, 300);
    QVERIFY(seenByUser.closes.isEmpty());
    QVERIFY(seenByObserver.closes.isEmpty());
    QVERIFY(!observer.endOfStream());
}

void tst_Daemon::sessionsOutliveConnections()
{
    {
        DaemonConnection creator;
        QVERIFY(create(creator, QStringLiteral("s")));
        QVERIFY(type(creator, QStringLiteral("s"), "while :; do echo tick$((6*7)); sleep 0.1; done\n"));
        QVERIFY(!creator.waitForOutput(QStringLiteral("s"), "tick42", kWait).isEmpty());
    }
    // Attaching a known id to a fresh connection sends nothing at all.
    DaemonConnection fresh;
    QVERIFY(fresh.connect(m_socket));
    Transcript t;
    QVERIFY(watch(fresh, QStringLiteral("s"), t, kWait,
                  [](const Transcript &s) { return s.output.count("tick42") >= 3; }));

    // Once a connection names another session, this one's output no longer reaches it.
    DaemonConnection other;
    QVERIFY(create(other, QStringLiteral("o")));
    Transcript settle, quiet;
    watch(other, QStringLiteral("s"), settle, 300); // lines queued before it named "o"
    watch(other, QStringLiteral("s"), quiet, 700);
    QVERIFY(quiet.output.isEmpty());

    const auto list = fresh.list();
    QVERIFY(list);
    QCOMPARE(list->size(), 2);
    QVERIFY(list->at(0).alive && list->at(1).alive);
}

void tst_Daemon::createAttachesOrReplaces()
{
    DaemonConnection first, second;
    QVERIFY(create(first, QStringLiteral("s")));
    const pid_t original = shellPid(first, QStringLiteral("s"));

    // An alive id attaches: the second connection talks to the same shell.
    QVERIFY(create(second, QStringLiteral("s")));
    QCOMPARE(shellPid(second, QStringLiteral("s")), original);
    const auto attached = second.list();
    QVERIFY(attached);
    QCOMPARE(attached->size(), 1);

    QVERIFY(type(second, QStringLiteral("s"), "exit 7\n"));
    Transcript first7;
    QVERIFY(watch(second, QStringLiteral("s"), first7, kWait, ended));
    QCOMPARE(first7.closes.first(), std::optional<qint64>(7));

    // An ended id is replaced by a new shell under the same id.
    QVERIFY(create(second, QStringLiteral("s")));
    const pid_t replacement = shellPid(second, QStringLiteral("s"));
    QVERIFY(replacement != original);
    const auto list = second.list();
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    QVERIFY(list->first().alive);
}

void tst_Daemon::restartIsNotEndedByItsPredecessor()
{
    DaemonConnection old;
    QVERIFY(create(old, QStringLiteral("s")));
    // The old shell outlives the close by the kill grace, so its end comes while the new one runs.
    QVERIFY(type(old, QStringLiteral("s"),
                 "exec sh -c 'trap \"\" HUP; while :; do echo deaf$((6*7)); sleep 0.1; done'\n"));
    QVERIFY(!old.waitForOutput(QStringLiteral("s"), "deaf42", kWait).isEmpty());
    QVERIFY(old.send(ClientMessage::close(QStringLiteral("s"))));
    old.close();

    DaemonConnection renewed;
    QVERIFY(renewed.connect(m_socket));
    QVERIFY(renewed.send(ClientMessage::createSession(QStringLiteral("s"), env())));
    Transcript t;
    QVERIFY(watch(renewed, QStringLiteral("s"), t, 2500));
    QVERIFY(t.closes.isEmpty());
    QVERIFY(!t.output.contains("deaf42"));
    QVERIFY(shellPid(renewed, QStringLiteral("s")) > 0);
    const auto list = renewed.list();
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    QVERIFY(list->first().alive);
}

void tst_Daemon::socketIsPrivateAndSingle()
{
    struct stat info {};
    QCOMPARE(::stat(m_socket.toLocal8Bit().constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_mode & 07777, mode_t(0600));

    // A second daemon on the same path refuses to start; the first goes on serving.
    DaemonProcess second;
    second.start(m_socket);
    const int status = second.waitForExit(kWait);
    QVERIFY(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) != 0);
    DaemonConnection c;
    QVERIFY(create(c, QStringLiteral("s")));
    const pid_t shell = shellPid(c, QStringLiteral("s"));

    // SIGTERM: the daemon goes, takes its socket file with it and hangs its shells up.
    m_daemon->stop(SIGTERM);
    QVERIFY(!QFile::exists(m_socket));
    QVERIFY(processGone(shell, kWait));

    // A socket file left behind by a daemon that died is replaced.
    QVERIFY(makeStaleSocket(m_socket));
    QVERIFY(!socketAccepts(m_socket));
    QVERIFY(m_daemon->start(m_socket));
    DaemonConnection after;
    QVERIFY(create(after, QStringLiteral("s")));

    QCOMPARE(QProcess::execute(DaemonProcess::binaryPath(), {QStringLiteral("-bogus")}), 2);

    // A peer of another user is closed at once, even where the file's mode would let it in.
    if (::geteuid() != 0)
        return;
    QCOMPARE(::chmod(m_dir->path().toLocal8Bit().constData(), 0711), 0);
    QCOMPARE(::chmod(m_socket.toLocal8Bit().constData(), 0666), 0);
    QCOMPARE(listAsUser(65534, m_socket), 1); // the connection ends without a list
    QVERIFY(after.list().has_value());
}

void tst_Daemon::malformedRequestsAreSkipped_data()
{
    QTest::addColumn<QByteArray>("line");
    const QByteArray longId(129, 'x');
    const auto row = [](const char *name, const QByteArray &line) { QTest::newRow(name) << line; };
    row("not JSON", "create_session s");
    row("JSON array", R"(["create_session","x"])");
    row("no type", R"({"id":"x","env":{}})");
    row("unknown type", R"({"type":"spawn","id":"x","env":{}})");
    row("id is a number", R"({"type":"create_session","id":7,"env":{}})");
    row("env is a list", R"({"type":"create_session","id":"x","env":[]})");
    row("env value a number", R"({"type":"create_session","id":"x","env":{"A":1}})");
    row("create without env", R"({"type":"create_session","id":"x"})");
    row("empty id", R"({"type":"create_session","id":"","env":{}})");
    row("id over 128 bytes", R"({"type":"create_session","id":")" + longId + R"(","env":{}})");
    row("input, bad Base64", R"({"type":"session_input","id":"s","data":"!!!!"})");
    row("input without data", R"({"type":"session_input","id":"s"})");
    row("input, unknown id", R"({"type":"session_input","id":"nope","data":"aGkK"})");
    row("resize, rows missing", R"({"type":"resize_session","id":"s","cols":9})");
    row("resize, cols a string", R"({"type":"resize_session","id":"s","cols":"9","rows":9})");
    row("close, unknown id", R"({"type":"close_session","id":"nope"})");
    row("empty line", "");
}

void tst_Daemon::malformedRequestsAreSkipped()
{
    QFETCH(QByteArray, line);
    DaemonConnection sender, bystander;
    QVERIFY(create(sender, QStringLiteral("s")));
    QVERIFY(bystander.connect(m_socket));
    QVERIFY(sender.sendRaw(line + '\n'));

    // Both connections and the session still work, and nothing was created or changed.
    QCOMPARE(capture(sender, QStringLiteral("s"), "echo sz:$(stty size):$((6*7))",
                     QStringLiteral("sz:(\\d+ \\d+):42")),
             QStringLiteral("24 80"));
    for (DaemonConnection *c : {&sender, &bystander}) {
        const auto list = c->list();
        QVERIFY(list);
        QCOMPARE(list->size(), 1);
        QVERIFY(list->first().alive);
    }
}

void tst_Daemon::oversizedLineDropsOnlyThatConnection()
{
    DaemonConnection flooder, other;
    QVERIFY(create(other, QStringLiteral("s")));
    QVERIFY(flooder.connect(m_socket));
    const QByteArray block(1 << 20, 'a');
    for (int i = 0; i < 65; ++i) {
        if (!flooder.sendRaw(block))
            break; // dropped while still sending
    }
    // It names no session, so other output may still come before the end.
    flooder.waitFor([](const ServerMessage &) { return false; }, kWait);
    QVERIFY(flooder.endOfStream());

    QVERIFY(shellPid(other, QStringLiteral("s")) > 0);
    QVERIFY(m_daemon->isRunning());
}

bool tst_Daemon::floodHeldBack(pid_t sid)
{
    // Each round trip on a connection of its own is a turn of the daemon's loop, in which it reads
    // every terminal it still reads, so a writer it still reads gains something within a few.
    constexpr int stillTurns = 3;
    // Only connected: a shell of its own would take a busy machine seconds to start, while the
    // flooding connection, unread, counts towards the daemon's limit.
    DaemonConnection observer;
    if (!observer.connect(m_socket))
        return false;
    QDeadlineTimer deadline(kWait);
    qint64 written = bytesWrittenBySession(sid);
    for (int still = 0; still < stillTurns;) {
        if (deadline.hasExpired() || !observer.list(kWait))
            return false;
        const qint64 now = bytesWrittenBySession(sid);
        still = now == written ? still + 1 : 0;
        written = now;
    }
    return true;
}

void tst_Daemon::slowReaderLosesNothingAndBoundsMemory()
{
    DaemonConnection c;
    QVERIFY(create(c, QStringLiteral("s")));
    QVERIFY(type(c, QStringLiteral("s"), "stty -echo; echo st$((6*7))art\n"));
    QVERIFY(!c.waitForOutput(QStringLiteral("s"), "st42art\r\n", kWait).isEmpty());
    const pid_t shell = shellPid(c, QStringLiteral("s"));
    QVERIFY(shell > 0);
    // Made before the flood: once it starts, the unread connection has only the daemon's
    // patience before it is dropped.
    QByteArray expected;
    for (int i = 1; i <= 3000000; ++i) {
        expected.append(QByteArray::number(i));
        expected.append("\r\n");
    }
    const qint64 before = residentKiB(m_daemon->pid());

    // About 26 MB once the terminal turns each LF into CR LF; nobody reads it until the daemon
    // holds it back. It ends while its last output still waits in the pty: the end must come
    // after all of it.
    QVERIFY(type(c, QStringLiteral("s"), "echo go$((6*7)); seq 1 3000000; echo do$((6*7))ne; exit 3\n"));
    QVERIFY(floodHeldBack(shell));
    const qint64 peak = residentKiB(m_daemon->pid());
    QVERIFY2(peak - before < 8 * 1024,
             qPrintable(QStringLiteral("daemon grew from %1 to %2 KiB").arg(before).arg(peak)));

    Transcript t;
    QVERIFY(watch(c, QStringLiteral("s"), t, 60000, ended));
    QCOMPARE(t.closes.first(), std::optional<qint64>(3));
    QVERIFY(t.output.endsWith("do42ne\r\n"));
    const qsizetype start = t.output.indexOf("go42\r\n") + 6;
    QVERIFY(start >= 6);
    const QByteArray stream = t.output.sliced(start, t.output.size() - 8 - start);
    QCOMPARE(stream.size(), expected.size());
    QCOMPARE(QCryptographicHash::hash(stream, QCryptographicHash::Md5),
             QCryptographicHash::hash(expected, QCryptographicHash::Md5));
}

void tst_Daemon::endWaitsForOutputHeldBack()
{
    DaemonConnection c;
    QVERIFY(create(c, QStringLiteral("quiet")));
    const pid_t quiet = shellPid(c, QStringLiteral("quiet"));
    QVERIFY(quiet > 0);
    QVERIFY(create(c, QStringLiteral("flood")));
    const pid_t flood = shellPid(c, QStringLiteral("flood"));
    QVERIFY(flood > 0);
    // Unread, the flood fills the connection's queue, so the quiet session's output is held back
    // in its pty as well, while its shell prints and exits.
    QVERIFY(type(c, QStringLiteral("flood"), "yes\n"));
    QVERIFY(floodHeldBack(flood));
    QVERIFY(type(c, QStringLiteral("quiet"), "echo bye$((6*7)); exit 3\n"));
    QVERIFY(processGone(quiet, kWait));
    QVERIFY(c.send(ClientMessage::close(QStringLiteral("flood"))));

    Transcript t;
    QVERIFY(watch(c, QStringLiteral("quiet"), t, kWait, ended));
    QVERIFY(t.output.contains("bye42"));
    QCOMPARE(t.closes.first(), std::optional<qint64>(3));
}

void tst_Daemon::listGoesAheadOfQueuedOutput()
{
    QFile wmem(QStringLiteral("/proc/sys/net/core/wmem_default"));
    if (!wmem.open(QIODevice::ReadOnly) || wmem.readAll().trimmed().toLongLong() > 256 * 1024)
        QSKIP("socket buffers here are too large to tell queued output from output in flight");

    DaemonConnection c;
    QVERIFY(create(c, QStringLiteral("s")));
    const pid_t shell = shellPid(c, QStringLiteral("s"));
    QVERIFY(shell > 0);
    // Unread: the socket buffer fills and the daemon queues the rest.
    QVERIFY(type(c, QStringLiteral("s"), "yes\n"));
    QVERIFY(floodHeldBack(shell));
    QVERIFY(c.send(ClientMessage::listSessions()));

    qsizetype outputBeforeList = 0;
    QVERIFY(c.waitFor(
        [&](const ServerMessage &m) {
        if (m.type == QLatin1String("session_output"))
            outputBeforeList += m.data->size();
        return m.type == QLatin1String("session_list");
        },
        kWait));
    // Only what was already in the socket may come first, not the daemon's queue behind it.
    QVERIFY2(outputBeforeList < 512 * 1024, qPrintable(QString::number(outputBeforeList)));
    QVERIFY(c.send(ClientMessage::close(QStringLiteral("s"))));
}

QTEST_GUILESS_MAIN(tst_Daemon)
#include "tst_Daemon.moc"
