#include "net/HttpServer.h"
#include "NetPeers.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace wendlark;
using netpeers::RawClient;

// Plain requests over real TCP: the exact bytes a browser or a probe would get back.
class tst_HttpServer : public QObject {
    Q_OBJECT

private slots:
    void listensOnChosenPortAndReportsIt();
    void answersExactly_data();
    void answersExactly();
    void keepsAliveAndAnswersPipelinedRequestsInOrder();
    void requestTimeout_data();
    void requestTimeout();
    void fullServerGivesOnlyWaitingSlotsToNewcomers_data();
    void fullServerGivesOnlyWaitingSlotsToNewcomers();
    void aPipelinerThatNeverReadsIsStoppedThenClosedWhileOthersAreServed();
    void pipelinedAnswersHeldBackByTheBoundAllArriveInOrder();
    void curlSeesTheHeadersAsGiven();
};

namespace {

const QByteArray kPage = "<!doctype html><title>panel</title>\xc3\xa9";
// About as large as a request that fits the header bound, so a pipeliner's requests cost it what
// their answers would cost us.
const QByteArray kBigBody(16 * 1024, 'b');

// A client on a plain descriptor, for what Qt's own socket hides: it never reads unless asked,
// and it keeps its end open after the server's.
class PosixClient {
public:
    explicit PosixClient(quint16 port, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~PosixClient() { ::close(m_fd); }
    PosixClient(const PosixClient &) = delete;
    PosixClient &operator=(const PosixClient &) = delete;

    bool connected() const { return m_connected; }
    // How much of `bytes` the kernel took; 0 when it would block, -1 when the connection is gone.
    qint64 sendSome(QByteArrayView bytes)
    {
        const ssize_t sent = ::send(m_fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent >= 0)
            return sent;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
    bool writable() const { return events() & POLLOUT; }
    // Reset by the server, or ended by it and read to the end.
    bool reset() const { return events() & POLLERR; }
    // Reads what has arrived; false once the server's end is reached.
    bool readAvailable()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (got > 0) {
                m_received.append(buffer, got);
                continue;
            }
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    const QByteArray &received() const { return m_received; }

private:
    short events() const
    {
        pollfd p{m_fd, POLLOUT, 0};
        return ::poll(&p, 1, 0) > 0 ? p.revents : 0;
    }

    int m_fd = -1;
    bool m_connected = false;
    QByteArray m_received;
};

std::unique_ptr<HttpServer> startServer(const HttpServerLimits &limits = {})
{
    auto server = std::make_unique<HttpServer>(limits);
    server->route("GET", "/", [](const HttpRequest &) {
        HttpResponse response;
        // A wrong length from a caller must never reach the wire.
        response.headers = {{"Content-Type", "text/html; charset=utf-8"},
                            {"Cache-Control", "no-cache, no-store, must-revalidate"},
                            {"Content-Length", "1"}};
        response.body = kPage;
        return response;
    });
    server->route("GET", "/health", [](const HttpRequest &) {
        HttpResponse response;
        response.body = "ok";
        return response;
    });
    server->route("GET", "/echo", [](const HttpRequest &request) {
        HttpResponse response;
        response.body = request.query.queryItemValue("t", QUrl::FullyDecoded).toUtf8() + '|'
                      + request.header("x-probe");
        return response;
    });
    server->route("GET", "/big", [](const HttpRequest &) {
        HttpResponse response;
        response.body = kBigBody;
        return response;
    });
    server->webSocketRoute("/session", {}, {});
    if (!server->listen(QHostAddress::LocalHost, 0))
        return nullptr;
    return server;
}

QByteArray statusLine(const QByteArray &answer)
{
    return answer.left(answer.indexOf("\r\n"));
}

} // namespace

void tst_HttpServer::listensOnChosenPortAndReportsIt()
{
    HttpServer server;
    QSignalSpy listening(&server, &HttpServer::listening);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QCOMPARE(listening.size(), 1);
    const quint16 port = listening.at(0).at(1).value<quint16>();
    QVERIFY(port != 0);
    QCOMPARE(server.serverPort(), port);
    QCOMPARE(listening.at(0).at(0).value<QHostAddress>(), QHostAddress(QHostAddress::LocalHost));

    // The port is really ours: a second server cannot take it, and says why.
    HttpServer second;
    QSignalSpy secondListening(&second, &HttpServer::listening);
    QVERIFY(!second.listen(QHostAddress::LocalHost, port));
    QVERIFY(!second.errorString().isEmpty());
    QCOMPARE(secondListening.size(), 0);
}

void tst_HttpServer::answersExactly_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expectedStatus");
    // Empty: only the status line is checked.
    QTest::addColumn<QByteArray>("expectedWhole");

