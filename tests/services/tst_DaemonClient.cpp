#include "DaemonProcess.h"
#include "protocol/ClientMessage.h"
#include "protocol/Protocol.h"
#include "ResidentMemory.h"
#include "ScriptedPeer.h"
#include "services/DaemonClient.h"
#include "services/DaemonError.h"
#include "TestDirs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace wendlark;
using test::ScriptedPeer;
using test::TempDir;

Q_DECLARE_METATYPE(wendlark::ClientMessage)

namespace {

using Code = DaemonError::Code;

const QByteArray outputHi = R"({"type":"session_output","id":"A","data":"aGk="})"
                            "\n";
const QByteArray closedA3 = R"({"type":"session_closed","id":"A","exitCode":3})"
                            "\n";
const QByteArray listTwo =
    R"({"type":"session_list","sessions":[{"id":"s1","created":"c1","title":"bash","alive":true},)"
    R"({"id":"s2","created":"c2","title":"top","alive":false}]})"
    "\n";
const QByteArray listRequest = R"({"type":"list_sessions"})"
                               "\n";

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// A path inside `dir` that is exactly `length` bytes long.
QString pathOfLength(const TempDir &dir, int length)
{
    const QString prefix = dir.path() + QLatin1Char('/');
    return prefix + QString(length - prefix.size(), QLatin1Char('s'));
}

QStringList describe(const QList<DaemonSessionInfo> &sessions)
{
    QStringList out;
    for (const DaemonSessionInfo &s : sessions)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(s.id, s.created, s.title,
                        s.alive ? QStringLiteral("alive") : QStringLiteral("dead"));
    return out;
}

// What the owner of a client sees, in order.
struct Observer {
    QStringList events;
    int ends = 0;

