/*
 * Tests the daemon's sessions end to end: each test function gets a fresh DaemonRig from init,
 * which must report ready, and cleanup destroys it. Tests connect with DaemonConnection, create
 * shells under string ids, type commands and read the output through capture, watch and
 * waitForOutput. They then check exit codes, the session list and, through /proc and the shells'
 * own reports, the processes the daemon started. Nothing carries over between test functions
 * except the environment variable set once in initTestCase.
 */
#include "DaemonRig.h"
#include "Processes.h"
#include "Transcript.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;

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

private:
    // Replaced in init() and reset in cleanup(), so every test function starts with a daemon of
    // its own and no sessions.
    std::unique_ptr<DaemonRig> m_rig;
};

// Set in the test process before any rig exists, so a daemon started from it inherits
// WL_DAEMON_ONLY; shellGetsExactlyItsEnvironment then expects the shell to see it unset.
void tst_Daemon::initTestCase()
{
    // The daemon's own environment must never reach a session.
    qputenv("WL_DAEMON_ONLY", "leaked");
}

void tst_Daemon::init()
{
    m_rig = std::make_unique<DaemonRig>();
    QVERIFY(m_rig->isReady());
}

void tst_Daemon::cleanup()
{
    m_rig.reset(); // SIGKILL by pid; its shells are hung up as the masters close
}