    const QByteArray pageAnswer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                  "Cache-Control: no-cache, no-store, must-revalidate\r\n"
                                  "Content-Length: "
                                + QByteArray::number(kPage.size()) + "\r\n\r\n" + kPage;
    const QByteArray okAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

    QTest::newRow("page, headers as given and the true length")
        << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK") << pageAnswer;
    QTest::newRow("health, no header but the length")
        << QByteArray("GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK") << okAnswer;
    QTest::newRow("query does not change the route")
        << QByteArray("GET /health?t=abc&x=1 HTTP/1.0\r\n\r\n") << QByteArray("HTTP/1.1 200 OK")
        << okAnswer;
    QTest::newRow("absolute target") << QByteArray("GET http://127.0.0.1/health HTTP/1.0\r\n\r\n")
                                     << QByteArray("HTTP/1.1 200 OK") << okAnswer;
    QTest::newRow("query and headers reach the handler")
        << QByteArray("GET /echo?t=tok%2Fen HTTP/1.0\r\nX-Probe: seen\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\ntok/en|seen");
    QTest::newRow("chunked body is read and the request answered")
        << QByteArray("GET /health HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close"
                      "\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK") << okAnswer;
    QTest::newRow("unknown path") << QByteArray("GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n")
                                  << QByteArray("HTTP/1.1 404 Not Found") << QByteArray();
    QTest::newRow("path differs only by case") << QByteArray("GET /HEALTH HTTP/1.1\r\nHost: x\r\n\r\n")
                                               << QByteArray("HTTP/1.1 404 Not Found") << QByteArray();
    QTest::newRow("wrong method") << QByteArray(
        "POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n")
                                  << QByteArray("HTTP/1.1 405 Method Not Allowed") << QByteArray();
    QTest::newRow("websocket path without upgrade")
        << QByteArray("GET /session HTTP/1.1\r\nHost: x\r\n\r\n")
        << QByteArray("HTTP/1.1 426 Upgrade Required") << QByteArray();
    QTest::newRow("upgrade to a path without websocket")
        << netpeers::upgradeRequest("/nothing") << QByteArray("HTTP/1.1 404 Not Found") << QByteArray();
    QTest::newRow("garbage") << QByteArray("GARBAGE\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request")
                             << QByteArray();
    QTest::newRow("tls hello on the plain port")
        << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)
        << QByteArray("HTTP/1.1 400 Bad Request") << QByteArray();
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost x\r\n\r\n")
                                          << QByteArray("HTTP/1.1 400 Bad Request") << QByteArray();
    QTest::newRow("asterisk target") << QByteArray("OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n")
                                     << QByteArray("HTTP/1.1 400 Bad Request") << QByteArray();
    QTest::newRow("conflicting lengths")
        << QByteArray("GET /health HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab")
        << QByteArray("HTTP/1.1 400 Bad Request") << QByteArray();
    const HttpServerLimits limits;
    QTest::newRow("header just too large")
        << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(limits.maxHeaderBytes, 'a') + "\r\n\r\n")
        << QByteArray("HTTP/1.1 431 Request Header Fields Too Large") << QByteArray();
    QTest::newRow("header line that never ends")
        << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(4 * limits.maxHeaderBytes, 'a'))
        << QByteArray("HTTP/1.1 431 Request Header Fields Too Large") << QByteArray();
    QTest::newRow("body too large") << QByteArray(
        "GET /health HTTP/1.1\r\nContent-Length: " + QByteArray::number(limits.maxBodyBytes + 1)
        + "\r\n\r\n" + QByteArray(limits.maxBodyBytes + 1, 'b'))
                                    << QByteArray("HTTP/1.1 413 Content Too Large") << QByteArray();
}