    void watch(DaemonClient &client)
    {
        QObject::connect(&client, &DaemonClient::onOutput,
                         [this](const QString &id, const QByteArray &bytes) {
            events << QStringLiteral("output %1 %2").arg(id, QString::fromUtf8(bytes));
        });
        QObject::connect(&client, &DaemonClient::onSessionClosed,
                         [this](const QString &id, std::optional<qint64> exitCode) {
            events << QStringLiteral("closed %1 %2")
                          .arg(id, exitCode ? QString::number(*exitCode) : QStringLiteral("-"));
        });
        QObject::connect(&client, &DaemonClient::onSessionList,
                         [this](const QList<DaemonSessionInfo> &sessions) {
            events << QStringLiteral("list ") + describe(sessions).join(u',');
        });
        QObject::connect(
            &client, &DaemonClient::foregroundChanged,
            [this](const QString &id, qint64 pid, const QString &program, bool echo, bool canonical) {
            events << QStringLiteral("foreground %1 %2 [%3] %4 %5")
                          .arg(id, QString::number(pid), program,
                               echo ? QStringLiteral("echo") : QStringLiteral("no echo"),
                               canonical ? QStringLiteral("lines") : QStringLiteral("keys"));
            });
        QObject::connect(&client, &DaemonClient::onDisconnected, [this, &client] {
            ++ends;
            events << (client.state() == DaemonClient::State::disconnected
                           ? QStringLiteral("end")
                           : QStringLiteral("end while connected"));
        });
    }
};

// The marker for "nothing more arrives": runs the event loop until every notice the client had
// started to hand on has reached its observer. A notice takes at most two posted steps (a chunk
// of the read loop, then the callback it posts; an end, then its report), so a marker posted in
// two steps now runs after all of them. Only for a client whose read loop has ended, so nothing
// posts from another thread meanwhile.
bool handOnPendingNotices(DaemonClient &client)
{
    bool marker = false;
    QMetaObject::invokeMethod(
        &client,
        [&] {
        QMetaObject::invokeMethod(
            &client, [&] { marker = true; }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return marker; }, 10000);
}

std::optional<DaemonError> perform(DaemonClient &client, const QString &operation,
                                   const QByteArray &payload = QByteArray())
{
    if (operation == QLatin1String("create"))
        return client.sendCreateSession(QStringLiteral("s1"), {{"TERM", "dumb"}, {"HOME", "/h"}});
    if (operation == QLatin1String("resize"))
        return client.sendResize(QStringLiteral("s1"), 120, 40);
    if (operation == QLatin1String("input"))
        return client.sendInput(QStringLiteral("s1"), payload);
    if (operation == QLatin1String("close"))
        return client.sendClose(QStringLiteral("s1"));
    if (operation == QLatin1String("ask list"))
        return client.sendListSessions();
    return client.requestSessionList().error;
}

// A socket bound at `path` that does not listen yet; -1 on failure.
int boundSocket(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What a daemon killed with SIGKILL leaves behind: a socket file that nobody listens on.
bool leaveStaleSocket(const QString &path)
{
    const int fd = boundSocket(path);
    const bool listened = fd >= 0 && ::listen(fd, 1) == 0;
    if (fd >= 0)
        ::close(fd);
    return listened;
}

// The far end of a connection that reads only when the test says so, like a daemon stopped with
// SIGSTOP: what the client sends piles up in the socket, then in the client.
class StalledPeer {
public:
    explicit StalledPeer(const QString &path) : m_listenFd(boundSocket(path))
    {
        if (m_listenFd >= 0 && ::listen(m_listenFd, 1) != 0) {
            ::close(m_listenFd);
            m_listenFd = -1;
        }
    }
    ~StalledPeer()
    {
        for (const int fd : {m_fd, m_listenFd}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    StalledPeer(const StalledPeer &) = delete;
    StalledPeer &operator=(const StalledPeer &) = delete;

    bool accept()
    {
        m_fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        return m_fd >= 0;
    }
    bool write(QByteArrayView bytes) const
    {
        return ::write(m_fd, bytes.data(), size_t(bytes.size())) == bytes.size();
    }
    // Starts reading: runs the event loop, so that the client sends on, and collects until
    // `size` bytes or the end of the stream have arrived.
    QByteArray readUntil(qsizetype size, int timeoutMs = 30000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        const auto buffer = std::make_unique<char[]>(65536);
        while (m_received.size() < size && !m_ended && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            ssize_t n;
            while ((n = ::read(m_fd, buffer.get(), 65536)) > 0)
                m_received.append(buffer.get(), n);
            m_ended = n == 0;
        }
        return m_received;
    }
    bool ended() const { return m_ended; }

private:
    int m_listenFd = -1;
    int m_fd = -1;
    QByteArray m_received;
    bool m_ended = false;
};

QMap<QString, QString> shellEnvironment(const QString &home)
{
    return {{QStringLiteral("SHELL"), QStringLiteral("/bin/sh")},
            {QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin"))},
            {QStringLiteral("HOME"), home},
            {QStringLiteral("TERM"), QStringLiteral("dumb")},
            {QStringLiteral("LANG"), QStringLiteral("C.UTF-8")}};
}

} // namespace

class tst_DaemonClient : public QObject {
    Q_OBJECT

private slots:
    void connectOutcome_data();
    void connectOutcome();
    void connectWhileConnectedDoesNothing();
    void peerOfAnotherUserIsRefused();
    void requestsOnTheWire_data();
    void requestsOnTheWire();
    void readLoopFraming_data();
    void readLoopFraming();
    void listing_data();
    void listing();
    void overlongLineEndsConnection();
    void disconnectReportsEndOnce();
    void closedDescriptorIsNeverReadAgain();
    void releaseStopsReadLoop();
    void sendsWaitInOrderForAPeerThatDoesNotRead();
    void queuePastItsBoundLosesTheConnectionOnce();
    void realDaemonSessionAndAdoption();
    void realDaemonKilled();
    void windowHeldPastTheDaemonsPatienceLosesNothing();
};

void tst_DaemonClient::connectOutcome_data()
{
    QTest::addColumn<int>("pathLength"); // 0: a short path
    QTest::addColumn<QString>("server"); // "listening", "stale" (bound, then closed) or "none"
    QTest::addColumn<int>("code"); // -1: connected
    QTest::addColumn<int>("systemError");

    QTest::newRow("103 bytes") << 103 << "listening" << -1 << 0;
    QTest::newRow("104 bytes, although a server listens")
        << 104 << "listening" << int(Code::pathTooLong) << 0;
    QTest::newRow("200 bytes") << 200 << "none" << int(Code::pathTooLong) << 0;
    QTest::newRow("nothing at the path") << 0 << "none" << int(Code::connectFailed) << ENOENT;
    QTest::newRow("socket left by a dead server")
        << 0 << "stale" << int(Code::connectFailed) << ECONNREFUSED;
}

void tst_DaemonClient::connectOutcome()
{
    QFETCH(int, pathLength);
    QFETCH(QString, server);
    QFETCH(int, code);
    QFETCH(int, systemError);

    TempDir dir;
    const QString path = pathLength ? pathOfLength(dir, pathLength) : dir.file("d.sock");
    std::unique_ptr<ScriptedPeer> peer;
    if (server == QLatin1String("listening")) {
        peer = std::make_unique<ScriptedPeer>(path);
        QVERIFY(peer->isListening());
        peer->serve({});
    } else if (server == QLatin1String("stale")) {
        QVERIFY(leaveStaleSocket(path));
    }

    const int before = openDescriptors();
    DaemonClient client;
    const auto error = client.connect(path);
    if (code < 0) {
        QVERIFY2(!error, qPrintable(error->description()));
        QCOMPARE(client.state(), DaemonClient::State::connected);
        // The listening peer is the one that hears from it.
        QVERIFY(!client.sendClose(QStringLiteral("s1")));
        client.disconnect();
        QVERIFY(peer->waitDone());
        QVERIFY(peer->received().contains(ClientMessage::close(QStringLiteral("s1")).encode()));
        return;
    }
    QVERIFY(error);
    QCOMPARE(int(error->code()), code);
    QCOMPARE(error->systemError(), systemError);
    QCOMPARE(client.state(), DaemonClient::State::disconnected);
    QCOMPARE(openDescriptors(), before);
}

void tst_DaemonClient::connectWhileConnectedDoesNothing()
{
    TempDir dir;
    ScriptedPeer first(dir.file("a.sock"));
    first.serve({});
    DaemonClient client;
    QVERIFY(!client.connect(dir.file("a.sock")));
    const int descriptors = openDescriptors();

    // Not even a missing path is looked at while connected.
    QVERIFY(!client.connect(dir.file("missing.sock")));
    QCOMPARE(client.state(), DaemonClient::State::connected);
    QCOMPARE(openDescriptors(), descriptors);
    // What follows still reaches the first peer.
    QVERIFY(!client.sendClose(QStringLiteral("s1")));
    client.disconnect();
    QVERIFY(first.waitDone());
    QVERIFY(first.received().contains(ClientMessage::close(QStringLiteral("s1")).encode()));
}

void tst_DaemonClient::peerOfAnotherUserIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("a peer of another user needs root to set up");
    TempDir dir;
    const int fd = boundSocket(dir.file("d.sock"));
    QVERIFY(fd >= 0);
    // The kernel records the listener's credentials when it calls listen(): do that as nobody.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 4) != 0)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(fd);
    QVERIFY(child > 0);
    const auto cleanup = qScopeGuard([child] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    });
    QVERIFY(test::waitForSocket(dir.file("d.sock"), 5000));

    const int before = openDescriptors();
    DaemonClient client;
    const auto error = client.connect(dir.file("d.sock"));
    QVERIFY(error);
    QCOMPARE(error->code(), Code::connectFailed);
    QCOMPARE(error->systemError(), EACCES);
    QCOMPARE(client.state(), DaemonClient::State::disconnected);
    QCOMPARE(openDescriptors(), before);
}

void tst_DaemonClient::requestsOnTheWire_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<ClientMessage>("expected");

    const QMap<QString, QString> env{{"TERM", "dumb"}, {"HOME", "/h"}};
    QByteArray large(3 * 1024 * 1024 + 1, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + 3);
    QTest::newRow("create") << "create" << QByteArray()
                            << ClientMessage::createSession(QStringLiteral("s1"), env);
    QTest::newRow("resize") << "resize" << QByteArray()
                            << ClientMessage::resize(QStringLiteral("s1"), 120, 40);
    QTest::newRow("input") << "input" << QByteArray("ls\r\n\x1b[A")
                           << ClientMessage::input(QStringLiteral("s1"), "ls\r\n\x1b[A");
    // Far more than one socket buffer: still one whole line.
    QTest::newRow("large input") << "input" << large
                                 << ClientMessage::input(QStringLiteral("s1"), large);
    QTest::newRow("close") << "close" << QByteArray() << ClientMessage::close(QStringLiteral("s1"));
    QTest::newRow("list") << "list" << QByteArray() << ClientMessage::listSessions();
    QTest::newRow("list, answered later") << "ask list" << QByteArray() << ClientMessage::listSessions();
}

void tst_DaemonClient::requestsOnTheWire()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, payload);
    QFETCH(ClientMessage, expected);

