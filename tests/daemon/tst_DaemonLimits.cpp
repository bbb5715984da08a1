// The daemon held to its bounds by hostile or broken clients: a full descriptor table, clients
// that never read, and clients that hoard unfinished lines or session ids.

#include "Connection.h"
#include "DaemonRig.h"
#include "HostileClient.h"
#include "Processes.h"
#include "ResidentMemory.h"
#include "Transcript.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <vector>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// Types an echo of a fresh marker and waits for it: the milliseconds it took, -1 on time-out.
qint64 echoRoundTrip(DaemonConnection &connection, const QString &id, int n, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    const QByteArray marker = "rt" + QByteArray::number(n) + ":42";
    if (!type(connection, id, "echo rt" + QByteArray::number(n) + ":$((6*7))\n"))
        return -1;
    QByteArray seen;
    const bool arrived = connection.waitFor(
        [&](const ServerMessage &m) {
        if (m.type == QLatin1String("session_output") && m.id == id && m.data)
            seen.append(*m.data);
        return seen.contains(marker);
        },
        timeoutMs);
    return arrived ? timer.elapsed() : -1;
}

int countOf(const QString &path, QByteArrayView needle, qint64 *size = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = file.readAll();
    if (size)
        *size = text.size();
    return int(text.count(needle));
}

// The soft and hard "Max open files" of a process.
QPair<qint64, qint64> descriptorLimits(pid_t pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {-1, -1};
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (line.startsWith("Max open files")) {
            const QList<QByteArray> words = line.simplified().split(' ');
            return {words.value(3).toLongLong(), words.value(4).toLongLong()};
        }
    }
    return {-1, -1};
}

enum class Attack { IdleConnection, StoppedReader, ListFlood };

} // namespace

class tst_DaemonLimits : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runsFromTheRootWithAllTheDescriptorsAllowed();
    void fullDescriptorTableRefusesWithoutSpinning();
    void stuckClientCannotHoldOthersBack_data();
    void stuckClientCannotHoldOthersBack();
    void unfinishedLinesAreBoundedInTotal();
    void namedIdsAreBoundedPerConnectionAndInTotal();

private:
    // Each test starts the daemon itself, some under descriptor limits.
    std::unique_ptr<DaemonRig> m_rig;
};

void tst_DaemonLimits::init()
{
    m_rig = std::make_unique<DaemonRig>(DaemonRig::Start::Later);
    QVERIFY(m_rig->isReady());
}

void tst_DaemonLimits::cleanup()
{
    m_rig.reset();
}

void tst_DaemonLimits::runsFromTheRootWithAllTheDescriptorsAllowed()
{
    const QStringList limited = withDescriptorLimits(256, 4096);
    if (limited.isEmpty())
        QSKIP("prlimit is not installed");
    // Started from a folder of its own with a path relative to it, as a person might start it.
    const QString here = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_rig->home()));
    const bool started = m_rig->start(limited, QStringLiteral("d.sock"));
    QDir::setCurrent(here);
    QVERIFY(started);
    QVERIFY(socketAccepts(m_rig->socket()));

    const pid_t daemon = m_rig->daemon.pid();
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(daemon)).symLinkTarget(), QStringLiteral("/"));
    QCOMPARE(descriptorLimits(daemon), (QPair<qint64, qint64>(4096, 4096)));

    // Its shells start at home, with the limit the daemon was given.
    DaemonConnection c;
    QVERIFY(m_rig->create(c, QStringLiteral("s")));
    const pid_t shell = shellPid(c, QStringLiteral("s"));
    QCOMPARE(descriptorLimits(shell), (QPair<qint64, qint64>(256, 4096)));
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(shell)).symLinkTarget(), m_rig->home());

    // It lets go of its socket at the path it was given.
    m_rig->daemon.stop(SIGTERM);
    QVERIFY(!QFile::exists(m_rig->socket()));
}