void tst_HttpServer::answersExactly()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expectedStatus);
    QFETCH(QByteArray, expectedWhole);

    const auto server = startServer();
    QVERIFY(server);
    // A connection already open with half a request must not be harmed by the bad one.
    RawClient bystander(server->serverPort());
    bystander.send("GET /health HTTP/1.1\r\nHost: x\r\n");

    const QByteArray answer = netpeers::exchange(server->serverPort(), request);
    QCOMPARE(statusLine(answer), expectedStatus);
    if (!expectedWhole.isEmpty())
        QCOMPARE(answer, expectedWhole);
    else
        QVERIFY(answer.contains("\r\nConnection: close\r\n"));

    bystander.send("Connection: close\r\n\r\n");
    QVERIFY(bystander.waitForClose());
    QCOMPARE(statusLine(bystander.received()), QByteArray("HTTP/1.1 200 OK"));
}

void tst_HttpServer::keepsAliveAndAnswersPipelinedRequestsInOrder()
{
    const auto server = startServer();
    QVERIFY(server);
    RawClient client(server->serverPort());
    client.send("GET /echo?t=one HTTP/1.1\r\nHost: x\r\n\r\n"
                "GET /echo?t=two HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray first = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\none|";
    const QByteArray second = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ntwo|";
    QVERIFY(client.waitForBytes(first.size() + second.size()));
    QCOMPARE(client.received(), first + second);

    // Still open after both; the third request asks to close.
    QVERIFY(client.connected());
    client.send("GET /echo?t=end HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QVERIFY(client.waitForClose());
    QCOMPARE(client.received(), first + second + "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nend|");
}

void tst_HttpServer::requestTimeout_data()
{
    QTest::addColumn<QByteArray>("partial");
    QTest::addColumn<QByteArray>("expectedStatus");
    QTest::newRow("half a request is answered 408")
        << QByteArray("GET /health HTTP/1.1\r\nHo") << QByteArray("HTTP/1.1 408 Request Timeout");
    QTest::newRow("silent connection is closed without a word") << QByteArray() << QByteArray();
}

void tst_HttpServer::requestTimeout()
{
    QFETCH(QByteArray, partial);
    QFETCH(QByteArray, expectedStatus);

    HttpServerLimits limits;
    limits.headerTimeout = std::chrono::milliseconds(200);
    const auto server = startServer(limits);
    QVERIFY(server);
    RawClient slow(server->serverPort());
    if (!partial.isEmpty())
        slow.send(partial);
    QVERIFY(slow.waitForClose(int(limits.headerTimeout.count()) * 10));
    QCOMPARE(statusLine(slow.received()), expectedStatus);

    // The server goes on serving.
    QCOMPARE(statusLine(netpeers::exchange(server->serverPort(), "GET /health HTTP/1.0\r\n\r\n")),
             QByteArray("HTTP/1.1 200 OK"));
}

void tst_HttpServer::fullServerGivesOnlyWaitingSlotsToNewcomers_data()
{
    QTest::addColumn<bool>("perAddress");
    QTest::addColumn<bool>("occupantsWait");
    QTest::newRow("at the cap, every connection in use") << false << false;
    QTest::newRow("at the cap, connections waiting for a request") << false << true;
    QTest::newRow("one address at its limit, in use") << true << false;
    QTest::newRow("one address at its limit, waiting") << true << true;
}

// At the cap a newcomer takes the place of the oldest connection that has not sent a whole
// request; where every connection is in use (here upgraded), it is refused at once instead. A
// client at its own limit is refused at once either way, and keeps what it holds.
void tst_HttpServer::fullServerGivesOnlyWaitingSlotsToNewcomers()
{
    QFETCH(bool, perAddress);
    QFETCH(bool, occupantsWait);
    HttpServerLimits limits;
    limits.maxConnections = perAddress ? 6 : 3;
    limits.maxConnectionsPerAddress = 2;
    // Loopback counts as one peer for the address limit only where that limit is tried.
    limits.loopbackIsOnePeer = perAddress;
    const int occupants = perAddress ? limits.maxConnectionsPerAddress : limits.maxConnections;
    const auto server = startServer(limits);
    QVERIFY(server);
    const quint16 port = server->serverPort();

    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < occupants; ++i) {
        open.push_back(std::make_unique<RawClient>(port));
        if (occupantsWait) {
            open.back()->send("GET /echo?t=" + QByteArray::number(i) + " HTTP/1.1\r\n");
            continue;
        }
        open.back()->send(netpeers::upgradeRequest("/session"));
        QVERIFY(open.back()->waitForBytes(12));
        QVERIFY(open.back()->received().startsWith("HTTP/1.1 101"));
    }
    // Connections are taken in the order they were made, so every newcomer below comes after
    // the occupants, whether or not they have sent a byte.

    if (perAddress || !occupantsWait) {
        PosixClient refused(port);
        QVERIFY(refused.connected());
        QVERIFY(refused.sendSome("GET /health HTTP/1.0\r\n\r\n") > 0);
        QVERIFY(netpeers::waitUntil([&] { return !refused.readAvailable(); }));
        QCOMPARE(statusLine(refused.received()), QByteArray("HTTP/1.1 503 Service Unavailable"));
        // Closed at once, not kept to read what follows: what the peer sends next meets a reset.
        // (Before the request timeout, which would end it too.)
        QVERIFY(refused.sendSome("marker") > 0);
        QVERIFY(
            netpeers::waitUntil([&] { return refused.reset(); }, int(limits.headerTimeout.count()) / 2));
        for (const auto &occupant : open)
            QVERIFY(occupant->connected());
        // Those waiting for their request to end are still served.
        for (int i = 0; occupantsWait && i < occupants; ++i) {
            open[size_t(i)]->send("Connection: close\r\n\r\n");
            QVERIFY(open[size_t(i)]->waitForClose());
            QVERIFY(open[size_t(i)]->received().endsWith("\r\n\r\n" + QByteArray::number(i) + '|'));
        }
        return;
    }

    // The newcomer is served; the oldest waiting one is closed without an answer.
    QCOMPARE(statusLine(netpeers::exchange(port, "GET /health HTTP/1.0\r\n\r\n")),
             QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(open.front()->waitForClose());
    QVERIFY(open.front()->received().isEmpty());
    // The others are served as if nothing happened.
    for (int i = 1; i < occupants; ++i) {
        open[size_t(i)]->send("Connection: close\r\n\r\n");
        QVERIFY(open[size_t(i)]->waitForClose());
        QVERIFY(open[size_t(i)]->received().endsWith("\r\n\r\n" + QByteArray::number(i) + '|'));
    }
}

void tst_HttpServer::aPipelinerThatNeverReadsIsStoppedThenClosedWhileOthersAreServed()
{
    HttpServerLimits limits;
    limits.outputHighWaterBytes = 64 * 1024;
    limits.outputStallTimeout = std::chrono::milliseconds(1000);
    // The pipeliner and one honest client at a time.
    limits.maxConnections = 2;
    const auto server = startServer(limits);
    QVERIFY(server);
    const quint16 port = server->serverPort();

    // Requests as large as their answers: were every one answered into memory, the bound on what
    // it may send would be this much of ours. The kernel's own buffers take far less.
    const qint64 bound = 256 * 1024 * 1024;
    const QByteArray request = "GET /big HTTP/1.1\r\nHost: x\r\nX-Pad: "
                             + QByteArray(limits.maxHeaderBytes / 2, 'p') + "\r\n\r\n";
    QByteArray stream;
    for (int i = 0; i < 64; ++i)
        stream += request;

    PosixClient pipeliner(port, 4096);
    QVERIFY(pipeliner.connected());
    qint64 sent = 0;
    bool honestServed = false;
    while (sent < bound && !pipeliner.reset()) {
        const qint64 took = pipeliner.sendSome(QByteArrayView(stream).sliced(sent % stream.size()));
        if (took < 0)
            break;
        sent += took;
        if (took > 0)
            continue;
        // The server's turn: until it reads again, or gives up on this peer.
        netpeers::waitUntil([&] { return pipeliner.writable() || pipeliner.reset(); },
                            int(limits.outputStallTimeout.count()) * 4);
        if (!honestServed) {
            // Another client meanwhile is served as usual.
            QCOMPARE(statusLine(netpeers::exchange(port, "GET /health HTTP/1.0\r\n\r\n")),
                     QByteArray("HTTP/1.1 200 OK"));
            honestServed = true;
        }
    }
    QVERIFY2(
        sent < bound,
        qPrintable(QStringLiteral("the server read %1 bytes from a client that never reads").arg(sent)));
    QVERIFY(honestServed);
    QVERIFY(netpeers::waitUntil([&] { return pipeliner.reset(); },
                                int(limits.outputStallTimeout.count()) * 4));
    // Both slots are free again: two clients at once are both served (a slot the pipeliner
    // still held would turn the second away).
    QVERIFY(netpeers::waitUntil([&] {
        RawClient first(port), second(port);
        first.send("GET /health HTTP/1.0\r\n\r\n");
        second.send("GET /health HTTP/1.0\r\n\r\n");
        return first.waitForClose() && second.waitForClose()
            && statusLine(first.received()) == "HTTP/1.1 200 OK"
            && statusLine(second.received()) == "HTTP/1.1 200 OK";
    }));
}

void tst_HttpServer::pipelinedAnswersHeldBackByTheBoundAllArriveInOrder()
{
    // Every answer waits for the one before it to leave: the connection pauses after each.
    HttpServerLimits limits;
    limits.outputHighWaterBytes = 0;
    const auto server = startServer(limits);
    QVERIFY(server);
    RawClient client(server->serverPort());
    // More requests than the connection reads at once.
    const int count = 600;
    QByteArray requests;
    QByteArray expected;
    for (int i = 0; i < count; ++i) {
        const QByteArray tag = QByteArray::number(i).rightJustified(4, '0');
        requests += "GET /echo?t=" + tag + " HTTP/1.1\r\nHost: x\r\nX-Pad: " + QByteArray(60, 'p')
                  + "\r\n\r\n";
        expected += "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n" + tag + '|';
    }
    QVERIFY(requests.size() > limits.maxHeaderBytes + limits.maxBodyBytes + 1024);
    client.send(requests);
    QVERIFY(client.waitForBytes(expected.size()));
    QCOMPARE(client.received(), expected);
    QVERIFY(client.connected());
}

void tst_HttpServer::curlSeesTheHeadersAsGiven()
{
    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty())
        QSKIP("curl is not installed");
    const auto server = startServer();
    QVERIFY(server);
    QProcess process;
    process.start(curl, {"-s", "-i", "--max-time", "5",
                         QStringLiteral("http://127.0.0.1:%1/health").arg(server->serverPort()),
                         QStringLiteral("http://127.0.0.1:%1/").arg(server->serverPort())});
    QVERIFY(netpeers::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10'000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    // Both over one kept-alive connection, each with its exact head and body.
    QVERIFY2(out.startsWith("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), out.constData());
    QVERIFY(
        out.endsWith("\r\nContent-Length: " + QByteArray::number(kPage.size()) + "\r\n\r\n" + kPage));
}

QTEST_GUILESS_MAIN(tst_HttpServer)
#include "tst_HttpServer.moc"