    DaemonClient unconnected;
    const auto unsent = perform(unconnected, operation, payload);
    QVERIFY(unsent);
    QCOMPARE(unsent->code(), Code::notConnected);

    TempDir dir;
    ScriptedPeer peer(dir.file("d.sock"));
    peer.serve({R"({"type":"session_list","sessions":[]})"
                "\n"}); // answers a listing at once
    DaemonClient client;
    QVERIFY(!client.connect(dir.file("d.sock"), false));
    QVERIFY(!perform(client, operation, payload));
    // What the socket did not take at once goes out while the event loop runs; disconnecting
    // would drop it.
    QTRY_VERIFY_WITH_TIMEOUT(peer.received().endsWith('\n'), 10000);
    client.disconnect();
    QVERIFY(peer.waitDone());

    const QByteArray wire = peer.received();
    QVERIFY(wire.endsWith('\n'));
    QCOMPARE(wire.count('\n'), 1);
    const auto message = ClientMessage::decode(wire.chopped(1));
    QVERIFY(message);
    QCOMPARE(*message, expected);
}

void tst_DaemonClient::readLoopFraming_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("message split across two reads")
        << QList<QByteArray>{outputHi.left(20), outputHi.mid(20)} << QStringList{"output A hi"};
    QTest::newRow("split just before the line feed")
        << QList<QByteArray>{outputHi.chopped(1), "\n"} << QStringList{"output A hi"};
    QTest::newRow("two messages in one read")
        << QList<QByteArray>{outputHi + closedA3} << QStringList{"output A hi", "closed A 3"};
    QTest::newRow("messages in separate reads keep their order")
        << QList<QByteArray>{closedA3, outputHi} << QStringList{"closed A 3", "output A hi"};
    QTest::newRow("closed without exit code")
        << QList<QByteArray>{R"({"type":"session_closed","id":"B"})"
                             "\n"}
        << QStringList{"closed B -"};
    QTest::newRow("bad lines, then a good one in the same read")
        << QList<QByteArray>{QByteArray("not json\n")
                             + R"({"type":"session_closed","id":"A","exitCode":"3"})"
                               "\n"
                             + R"({"type":"session_resized","id":"A","cols":80})"
                               "\n"
                             + R"({"type":"session_output","id":"A","data":"!!!!"})"
                               "\n"
                             + R"({"type":"session_output","id":"A"})"
                               "\n"
                             + R"({"type":"session_output","data":"aGk="})"
                               "\n"
                             + R"({"type":"session_closed","exitCode":3})"
                               "\n"
                             + listTwo + "\n" + outputHi}
        << QStringList{"list s1 c1 bash alive,s2 c2 top dead", "output A hi"};
    // An older daemon's notice says nothing of canonical mode: whole lines, as before.
    QTest::newRow("foreground notices; one without its pid or echo is not handed on") << QList<
        QByteArray>{
        R"({"type":"session_foreground","id":"A","pid":41,"program":"vim","echo":true,"canonical":false})"
        "\n"
        R"({"type":"session_foreground","id":"A","program":"vim","echo":true})"
        "\n"
        R"({"type":"session_foreground","id":"A","pid":41,"program":"vim"})"
        "\n"
        R"({"type":"session_foreground","id":"A","pid":40,"program":"","echo":false})"
        "\n"} << QStringList{"foreground A 41 [vim] echo keys", "foreground A 40 [] no echo lines"};
    QTest::newRow("unfinished last line is not handled")
        << QList<QByteArray>{outputHi + R"({"type":"session_closed","id":"A"})"}
        << QStringList{"output A hi"};
}

