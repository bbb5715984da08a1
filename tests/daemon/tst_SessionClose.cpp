// What closing a session does: every process of its terminal ends, nothing outside it is
// touched, and the other clients of the session are told, but never a new session of that id.

#include "DaemonRig.h"
#include "JobReaper.h"
#include "Processes.h"
#include "Transcript.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// The process running exactly `argv` (NUL-separated), or 0.
pid_t findByCommandLine(const QByteArray &argv)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (entry.toInt() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll() == argv)
            return entry.toInt();
    }
    return 0;
}

bool noCloseFor(const Transcript &t)
{
    return t.closes.isEmpty();
}

} // namespace

class tst_SessionClose : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void closeEndsEveryJobOfTheTerminal_data();
    void closeEndsEveryJobOfTheTerminal();
    void closeSparesProcessesOutsideTheSession();
    void othersAreToldButNeverTheNextIncarnation();

private:
    std::unique_ptr<DaemonRig> m_rig;
};

void tst_SessionClose::init()
{
    m_rig = std::make_unique<DaemonRig>();
    QVERIFY(m_rig->isReady());
}

void tst_SessionClose::cleanup()
{
    m_rig.reset();
}

void tst_SessionClose::closeEndsEveryJobOfTheTerminal_data()
{
    QTest::addColumn<QByteArray>("jobs");
    QTest::addColumn<int>("processes"); // the shell included
    QTest::addColumn<QByteArray>("then"); // typed once they all run
    // The interactive shell puts each background job in a process group of its own, which a
    // hangup of the shell's own group never reaches.
    QTest::newRow("background job") << QByteArray("sleep 1000 &") << 2 << QByteArray();
    QTest::newRow("job that ignores hangups")
        << QByteArray("nohup sleep 1000 >/dev/null 2>&1 &") << 2 << QByteArray();
    QTest::newRow("stopped job") << QByteArray("sleep 1000") << 2 << QByteArray("\x1a");
    QTest::newRow("job with children of its own")
        << QByteArray("sh -c 'sleep 1000 & sleep 1000 & wait' &") << 4 << QByteArray();
    QTest::newRow("shell and job ignore hangups")
        << QByteArray("trap '' HUP; nohup sleep 1000 >/dev/null 2>&1 &") << 2 << QByteArray();
}

void tst_SessionClose::closeEndsEveryJobOfTheTerminal()
{
    QFETCH(QByteArray, jobs);
    QFETCH(int, processes);
    QFETCH(QByteArray, then);
    DaemonConnection c;
    QVERIFY(m_rig->create(c, QStringLiteral("keep")));
    QVERIFY(m_rig->create(c, QStringLiteral("gone")));
    const pid_t shell = shellPid(c, QStringLiteral("gone"));
    QVERIFY(shell > 0);
    const auto guard = endLeftovers(shell);
    QVERIFY(type(c, QStringLiteral("gone"), jobs + '\n'));
    QDeadlineTimer started(kWait);
    // A key like Ctrl+Z reaches the foreground job only once the shell has handed it the terminal.
    while ((sessionMembers(shell).size() < processes
            || (!then.isEmpty() && foregroundGroup(shell) == shell))
           && !started.hasExpired())
        QThread::msleep(20);
    if (!then.isEmpty())
        QVERIFY(type(c, QStringLiteral("gone"), then));
    QCOMPARE(shellPid(c, QStringLiteral("gone")), shell); // a marker: the shell is back
    QCOMPARE(sessionMembers(shell).size(), processes);

    QVERIFY(c.send(ClientMessage::close(QStringLiteral("gone"))));
    // SIGKILL comes after the grace; allow the grace again for the kernel and a slow machine.
    const QList<pid_t> left = membersLeftAfter(shell, 2 * JobReaper::kKillGraceMs + kWait / 2);
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1 processes left").arg(left.size())));
    QVERIFY(shellPid(c, QStringLiteral("keep")) > 0);
}

void tst_SessionClose::closeSparesProcessesOutsideTheSession()
{
    DaemonConnection c;
    QVERIFY(m_rig->create(c, QStringLiteral("gone")));
    const pid_t shell = shellPid(c, QStringLiteral("gone"));
    QVERIFY(shell > 0);
    const auto guard = endLeftovers(shell);
    // A process that left the terminal's session on purpose, and a job that holds out until
    // SIGKILL, so the whole procedure runs before the check.
    const QByteArray seconds = "7" + QByteArray::number(::getpid());
    QVERIFY(type(c, QStringLiteral("gone"),
                 "setsid sleep " + seconds + " & nohup sleep 1000 >/dev/null 2>&1 &\n"));
    QVERIFY(shellPid(c, QStringLiteral("gone")) == shell);
    pid_t escaped = 0;
    const auto endEscaped = qScopeGuard([&escaped] {
        if (escaped > 0)
            ::kill(escaped, SIGKILL); // started by this test, ended by pid
    });
    QDeadlineTimer started(kWait);
    while (!(escaped = findByCommandLine(QByteArray("sleep\0", 6) + seconds + '\0'))
           && !started.hasExpired())
        QThread::msleep(20);
    QVERIFY(escaped > 0);
    QVERIFY(::getsid(escaped) != shell);

    QVERIFY(c.send(ClientMessage::close(QStringLiteral("gone"))));
    QVERIFY(membersLeftAfter(shell, 2 * JobReaper::kKillGraceMs + kWait / 2).isEmpty());
    QVERIFY(!processGone(escaped, 0));
}

void tst_SessionClose::othersAreToldButNeverTheNextIncarnation()
{
    DaemonConnection closer, other, bystander;
    QVERIFY(m_rig->create(closer, QStringLiteral("x")));
    QVERIFY(m_rig->create(other, QStringLiteral("x"))); // attaches to the same shell
    QVERIFY(bystander.connect(m_rig->socket())); // names nothing

    // Closed and made again at once, as a restart does.
    QVERIFY(closer.send(ClientMessage::close(QStringLiteral("x"))));
    QVERIFY(closer.send(ClientMessage::createSession(QStringLiteral("x"), m_rig->environment())));

    Transcript told;
    QVERIFY(watch(other, QStringLiteral("x"), told, kWait, ended));
    QCOMPARE(told.closes, QList<std::optional<qint64>>({std::nullopt}));

    // The new shell's answer is the marker: a notice for the old one would have come before it.
    QVERIFY(type(closer, QStringLiteral("x"), "echo new:$((6*7))\n"));
    const auto answered = [](const Transcript &t) { return t.output.contains("new:42"); };
    Transcript seenByCloser, seenByBystander;
    QVERIFY(watch(closer, QStringLiteral("x"), seenByCloser, kWait, answered));
    QVERIFY(watch(bystander, QStringLiteral("x"), seenByBystander, kWait, answered));
    QVERIFY(noCloseFor(seenByCloser));
    QVERIFY(noCloseFor(seenByBystander));
    const auto list = closer.list();
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    QVERIFY(list->first().alive);
}

QTEST_GUILESS_MAIN(tst_SessionClose)
#include "tst_SessionClose.moc"