void tst_DaemonLimits::fullDescriptorTableRefusesWithoutSpinning()
{
    const QStringList limited = withDescriptorLimits(64, 64);
    if (limited.isEmpty())
        QSKIP("prlimit is not installed");
    QVERIFY(m_rig->start(limited));
    DaemonConnection owner;
    QVERIFY(m_rig->create(owner, QStringLiteral("s")));

    // Connections until one is turned away: it sees the end of the stream, not a silent wait.
    std::vector<std::unique_ptr<DaemonConnection>> held;
    QVERIFY(holdUntilTurnedAway(m_rig->socket(), held, 64));

    // A client that connects again at once, as a launcher probing for its daemon does, and a
    // burst of others: each is turned away, and the daemon goes on serving and logging little.
    HostileClient hammer;
    QVERIFY(hammer.start(HostileClient::Kind::ConnectHammer, m_rig->socket()));
    for (int i = 0; i < 50; ++i) {
        DaemonConnection late;
        QVERIFY(late.connect(m_rig->socket()));
        QVERIFY(turnedAway(late));
    }
    QVERIFY(owner.send(ClientMessage::createSession(QStringLiteral("t"), m_rig->environment())));
    QVERIFY(owner.waitFor(
        [](const ServerMessage &m) {
        return m.type == QLatin1String("session_closed") && m.id == QStringLiteral("t");
        },
        kWait));
    QVERIFY(shellPid(owner, QStringLiteral("s")) > 0);
    qint64 logSize = 0;
    QCOMPARE(countOf(m_rig->logPath(), "out of descriptors", &logSize), 1);
    QVERIFY2(logSize < 16 * 1024, qPrintable(QString::number(logSize)));

    // Descriptors given back, it takes clients again.
    held.clear();
    const auto list = listOnceServing(m_rig->socket(), kWait);
    QVERIFY(list);
    QCOMPARE(list->size(), 1);

    // SIGTERM is heard while the hammer goes on.
    const pid_t pid = m_rig->daemon.pid();
    QCOMPARE(::kill(pid, SIGTERM), 0);
    const int status = m_rig->daemon.waitForExit(kWait);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void tst_DaemonLimits::stuckClientCannotHoldOthersBack_data()
{
    QTest::addColumn<Attack>("attack");
    // Each names no session, so it receives every session's output.
    QTest::newRow("idle connection") << Attack::IdleConnection;
    QTest::newRow("stopped reader") << Attack::StoppedReader;
    QTest::newRow("list requests, never read") << Attack::ListFlood;
}

void tst_DaemonLimits::stuckClientCannotHoldOthersBack()
{
    QFETCH(Attack, attack);
    QVERIFY(m_rig->start());
    DaemonConnection well;
    QVERIFY(m_rig->create(well, QStringLiteral("probe")));
    DaemonConnection starter;
    QVERIFY(m_rig->create(starter, QStringLiteral("flood")));
    const qint64 before = residentKiB(m_rig->daemon.pid());

    DaemonConnection idle;
    HostileClient hostile;
    switch (attack) {
    case Attack::IdleConnection: QVERIFY(idle.connect(m_rig->socket())); break;
    case Attack::StoppedReader:
        QVERIFY(hostile.start(HostileClient::Kind::StoppedReader, m_rig->socket()));
        break;
    case Attack::ListFlood:
        QVERIFY(hostile.start(HostileClient::Kind::ListFlooder, m_rig->socket()));
        break;
    }
    const auto attackerClosed = [&] {
        return attack == Attack::IdleConnection ? peerClosed(idle.fd(), 0) : hostile.closedByDaemon(0);
    };
    // Far more output than a socket buffer and the high-water mark hold, for the attacker only.
    QVERIFY(type(starter, QStringLiteral("flood"), "seq 1 1500000\n"));
    starter.close();

    // The other session's echo may wait while the attacker is within its bounds, never longer.
    const qint64 limit = Connection::kStallLimitMs;
    // Only a guard against waiting for ever: the daemon's 5 s start once the attacker's queue is
    // full, and on a loaded machine the flood took 15 s to fill it.
    QDeadlineTimer deadline(12 * limit);
    qint64 worst = 0;
    qint64 peak = before;
    int afterClose = 0;
    for (int n = 0; afterClose < 3; ++n) {
        QVERIFY2(!deadline.hasExpired(), "the attacker was never closed");
        const bool closed = attackerClosed();
        const qint64 roundTrip = echoRoundTrip(well, QStringLiteral("probe"), n, 3 * limit);
        QVERIFY(roundTrip >= 0);
        worst = std::max(worst, roundTrip);
        peak = std::max(peak, residentKiB(m_rig->daemon.pid()));
        if (closed)
            ++afterClose;
    }
    QVERIFY2(worst < 2 * limit, qPrintable(QStringLiteral("echo took %1 ms").arg(worst)));
    // Its queue may reach the hard cap before it goes; room for as much again in allocator
    // overhead of many small lines, and as much for the rest.
    QVERIFY2(peak - before < 4 * Connection::kHardCap / 1024,
             qPrintable(QStringLiteral("daemon grew from %1 to %2 KiB").arg(before).arg(peak)));
    QCOMPARE(countOf(m_rig->logPath(), "dropped a connection"), 1);
}

void tst_DaemonLimits::unfinishedLinesAreBoundedInTotal()
{
    QVERIFY(m_rig->start());
    DaemonConnection owner;
    QVERIFY(m_rig->create(owner, QStringLiteral("s")));
    const qint64 before = residentKiB(m_rig->daemon.pid());

    // Each line alone is within the bound of one line; together they pass the total bound.
    constexpr qsizetype kLineMiB = 60;
    constexpr int kHoarders = 7;
    const QByteArray block(1024 * 1024, 'a');
    std::vector<std::unique_ptr<DaemonConnection>> hoarders;
    qint64 peak = before;
    for (int i = 0; i < kHoarders; ++i) {
        auto hoarder = std::make_unique<DaemonConnection>();
        QVERIFY(hoarder->connect(m_rig->socket()));
        for (qsizetype sent = 0; sent < kLineMiB && hoarder->sendRaw(block); ++sent) {
            if (sent % 8 == 0)
                peak = std::max(peak, residentKiB(m_rig->daemon.pid()));
        }
        peak = std::max(peak, residentKiB(m_rig->daemon.pid()));
        hoarders.push_back(std::move(hoarder));
    }
    QVERIFY(shellPid(owner, QStringLiteral("s")) > 0); // a marker: every line has been read

    int closed = 0;
    for (const auto &hoarder : hoarders)
        closed += peerClosed(hoarder->fd(), 0) ? 1 : 0;
    const qsizetype bound = Connection::kMaxTotalPartialBytes;
    const qsizetype fitting = bound / (kLineMiB * 1024 * 1024);
    QCOMPARE(closed, kHoarders - int(fitting));
    QVERIFY2((peak - before) * 1024 < bound + Connection::kMaxTotalPartialBytes / 8,
             qPrintable(QStringLiteral("daemon grew from %1 to %2 KiB").arg(before).arg(peak)));
    DaemonConnection fresh;
    QVERIFY(fresh.connect(m_rig->socket()));
    QVERIFY(fresh.list());
}

void tst_DaemonLimits::namedIdsAreBoundedPerConnectionAndInTotal()
{
    QVERIFY(m_rig->start());
    DaemonConnection owner;
    QVERIFY(m_rig->create(owner, QStringLiteral("s")));

    // One connection past its own bound goes.
    DaemonConnection greedy;
    QVERIFY(greedy.connect(m_rig->socket()));
    QVERIFY(greedy.sendRaw(namingIds(0, Connection::kMaxUsedIds + 1)));
    QVERIFY(turnedAway(greedy));

    // Connections each within it, together past the total: as many go as the total lacks room
    // for, and the owner, who names one id, is never among them.
    const int fitting = int((Connection::kMaxTotalUsedIds - 1) / Connection::kMaxUsedIds);
    std::vector<std::unique_ptr<DaemonConnection>> many;
    for (int i = 1; i <= fitting + 2; ++i) {
        auto connection = std::make_unique<DaemonConnection>();
        QVERIFY(connection->connect(m_rig->socket()));
        QVERIFY(connection->sendRaw(namingIds(i, Connection::kMaxUsedIds)));
        connection->list(kWait); // a marker: its lines were read, or it went
        many.push_back(std::move(connection));
    }
    QVERIFY(owner.list()); // a marker: connections dropped in the last turn are closed now
    int closed = 0;
    for (const auto &connection : many)
        closed += peerClosed(connection->fd(), 0) ? 1 : 0;
    QCOMPARE(closed, 2);
    QVERIFY(shellPid(owner, QStringLiteral("s")) > 0);
}

QTEST_GUILESS_MAIN(tst_DaemonLimits)
#include "tst_DaemonLimits.moc"
