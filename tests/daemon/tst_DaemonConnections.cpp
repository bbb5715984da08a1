// What the daemon does with its socket and its connections: one private socket per path, requests
// it cannot read, and clients that read slowly or not at all.
#include "DaemonRig.h"
#include "Processes.h"
#include "ResidentMemory.h"
#include "Transcript.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstring>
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

class tst_DaemonConnections : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void socketIsPrivateAndSingle();
    void malformedRequestsAreSkipped_data();
    void malformedRequestsAreSkipped();
    void oversizedLineDropsOnlyThatConnection();
    void slowReaderLosesNothingAndBoundsMemory();
    void endWaitsForOutputHeldBack();
    void listGoesAheadOfQueuedOutput();

private:
    // Waits until the daemon has stopped reading the terminal of the shell `sid` that floods it,
    // as it does once the connection that receives it is past its high mark and nobody reads.
    bool floodHeldBack(pid_t sid);

    std::unique_ptr<DaemonRig> m_rig;
};

void tst_DaemonConnections::init()
{
    m_rig = std::make_unique<DaemonRig>();
    QVERIFY(m_rig->isReady());
}

void tst_DaemonConnections::cleanup()
{
    m_rig.reset(); // SIGKILL by pid; its shells are hung up as the masters close
}

void tst_DaemonConnections::socketIsPrivateAndSingle()
{
    struct stat info {};
    QCOMPARE(::stat(m_rig->socket().toLocal8Bit().constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_mode & 07777, mode_t(0600));

    // A second daemon on the same path refuses to start; the first goes on serving.
    DaemonProcess second;
    second.start(m_rig->socket());
    const int status = second.waitForExit(kWait);
    QVERIFY(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) != 0);
    DaemonConnection c;
    QVERIFY(m_rig->create(c, QStringLiteral("s")));
    const pid_t shell = shellPid(c, QStringLiteral("s"));

    // SIGTERM: the daemon goes, takes its socket file with it and hangs its shells up.
    m_rig->daemon.stop(SIGTERM);
    QVERIFY(!QFile::exists(m_rig->socket()));
    QVERIFY(processGone(shell, kWait));

    // A socket file left behind by a daemon that died is replaced.
    QVERIFY(makeStaleSocket(m_rig->socket()));
    QVERIFY(!socketAccepts(m_rig->socket()));
    QVERIFY(m_rig->daemon.start(m_rig->socket()));
    DaemonConnection after;
    QVERIFY(m_rig->create(after, QStringLiteral("s")));

    QCOMPARE(QProcess::execute(DaemonProcess::binaryPath(), {QStringLiteral("-bogus")}), 2);

    // A peer of another user is closed at once, even where the file's mode would let it in.
    if (::geteuid() != 0)
        return;
    QCOMPARE(::chmod(m_rig->home().toLocal8Bit().constData(), 0711), 0);
    QCOMPARE(::chmod(m_rig->socket().toLocal8Bit().constData(), 0666), 0);
    QCOMPARE(listAsUser(65534, m_rig->socket()), 1); // the connection ends without a list
    QVERIFY(after.list().has_value());
}

void tst_DaemonConnections::malformedRequestsAreSkipped_data()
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

void tst_DaemonConnections::malformedRequestsAreSkipped()
{
    QFETCH(QByteArray, line);
    DaemonConnection sender, bystander;
    QVERIFY(m_rig->create(sender, QStringLiteral("s")));
    QVERIFY(bystander.connect(m_rig->socket()));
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

void tst_DaemonConnections::oversizedLineDropsOnlyThatConnection()
{
    DaemonConnection flooder, other;
    QVERIFY(m_rig->create(other, QStringLiteral("s")));
    QVERIFY(flooder.connect(m_rig->socket()));
    const QByteArray block(1 << 20, 'a');
    for (int i = 0; i < 65; ++i) {
        if (!flooder.sendRaw(block))
            break; // dropped while still sending
    }
    // It names no session, so other output may still come before the end.
    flooder.waitFor([](const ServerMessage &) { return false; }, kWait);
    QVERIFY(flooder.endOfStream());

    QVERIFY(shellPid(other, QStringLiteral("s")) > 0);
    QVERIFY(m_rig->daemon.isRunning());
}

bool tst_DaemonConnections::floodHeldBack(pid_t sid)
{
    // Each round trip on a connection of its own is a turn of the daemon's loop, in which it reads
    // every terminal it still reads, so a writer it still reads gains something within a few.
    constexpr int stillTurns = 3;
    // Only connected: a shell of its own would take a busy machine seconds to start, while the
    // flooding connection, unread, counts towards the daemon's limit.
    DaemonConnection observer;
    if (!observer.connect(m_rig->socket()))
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

void tst_DaemonConnections::slowReaderLosesNothingAndBoundsMemory()
{
    DaemonConnection c;
    QVERIFY(m_rig->create(c, QStringLiteral("s")));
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
    const qint64 before = residentKiB(m_rig->daemon.pid());

    // About 26 MB once the terminal turns each LF into CR LF; nobody reads it until the daemon
    // holds it back. It ends while its last output still waits in the pty: the end must come
    // after all of it.
    QVERIFY(type(c, QStringLiteral("s"), "echo go$((6*7)); seq 1 3000000; echo do$((6*7))ne; exit 3\n"));
    QVERIFY(floodHeldBack(shell));
    const qint64 peak = residentKiB(m_rig->daemon.pid());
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

void tst_DaemonConnections::endWaitsForOutputHeldBack()
{
    DaemonConnection c;
    QVERIFY(m_rig->create(c, QStringLiteral("quiet")));
    const pid_t quiet = shellPid(c, QStringLiteral("quiet"));
    QVERIFY(quiet > 0);
    QVERIFY(m_rig->create(c, QStringLiteral("flood")));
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

void tst_DaemonConnections::listGoesAheadOfQueuedOutput()
{
    QFile wmem(QStringLiteral("/proc/sys/net/core/wmem_default"));
    if (!wmem.open(QIODevice::ReadOnly) || wmem.readAll().trimmed().toLongLong() > 256 * 1024)
        QSKIP("socket buffers here are too large to tell queued output from output in flight");

    DaemonConnection c;
    QVERIFY(m_rig->create(c, QStringLiteral("s")));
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

QTEST_GUILESS_MAIN(tst_DaemonConnections)
#include "tst_DaemonConnections.moc"