void tst_DaemonClient::readLoopFraming()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, events);

    TempDir dir;
    ScriptedPeer peer(dir.file("d.sock"));
    peer.serve(chunks, true);
    DaemonClient client;
    Observer observer;
    observer.watch(client);
    QVERIFY(!client.connect(dir.file("d.sock")));

    QTRY_COMPARE_WITH_TIMEOUT(observer.ends, 1, 10000);
    // The end is reported after every line that came before it.
    QCOMPARE(observer.events, events << "end");
}

void tst_DaemonClient::listing_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<bool>("peerCloses");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QStringList>("sessions");
    QTest::addColumn<QStringList>("eventsAfter"); // seen by the read loop started afterwards

    const QStringList two{"s1 c1 bash alive", "s2 c2 top dead"};
    QTest::newRow("reply") << QList<QByteArray>{listTwo} << false << true << two << QStringList();
    QTest::newRow("empty list") << QList<QByteArray>{R"({"type":"session_list","sessions":[]})"
                                                     "\n"}
                                << false << true << QStringList() << QStringList();
    QTest::newRow("reply split across reads")
        << QList<QByteArray>{listTwo.left(30), listTwo.mid(30)} << false << true << two << QStringList();
    QTest::newRow("reply preceded by another line")
        << QList<QByteArray>{outputHi + listTwo} << false << true << two << QStringList();
    QTest::newRow("list without sessions does not end the listing")
        << QList<QByteArray>{R"({"type":"session_list"})"
                             "\n",
                             listTwo}
        << false << true << two << QStringList();
    QTest::newRow("lines behind the reply go to the read loop")
        << QList<QByteArray>{listTwo + outputHi + closedA3} << true << true << two
        << QStringList{"output A hi", "closed A 3"};
    QTest::newRow("peer closes during the listing")
        << QList<QByteArray>{outputHi} << true << false << QStringList() << QStringList();
    QTest::newRow("no reply within the time-out")
        << QList<QByteArray>{} << false << false << QStringList() << QStringList();
}

