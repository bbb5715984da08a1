// Quick attacks on the daemon built with AddressSanitizer and UndefinedBehaviorSanitizer. Each
// test function runs its own daemon, and fails if the daemon dies, or if a sanitizer reports
// anything by the time it has stopped on SIGTERM.

#include "Connection.h"
#include "DaemonProcess.h"
#include "HostileClient.h"
#include "HostileLines.h"
#include "JobReaper.h"
#include "Processes.h"
#include "TestDirs.h"
#include "Transcript.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <sys/wait.h>
#include <vector>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// Longer than any id the hostile lines can make.
const QString kTarget = QStringLiteral("the-target-session-of-this-test");

} // namespace

class tst_Abuse : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hostileLinesChangeNothing();
    void crowdsAndAbruptEndings();
    void overlongLineDropsOnlyItsConnection();
    void stuckAndFloodingClientsAreClosed();
    void fullDescriptorTable();
    void closedSessionLeavesNoJob();
    void hoardedIdsAreBounded();
    void unfinishedLinesOfManyClientsStayWithinTheirTotal();

private:
    bool startDaemon(const QStringList &wrapper = {});
    bool create(DaemonConnection &connection, const QString &id)
    {
        return createSession(connection, m_socket, id, m_dir->path());
    }
    // The target session still answers, and the list holds only what the test made.
    void checkStillServing(DaemonConnection &owner, int sessions = 1);

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<DaemonProcess> m_daemon;
    QString m_socket;
    QString m_log;
};

void tst_Abuse::initTestCase()
{
    // Every report ends the daemon at once, and its exit status says so.
    qputenv("ASAN_OPTIONS", "halt_on_error=1:abort_on_error=0:exitcode=86:detect_leaks=1");
    qputenv("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1:exitcode=87");
}

void tst_Abuse::init()
{
    m_dir = std::make_unique<TempDir>();
    QVERIFY(m_dir->isValid());
    m_socket = m_dir->file(QStringLiteral("d.sock"));
    m_log = m_dir->file(QStringLiteral("d.log"));
    m_daemon = std::make_unique<DaemonProcess>();
    m_daemon->setBinary(QStringLiteral(WENDLARKD_SANITIZED_PATH));
}

void tst_Abuse::cleanup()
{
    // Stopped the way it stops in use, so that its shutdown and the leak check run too.
    const bool wasRunning = m_daemon->isRunning();
    int status = -1;
    if (wasRunning) {
        ::kill(m_daemon->pid(), SIGTERM);
        status = m_daemon->waitForExit(3 * kWait);
    }
    QFile file(m_log);
    const QByteArray log = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const bool reported = log.contains("ERROR: AddressSanitizer") || log.contains("runtime error:")
                       || log.contains("ERROR: LeakSanitizer");
    if (reported || QTest::currentTestFailed() || (wasRunning && status != 0))
        qWarning("daemon log:\n%s", log.right(64 * 1024).constData());
    m_daemon.reset();
    m_dir.reset();
    QVERIFY2(!reported, "a sanitizer reported an error");
    QVERIFY2(wasRunning, "the daemon died under attack");
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
             qPrintable(QStringLiteral("wait status %1").arg(status)));
}

bool tst_Abuse::startDaemon(const QStringList &wrapper)
{
    m_daemon->setWrapper(wrapper);
    return m_daemon->start(m_socket, m_log);
}

void tst_Abuse::checkStillServing(DaemonConnection &owner, int sessions)
{
    QVERIFY(shellPid(owner, kTarget) > 0);
    DaemonConnection fresh;
    QVERIFY(fresh.connect(m_socket));
    const auto list = fresh.list(kWait);
    QVERIFY(list);
    QCOMPARE(list->size(), sessions);
}