void tst_Daemon::shellGetsExactlyItsEnvironment()
{
    DaemonConnection c;
    QVERIFY(c.connect(m_rig->socket()));
    QVERIFY(m_rig->create(c, QStringLiteral("first"))); // its pty must not leak into the second shell
    QMap<QString, QString> e = m_rig->environment();
    // Two entries that a process environment cannot hold as given: a name with '=' and a value
    // with a NUL. The expected line shows NULVAL unset in the shell, while PLAIN arrives whole,
    // space included.
    e.insert(QStringLiteral("KEY=WITH_EQUALS"), QStringLiteral("x"));
    e.insert(QStringLiteral("NULVAL"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    e.insert(QStringLiteral("PLAIN"), QStringLiteral("kept value"));
    QVERIFY(c.send(ClientMessage::createSession(QStringLiteral("s"), e)));

    // ${VAR-unset} prints 'unset' only for a variable that does not exist, so an empty
    // WL_DAEMON_ONLY or NULVAL would show as an empty field instead.
    const QString seen = capture(
        c, QStringLiteral("s"),
        "echo \"v:$0:$(pwd):${WL_DAEMON_ONLY-unset}:${NULVAL-unset}:$PLAIN:$TERM:$((6*7))\"",
        QStringLiteral("(v:[^\\r\\n]*:42)"));
    // With a home of /h the expected line is v:sh:/h:unset:unset:kept value:xterm-256color:42,
    // because $0 is sh and pwd is the home.
    QCOMPARE(seen,
             QStringLiteral("v:sh:%1:unset:unset:kept value:xterm-256color:42").arg(m_rig->home()));

    // Own session with the pty as controlling terminal; signals reset; only the pty open.
    const pid_t pid = shellPid(c, QStringLiteral("s"));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QVERIFY(stat.open(QIODevice::ReadOnly));
    // After the command name, field 3 is the session id and field 4 the controlling terminal's
    // device number, which is 0 when there is none.
    const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
    // Equal to the pid: the shell leads a session of its own.
    QCOMPARE(fields.value(3).toInt(), pid); // session id
    QVERIFY(fields.value(4).toInt() != 0); // controlling terminal
    // grep inherits the shell's blocked mask and ignored signals across fork and exec, so its own
    // status shows the shell's; tr joins both lines so that one pattern covers them.
    QCOMPARE(capture(c, QStringLiteral("s"),
                     "grep -E '^Sig(Blk|Ign)' /proc/self/status | tr -d '\\t\\n'; echo :$((6*7))",
                     QStringLiteral("(SigBlk:\\w+SigIgn:\\w+):42")),
             QStringLiteral("SigBlk:0000000000000000SigIgn:0000000000000000"));
    // ls lists its own descriptors: 0 to 2 from the shell plus 3, the directory it opened to read
    // /proc/self/fd, so any descriptor leaked from the daemon would add a number.
    QCOMPARE(capture(c, QStringLiteral("s"), "echo fds:$(ls /proc/self/fd | tr '\\n' ' '):$((6*7))",
                     QStringLiteral("fds:([^:]*):42")),
             QStringLiteral("0 1 2 3 "));
}

void tst_Daemon::resizeReachesTheTerminal_data()
{
    QTest::addColumn<qint64>("cols");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<QString>("size");
    // stty size prints rows before columns, so cols 100 and rows 33 read back as '33 100'.
    QTest::newRow("new size") << qint64(100) << qint64(33) << QStringLiteral("33 100");
    // One invalid dimension drops the whole request: the 40 rows are not applied either, and the
    // default of 24 by 80 stays.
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
    QVERIFY(m_rig->create(c, QStringLiteral("s")));
    QVERIFY(c.send(ClientMessage::resize(QStringLiteral("s"), cols, rows)));
    QCOMPARE(capture(c, QStringLiteral("s"), "echo sz:$(stty size):$((6*7))",
                     QStringLiteral("sz:(\\d+ \\d+):42")),
             size);
}

void tst_Daemon::sameSizeResizeSignalsTheProgram()
{
    DaemonConnection c;
    QVERIFY(m_rig->create(c, QStringLiteral("s")));
    // A real change first, so the size is already 90 by 30 when the trap is set and the second
    // request below changes nothing.
    QVERIFY(c.send(ClientMessage::resize(QStringLiteral("s"), 90, 30)));
    // The escaped \$ keeps the inner shell from expanding $((40+2)) while it sets the trap, so
    // got42winch appears only when the trap runs, never in the echoed line; the trap runs between
    // the short sleeps.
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
    QVERIFY(m_rig->create(c, QStringLiteral("s")));
    QByteArray sent;
    // Numbers i*7919 separated by spaces, with a line feed after each one whose i is a multiple of
    // 13, until at least 2,000,000 bytes; the changing digits make a lost or reordered piece show
    // in the comparison.
    for (int i = 0; sent.size() < 2'000'000; ++i)
        sent.append(QByteArray::number(i * 7919) + (i % 13 ? ' ' : '\n'));
    // Far more than the pty takes at once: the rest waits in the daemon while head reads.
    // The payload goes once the terminal is raw, as the shell says after switching it.
    QVERIFY(!capture(c, QStringLiteral("s"),
                     "stty raw -echo -iexten; echo raw$((6*7)); head -c "
                         + QByteArray::number(sent.size()) + " > in.bin; stty sane; echo got$((6*7))",
                     QStringLiteral("(raw)42"))
                 .isEmpty());
    // Sent in pieces of 100,000 bytes; the last piece is shorter because mid() stops at the end.
    for (qsizetype at = 0; at < sent.size(); at += 100'000)
        QVERIFY(type(c, QStringLiteral("s"), sent.mid(at, 100'000)));
    QVERIFY(!c.waitForOutput(QStringLiteral("s"), "got42", 30000).isEmpty());
    QFile received(m_rig->dir.file(QStringLiteral("in.bin")));
    QVERIFY(received.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll(), sent);
}

void tst_Daemon::endIsReportedOnceAfterAllOutput_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<qint64>("exitCode");
    QTest::newRow("exit status") << QByteArray("echo bye$((6*7)); exit 3") << qint64(3);
    // A shell killed by signal 9 is reported as 128 + 9 = 137.
    QTest::newRow("killed by a signal") << QByteArray("echo bye$((6*7)); kill -9 $$") << qint64(128 + 9);
    // A background job keeps the terminal open after the shell has gone.
    QTest::newRow("terminal held open") << QByteArray("sleep 1 & echo bye$((6*7)); exit 4") << qint64(4);
}

void tst_Daemon::endIsReportedOnceAfterAllOutput()
{
    QFETCH(QByteArray, command);
    QFETCH(qint64, exitCode);
    DaemonConnection c;
    QVERIFY(m_rig->create(c, QStringLiteral("s")));
    QVERIFY(type(c, QStringLiteral("s"), command + '\n'));

    Transcript t;
    // First read until the end is reported, then read the same Transcript for 500 ms more, so that
    // a second close or any late output lands in it.
    QVERIFY(watch(c, QStringLiteral("s"), t, kWait, ended));
    QVERIFY(t.output.contains("bye42"));
    QVERIFY(watch(c, QStringLiteral("s"), t, 500)); // nothing more may follow
    QCOMPARE(t.closes.size(), 1);
    QCOMPARE(t.closes.first(), std::optional<qint64>(exitCode));
    QVERIFY(!t.outputAfterClose);

    const auto list = c.list();
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    // An ended session stays listed, with alive false.
    QCOMPARE(list->first().alive, false);
}

void tst_Daemon::listOrderAndTitles()
{
    DaemonConnection c;
    for (const char *id : {"a", "b", "c"})
        QVERIFY(m_rig->create(c, QString::fromLatin1(id)));
    // The typed line splits the title into my%s and title, so its echo never holds the finished
    // sequence; waitForOutput matches the printed OSC 0 ended by BEL.
    QVERIFY(type(c, QStringLiteral("b"), "printf '\\033]0;my%s\\007' title\n"));
    QVERIFY(!c.waitForOutput(QStringLiteral("b"), "\x1b]0;mytitle\x07", kWait).isEmpty());
    // A title written by two printf calls, ended by ST, in a session that is then left alone.
    QVERIFY(type(c, QStringLiteral("c"), "printf '\\033]2;half'; printf '%s\\033\\\\' way\n"));
    // halfway in the list below shows that both printf pieces were joined into one title.
    QVERIFY(!c.waitForOutput(QStringLiteral("c"), "way\x1b\\", kWait).isEmpty());
    QVERIFY(type(c, QStringLiteral("a"), "exit 0\n"));
    Transcript a;
    QVERIFY(watch(c, QStringLiteral("a"), a, kWait, ended));

    const auto list = c.list();
    QVERIFY(list);
    QStringList order;
    for (const DaemonSessionInfo &info : *list) {
        order << QStringLiteral("%1:%2:%3").arg(info.id, info.title, info.alive ? "alive" : "ended");
        // created must be a UTC time to the second, in the form YYYY-MM-DDTHH:MM:SSZ.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(info.created)
                    .hasMatch());
    }
    // The alive sessions keep their creation order and the ended session a comes last; a never set
    // a title and is listed as sh.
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
    QVERIFY(m_rig->create(user, QStringLiteral("keep")));
    QVERIFY(m_rig->create(user, QStringLiteral("gone")));
    QVERIFY(observer.connect(m_rig->socket()));
    // Taken before the program runs: exec keeps the pid, so processGone below watches the program
    // that ignores HUP.
    const pid_t pid = shellPid(user, QStringLiteral("gone"));
    if (!program.isEmpty()) {
        QVERIFY(type(user, QStringLiteral("gone"), program + '\n'));
        QVERIFY(!user.waitForOutput(QStringLiteral("gone"), "deaf42", kWait).isEmpty());
    }
    QVERIFY(user.send(ClientMessage::close(QStringLiteral("gone"))));
    // Listed right after the close: gone is already absent although its process may still be
    // running.
    const auto list = user.list();
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    QCOMPARE(list->first().id, QStringLiteral("keep"));

    // The connections are checked only once the process is gone, so a close reported on its exit
    // would already be on its way.
    QVERIFY(processGone(pid, kWait));
    Transcript seenByUser, seenByObserver;
    watch(user, QStringLiteral("gone"), seenByUser, 300);
    watch(observer, QStringLiteral("gone"), seenByObserver, 300);
    QVERIFY(seenByUser.closes.isEmpty());
    QVERIFY(seenByObserver.closes.isEmpty());
    // The observer's connection must still be open: ending a session does not drop a connection
    // that was only watching.
    QVERIFY(!observer.endOfStream());
}

void tst_Daemon::sessionsOutliveConnections()
{
    {
        // This connection closes at the end of the block while the loop goes on printing.
        DaemonConnection creator;
        QVERIFY(m_rig->create(creator, QStringLiteral("s")));
        QVERIFY(type(creator, QStringLiteral("s"), "while :; do echo tick$((6*7)); sleep 0.1; done\n"));
        QVERIFY(!creator.waitForOutput(QStringLiteral("s"), "tick42", kWait).isEmpty());
    }
    // Attaching a known id to a fresh connection sends nothing at all.
    DaemonConnection fresh;
    QVERIFY(fresh.connect(m_rig->socket()));
    Transcript t;
    // Three ticks, about 0.1 s apart, show that output reaches a connection that has sent nothing.
    QVERIFY(watch(fresh, QStringLiteral("s"), t, kWait,
                  [](const Transcript &s) { return s.output.count("tick42") >= 3; }));

    // Once a connection names another session, this one's output no longer reaches it.
    DaemonConnection other;
    QVERIFY(m_rig->create(other, QStringLiteral("o")));
    Transcript settle, quiet;
    watch(other, QStringLiteral("s"), settle, 300); // lines queued before it named "o"
    // At one tick every 0.1 s, 700 ms would carry about seven lines if any still arrived; o's own
    // output goes to otherOutput and does not count.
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
    QVERIFY(m_rig->create(first, QStringLiteral("s")));
    const pid_t original = shellPid(first, QStringLiteral("s"));

    // An alive id attaches: the second connection talks to the same shell.
    QVERIFY(m_rig->create(second, QStringLiteral("s")));
    // The same pid through the second connection shows that both connections reach one shell.
    QCOMPARE(shellPid(second, QStringLiteral("s")), original);
    const auto attached = second.list();
    QVERIFY(attached);
    QCOMPARE(attached->size(), 1);

    QVERIFY(type(second, QStringLiteral("s"), "exit 7\n"));
    Transcript first7;
    QVERIFY(watch(second, QStringLiteral("s"), first7, kWait, ended));
    QCOMPARE(first7.closes.first(), std::optional<qint64>(7));

    // An ended id is replaced by a new shell under the same id.
    QVERIFY(m_rig->create(second, QStringLiteral("s")));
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
    QVERIFY(m_rig->create(old, QStringLiteral("s")));
    // The old shell outlives the close by the kill grace, so its end comes while the new one runs.
    QVERIFY(type(old, QStringLiteral("s"),
                 "exec sh -c 'trap \"\" HUP; while :; do echo deaf$((6*7)); sleep 0.1; done'\n"));
    QVERIFY(!old.waitForOutput(QStringLiteral("s"), "deaf42", kWait).isEmpty());
    // Closed and disconnected at once, while the shell that ignores HUP is still printing under s.
    QVERIFY(old.send(ClientMessage::close(QStringLiteral("s"))));
    old.close();

    DaemonConnection renewed;
    QVERIFY(renewed.connect(m_rig->socket()));
    QVERIFY(renewed.send(ClientMessage::createSession(QStringLiteral("s"), m_rig->environment())));
    Transcript t;
    // Without a predicate this reads for the full 2.5 s and returns true; a close or deaf42 for s
    // in that time could only come from the old shell.
    QVERIFY(watch(renewed, QStringLiteral("s"), t, 2500));
    QVERIFY(t.closes.isEmpty());
    QVERIFY(!t.output.contains("deaf42"));
    QVERIFY(shellPid(renewed, QStringLiteral("s")) > 0);
    const auto list = renewed.list();
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    QVERIFY(list->first().alive);
}

QTEST_GUILESS_MAIN(tst_Daemon)
#include "tst_Daemon.moc"