void tst_DaemonClient::listing()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(bool, peerCloses);
    QFETCH(bool, listed);
    QFETCH(QStringList, sessions);
    QFETCH(QStringList, eventsAfter);

    TempDir dir;
    ScriptedPeer peer(dir.file("d.sock"));
    peer.serve(chunks, peerCloses, true);
    DaemonClient client;
    Observer observer;
    observer.watch(client);
    QVERIFY(!client.connect(dir.file("d.sock"), false));

    const auto result = client.requestSessionList();
    if (!listed) {
        QVERIFY(result.error);
        QCOMPARE(result.error->code(), Code::disconnected);
    } else {
        QVERIFY2(!result.error, qPrintable(result.error->description()));
        QCOMPARE(describe(result.sessions), sessions);
        client.startReadLoopIfNeeded();
        if (!peerCloses) {
            // The loop that takes over blocks for as long as the daemon stays quiet: well past
            // the listing's wait, the next line still arrives as a line, not as an end.
            QTest::qWait(DaemonClient::listingReadTimeoutMs * 2);
            QVERIFY(peer.write(outputHi));
            eventsAfter << "output A hi";
            QTRY_COMPARE_WITH_TIMEOUT(observer.events, eventsAfter, 10000);
        }
        peer.closeConnection();
        QTRY_COMPARE_WITH_TIMEOUT(observer.ends, 1, 10000);
        QCOMPARE(observer.events, eventsAfter << "end");
    }
    client.disconnect();
    QVERIFY(peer.waitDone());
    QCOMPARE(peer.received(), listRequest);
}

void tst_DaemonClient::overlongLineEndsConnection()
{
    TempDir dir;
    ScriptedPeer peer(dir.file("d.sock"));
    peer.serve({QByteArray(DaemonClient::maxLineLength + 1, 'x'), "\n" + outputHi});
    DaemonClient client;
    Observer observer;
    observer.watch(client);
    QVERIFY(!client.connect(dir.file("d.sock")));

    QTRY_COMPARE_WITH_TIMEOUT(observer.ends, 1, 60000);
    QVERIFY(peer.waitDone());
    // Neither the line behind the long one nor a second end follows.
    QVERIFY(handOnPendingNotices(client));
    QCOMPARE(observer.events, QStringList{"end"});
    QCOMPARE(client.state(), DaemonClient::State::disconnected);
}