void tst_Abuse::hostileLinesChangeNothing()
{
    QVERIFY(startDaemon());
    DaemonConnection owner;
    QVERIFY(create(owner, kTarget));

    // Several connections at once, each reading what it is sent so none is closed for that.
    HostileLines lines(20261213);
    constexpr int kConnections = 4;
    constexpr int kLinesEach = 1500;
    std::vector<std::unique_ptr<DaemonConnection>> senders;
    for (int i = 0; i < kConnections; ++i) {
        senders.push_back(std::make_unique<DaemonConnection>());
        QVERIFY(senders.back()->connect(m_socket));
    }
    for (int round = 0; round < kLinesEach / 50; ++round) {
        for (const auto &sender : senders) {
            QByteArray batch;
            for (int i = 0; i < 50; ++i)
                batch += lines.next();
            if (sender->sendRaw(batch))
                while (sender->next(0)) {}
        }
    }
    for (const auto &sender : senders)
        sender->list(kWait); // a marker: everything sent before it has been handled
    QVERIFY(m_daemon->isRunning());
    checkStillServing(owner);
}

void tst_Abuse::crowdsAndAbruptEndings()
{
    QVERIFY(startDaemon());
    DaemonConnection owner;
    QVERIFY(create(owner, kTarget));
    // Output keeps coming while they come and go.
    QVERIFY(type(owner, kTarget, "(while :; do echo tick; sleep 0.01; done) &\n"));

    // Hundreds at once: some leave mid-line, mid-UTF-8 or mid-answer, some stop sending only.
    constexpr int kCrowd = 400;
    std::vector<std::unique_ptr<DaemonConnection>> crowd;
    for (int i = 0; i < kCrowd; ++i) {
        crowd.push_back(std::make_unique<DaemonConnection>());
        QVERIFY(crowd.back()->connect(m_socket));
    }
    const QByteArray request = ClientMessage::listSessions().encode();
    for (int i = 0; i < kCrowd; ++i) {
        DaemonConnection &c = *crowd[i];
        switch (i % 5) {
        case 0: c.sendRaw(request.left(i % request.size())); break;
        case 1:
            c.sendRaw(QByteArray("{\"type\":\"session_input\",\"id\":\"h\",\"data\":\"\xe2\x82"));
            break;
        case 2: c.sendRaw(request.repeated(50)); break;
        case 3:
            c.sendRaw(request);
            ::shutdown(c.fd(), SHUT_WR);
            break;
        default:
            c.sendRaw(request);
            c.list(kWait);
            break;
        }
        if (i % 5 != 4)
            c.close(); // at once, with the answers unread
    }
    crowd.clear();
    checkStillServing(owner);
    QVERIFY(owner.send(ClientMessage::input(kTarget, "\x03")));
}

void tst_Abuse::overlongLineDropsOnlyItsConnection()
{
    QVERIFY(startDaemon());
    DaemonConnection owner, flooder;
    QVERIFY(create(owner, kTarget));
    QVERIFY(flooder.connect(m_socket));
    const QByteArray block(1 << 20, 'a');
    for (qsizetype sent = 0; sent <= Connection::kMaxLineLength && flooder.sendRaw(block);
         sent += block.size()) {}
    flooder.waitFor([](const ServerMessage &) { return false; }, kWait);
    QVERIFY(flooder.endOfStream());
    checkStillServing(owner);
}

void tst_Abuse::stuckAndFloodingClientsAreClosed()
{
    QVERIFY(startDaemon());
    DaemonConnection owner;
    QVERIFY(create(owner, kTarget));
    // Output for those that name no session; the owner names its own only.
    DaemonConnection starter;
    QVERIFY(create(starter, QStringLiteral("flood")));
    DaemonConnection idle;
    QVERIFY(idle.connect(m_socket));
    HostileClient stopped, flooder;
    QVERIFY(stopped.start(HostileClient::Kind::StoppedReader, m_socket));
    QVERIFY(flooder.start(HostileClient::Kind::ListFlooder, m_socket));
    QVERIFY(type(starter, QStringLiteral("flood"), "seq 1 400000\n"));
    starter.close();

    // The stall counts from when a megabyte lies unread, which a busy machine reaches late.
    const int allowed = int(Connection::kStallLimitMs) + kWait;
    QVERIFY(flooder.closedByDaemon(allowed));
    QVERIFY(peerClosed(idle.fd(), allowed));
    QVERIFY(stopped.closedByDaemon(allowed));
    checkStillServing(owner, 2);
}