void tst_DaemonClient::disconnectReportsEndOnce()
{
    TempDir dir;
    ScriptedPeer peer(dir.file("d.sock"));
    peer.serve({});
    DaemonClient client;
    Observer observer;
    observer.watch(client);
    QVERIFY(!client.connect(dir.file("d.sock")));
    QVERIFY(peer.write(outputHi));
    QTRY_COMPARE_WITH_TIMEOUT(observer.events, QStringList{"output A hi"}, 10000);

    client.disconnect();
    QCOMPARE(client.state(), DaemonClient::State::disconnected);
    QVERIFY(peer.waitDone()); // the peer saw the connection end
    QTRY_COMPARE_WITH_TIMEOUT(observer.ends, 1, 10000);
    QVERIFY(handOnPendingNotices(client));
    QCOMPARE(observer.events, (QStringList{"output A hi", "end"}));
}

void tst_DaemonClient::closedDescriptorIsNeverReadAgain()
{
    TempDir dir;
    ScriptedPeer first(dir.file("a.sock"));
    first.serve({});
    ScriptedPeer second(dir.file("b.sock"));
    second.serve({});

    DaemonClient old;
    Observer oldObserver;
    oldObserver.watch(old);
    QVERIFY(!old.connect(dir.file("a.sock")));
    // Once this has arrived, the old loop is back in a blocking read.
    QVERIFY(first.write(outputHi));
    QTRY_COMPARE_WITH_TIMEOUT(oldObserver.events, QStringList{"output A hi"}, 10000);
    old.disconnect();
    // The next socket most likely gets the number just closed; a loop still reading that number
    // would take the new connection's bytes.
    DaemonClient fresh;
    Observer freshObserver;
    freshObserver.watch(fresh);
    QVERIFY(!fresh.connect(dir.file("b.sock")));
    // Would wake a read still pending on the old connection, which would then read on.
    (void)first.write(R"({"type":"session_output","id":"old","data":"aGk="})"
                      "\n");
    QVERIFY(second.write(outputHi));

    QTRY_COMPARE_WITH_TIMEOUT(freshObserver.events, QStringList{"output A hi"}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(oldObserver.events, (QStringList{"output A hi", "end"}), 10000);
}

void tst_DaemonClient::releaseStopsReadLoop()
{
    TempDir dir;
    ScriptedPeer peer(dir.file("d.sock"));
    peer.serve({});
    const int before = openDescriptors();
    {
        DaemonClient client;
        QVERIFY(!client.connect(dir.file("d.sock")));
        QVERIFY(peer.write(outputHi));
    }
    QVERIFY(peer.waitDone()); // the loop's duplicate is closed too, or the peer would wait on
    // Only the peer's end of the connection remains.
    QCOMPARE(openDescriptors(), before + 1);
}

void tst_DaemonClient::sendsWaitInOrderForAPeerThatDoesNotRead()
{
    TempDir dir;
    StalledPeer peer(dir.file("d.sock"));
    DaemonClient client;
    Observer observer;
    observer.watch(client);
    QVERIFY(!client.connect(dir.file("d.sock")));
    QVERIFY(peer.accept());

    // Far more than the socket holds: pastes of distinct bytes with small requests between them.
    QByteArray expected;
    for (int i = 0; i < 8; ++i) {
        const QByteArray paste(1024 * 1024, char('a' + i));
        const ClientMessage messages[] = {ClientMessage::input(QStringLiteral("s1"), paste),
                                          ClientMessage::resize(QStringLiteral("s1"), 80 + i, 24)};
        for (const ClientMessage &message : messages)
            expected += message.encode();
        // Each call returns at once, and a line that has to wait is not an error.
        QVERIFY(!client.sendInput(QStringLiteral("s1"), paste));
        QVERIFY(!client.sendResize(QStringLiteral("s1"), 80 + i, 24));
    }
    QCOMPARE(client.state(), DaemonClient::State::connected);

    // Byte for byte: every line whole, in the order sent.
    QCOMPARE(peer.readUntil(expected.size()), expected);
    // The read loop went on blocking in its reads all the while.
    QVERIFY(peer.write(outputHi));
    QTRY_COMPARE_WITH_TIMEOUT(observer.events, QStringList{"output A hi"}, 10000);
}

void tst_DaemonClient::queuePastItsBoundLosesTheConnectionOnce()
{
    TempDir dir;
    StalledPeer peer(dir.file("d.sock"));
    DaemonClient client;
    Observer observer;
    observer.watch(client);
    QVERIFY(!client.connect(dir.file("d.sock")));
    QVERIFY(peer.accept());

    const QByteArray paste(4 * 1024 * 1024, 'p');
    const qsizetype lineSize = ClientMessage::input(QStringLiteral("s1"), paste).encode().size();
    qsizetype accepted = 0;
    std::optional<DaemonError> error;
    while (!error && accepted * lineSize <= 2 * DaemonClient::maxQueuedBytes) {
        error = client.sendInput(QStringLiteral("s1"), paste);
        if (!error)
            ++accepted;
    }
    QVERIFY(error);
    QCOMPARE(error->code(), Code::writeFailed);
    QCOMPARE(error->systemError(), ENOBUFS);
    QCOMPARE(client.state(), DaemonClient::State::disconnected);
    // Lost like a daemon that went away: the peer reads what the socket held, then the end.
    const qsizetype sent = peer.readUntil(accepted * lineSize).size();
    QVERIFY(peer.ended());
    // Exactly at the bound: what waited in the client fitted it, one more line did not.
    const qsizetype waiting = accepted * lineSize - sent;
    QVERIFY2(waiting <= DaemonClient::maxQueuedBytes, qPrintable(QString::number(waiting)));
    QVERIFY2(waiting + lineSize > DaemonClient::maxQueuedBytes, qPrintable(QString::number(waiting)));

    QTRY_COMPARE_WITH_TIMEOUT(observer.ends, 1, 10000);
    // Both the read loop and the failed send noticed the end: it is reported once.
    QVERIFY(handOnPendingNotices(client));
    QCOMPARE(observer.events, QStringList{"end"});
    const auto after = client.sendInput(QStringLiteral("s1"), "ls\r");
    QVERIFY(after);
    QCOMPARE(after->code(), Code::notConnected);
}

void tst_DaemonClient::realDaemonSessionAndAdoption()
{
    TempDir dir;
    const QString socketPath = dir.file("d.sock");
    test::DaemonProcess daemon;
    QVERIFY(daemon.start(socketPath, dir.file("d.log")));

    DaemonClient tab;
    QMap<QString, QByteArray> tabOutput;
    std::optional<std::optional<qint64>> closed;
    QObject::connect(&tab, &DaemonClient::onOutput,
                     [&](const QString &id, const QByteArray &bytes) { tabOutput[id] += bytes; });
    QObject::connect(&tab, &DaemonClient::onSessionClosed,
                     [&](const QString &, std::optional<qint64> code) { closed = code; });
    QVERIFY(!tab.connect(socketPath));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QVERIFY(!tab.sendCreateSession(id, shellEnvironment(dir.path())));
    QVERIFY(!tab.sendResize(id, 100, 30));
    // The typed command does not hold the text it prints.
    QVERIFY(!tab.sendInput(id, "echo wl$((6*7))ok\r"));
    QTRY_VERIFY_WITH_TIMEOUT(tabOutput.value(id).contains("wl42ok"), 10000);

    // Start-up adoption: a fresh connection lists without reading, then goes on as a tab's.
    DaemonClient adopter;
    QByteArray adoptedOutput;
    QObject::connect(&adopter, &DaemonClient::onOutput,
                     [&](const QString &sessionId, const QByteArray &bytes) {
        if (sessionId == id)
            adoptedOutput += bytes;
    });
    QVERIFY(!adopter.connect(socketPath, false));
    const auto listing = adopter.requestSessionList();
    QVERIFY2(!listing.error, qPrintable(listing.error->description()));
    const auto it = std::find_if(listing.sessions.cbegin(), listing.sessions.cend(),
                                 [&](const DaemonSessionInfo &s) { return s.id == id; });
    QVERIFY(it != listing.sessions.cend());
    QVERIFY(it->alive);
    adopter.startReadLoopIfNeeded();
    QVERIFY(!adopter.sendResize(id, 90, 25));
    QVERIFY(!adopter.sendInput(id, "echo wl$((7*7))ok\r"));
    QTRY_VERIFY_WITH_TIMEOUT(adoptedOutput.contains("wl49ok"), 10000);

    // The shell's end reaches the connections that use the session, with its exit status.
    QVERIFY(!tab.sendInput(id, "exit 7\r"));
    QTRY_VERIFY_WITH_TIMEOUT(closed.has_value(), 10000);
    QCOMPARE(*closed, std::optional<qint64>(7));
}

void tst_DaemonClient::realDaemonKilled()
{
    TempDir dir;
    test::DaemonProcess daemon;
    QVERIFY(daemon.start(dir.file("d.sock"), dir.file("d.log")));
    DaemonClient client;
    Observer observer;
    observer.watch(client);
    QVERIFY(!client.connect(dir.file("d.sock")));

    daemon.stop(SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(observer.ends, 1, 10000);
    QCOMPARE(observer.events, QStringList{"end"});

    // A write to the dead peer fails with the broken-pipe error instead of a SIGPIPE.
    const auto error = client.sendInput(QStringLiteral("s1"), "ls\r");
    QVERIFY(error);
    QCOMPARE(error->code(), Code::writeFailed);
    QCOMPARE(error->systemError(), EPIPE);
    QCOMPARE(client.state(), DaemonClient::State::disconnected);
    // The failed send noticed the end again; it is not reported twice.
    QVERIFY(handOnPendingNotices(client));
    QCOMPARE(observer.ends, 1);
}

// While the main thread is held, the read loop stops taking what the daemon sends (bar a small
// share now and then), so the shell waits instead of the app's memory growing; and the daemon,
// seeing it still read, keeps the connection past its stall limit: nothing is lost.
void tst_DaemonClient::windowHeldPastTheDaemonsPatienceLosesNothing()
{
    TempDir dir;
    const QString socketPath = dir.file("d.sock");
    test::DaemonProcess daemon;
    QVERIFY(daemon.start(socketPath, dir.file("d.log")));

    DaemonClient tab;
    QByteArray output;
    int ends = 0;
    QObject::connect(&tab, &DaemonClient::onOutput,
                     [&](const QString &, const QByteArray &bytes) { output += bytes; });
    QObject::connect(&tab, &DaemonClient::onDisconnected, [&] { ++ends; });
    QVERIFY(!tab.connect(socketPath));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QVERIFY(!tab.sendCreateSession(id, shellEnvironment(dir.path())));
    QVERIFY(!tab.sendResize(id, 100, 30));
    QVERIFY(!tab.sendInput(id, "stty -echo; echo rea$((1+1))dy\r"));
    QTRY_VERIFY_WITH_TIMEOUT(output.contains("rea2dy"), 10000);

    // Several times what the app may hold, and more than the daemon keeps for a client.
    constexpr int kLines = 3'000'000;
    QVERIFY(!tab.sendInput(id, "echo sta$((0+1))rt; seq 1 " + QByteArray::number(kLines)
                                   + "; echo fin$((2*3))ished\r"));
    const qint64 before = test::residentKiB(::getpid());
    std::this_thread::sleep_for(std::chrono::milliseconds(protocol::stallLimitMs + 1500));
    const qint64 held = test::residentKiB(::getpid()) - before;
    // What the app may hold and a little more, far below the 22 MiB the shell prints.
    QVERIFY2(held < 12 * 1024,
             qPrintable(QStringLiteral("grew by %1 KiB while the window was held").arg(held)));

    QTRY_VERIFY_WITH_TIMEOUT(output.contains("fin6ished"), 60000);
    QCOMPARE(ends, 0);
    const qsizetype start = output.indexOf("sta1rt\r\n");
    QVERIFY(start >= 0);
    const QByteArray printed = output.mid(start + 8, output.indexOf("fin6ished") - start - 8);
    qint64 expected = 1;
    for (const QByteArray &line : printed.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QCOMPARE(line.trimmed(), QByteArray::number(expected));
        ++expected;
    }
    QCOMPARE(expected, kLines + 1);
    // And the shell still answers on the same connection.
    QVERIFY(!tab.sendInput(id, "echo sti$((3*3))ll\r"));
    QTRY_VERIFY_WITH_TIMEOUT(output.contains("sti9ll"), 10000);
}

QTEST_GUILESS_MAIN(tst_DaemonClient)
#include "tst_DaemonClient.moc"