void tst_Abuse::fullDescriptorTable()
{
    const QStringList limited = withDescriptorLimits(64, 64);
    if (limited.isEmpty())
        QSKIP("prlimit is not installed");
    QVERIFY(startDaemon(limited));
    DaemonConnection owner;
    QVERIFY(create(owner, kTarget));
    std::vector<std::unique_ptr<DaemonConnection>> held;
    QVERIFY(holdUntilTurnedAway(m_socket, held, 64));
    QVERIFY(owner.send(
        ClientMessage::createSession(QStringLiteral("more"), shellEnvironment(m_dir->path()))));
    held.clear();
    QVERIFY(listOnceServing(m_socket, kWait));
}

void tst_Abuse::closedSessionLeavesNoJob()
{
    QVERIFY(startDaemon());
    DaemonConnection owner;
    QVERIFY(create(owner, kTarget));
    QVERIFY(create(owner, QStringLiteral("gone")));
    const pid_t shell = shellPid(owner, QStringLiteral("gone"));
    QVERIFY(shell > 0);
    const auto leftovers = endLeftovers(shell);
    QVERIFY(type(owner, QStringLiteral("gone"),
                 "trap '' HUP; sleep 1000 & nohup sleep 1000 >/dev/null 2>&1 &\n"));
    QCOMPARE(shellPid(owner, QStringLiteral("gone")), shell);
    QVERIFY(owner.send(ClientMessage::close(QStringLiteral("gone"))));
    QVERIFY(membersLeftAfter(shell, 2 * JobReaper::kKillGraceMs + kWait / 2).isEmpty());
    checkStillServing(owner);
}

void tst_Abuse::hoardedIdsAreBounded()
{
    QVERIFY(startDaemon());
    DaemonConnection owner;
    QVERIFY(create(owner, kTarget));
    std::vector<std::unique_ptr<DaemonConnection>> hoarders;
    const qsizetype perConnection = Connection::kMaxUsedIds;
    const int connections = int(Connection::kMaxTotalUsedIds / perConnection) + 2;
    for (int c = 0; c < connections; ++c) {
        hoarders.push_back(std::make_unique<DaemonConnection>());
        QVERIFY(hoarders.back()->connect(m_socket));
        hoarders.back()->sendRaw(namingIds(c, perConnection + (c % 2)));
        hoarders.back()->list(kWait);
    }
    checkStillServing(owner);
}

// Many clients each leave a long line unfinished: together they pass the total, so the daemon
// closes the ones holding the most until the rest fit, and every other client, however many,
// is still served.
void tst_Abuse::unfinishedLinesOfManyClientsStayWithinTheirTotal()
{
    QVERIFY(startDaemon());
    DaemonConnection owner;
    QVERIFY(create(owner, kTarget));
    constexpr qsizetype kLineBytes = qsizetype(10) * 1024 * 1024;
    constexpr int kHoarders = 16;
    const QByteArray block(1024 * 1024, 'a');
    std::vector<std::unique_ptr<DaemonConnection>> hoarders;
    for (int i = 0; i < kHoarders; ++i) {
        hoarders.push_back(std::make_unique<DaemonConnection>());
        QVERIFY(hoarders.back()->connect(m_socket));
        for (qsizetype sent = 0; sent < kLineBytes && hoarders.back()->sendRaw(block);
             sent += block.size()) {}
    }
    // A marker: every byte the hoarders sent has been read by the time it is answered.
    QVERIFY(shellPid(owner, kTarget) > 0);
    int closed = 0;
    for (const auto &hoarder : hoarders)
        closed += peerClosed(hoarder->fd(), 0) ? 1 : 0;
    const int fitting = int(Connection::kMaxTotalPartialBytes / kLineBytes);
    QCOMPARE(closed, kHoarders - fitting);

    // Far more clients than tabs usually need, each answered.
    std::vector<std::unique_ptr<DaemonConnection>> clients;
    for (int i = 0; i < 100; ++i) {
        clients.push_back(std::make_unique<DaemonConnection>());
        QVERIFY(clients.back()->connect(m_socket));
    }
    for (const auto &client : clients)
        QVERIFY(client->list(kWait));
    checkStillServing(owner);
}

QTEST_GUILESS_MAIN(tst_Abuse)
#include "tst_Abuse.moc"
