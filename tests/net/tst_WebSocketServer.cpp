/*
 * Checks the WebSocket side of HttpServer over loopback, with QWebSocket for whole messages and
 * netpeers::RawClient where the frames themselves matter. Fixture registers one echo handler on a
 * token-guarded "/session" route and an open "/" route, and keeps every connection it is given as
 * a QPointer, so a test can see when the server has deleted one. rawUpgraded performs the
 * handshake and strips its answer, so later reads start at the first frame. Each test builds its
 * own server, so limits set in one do not reach another.
 */
#include "net/HttpServer.h"
#include "net/WebSocketConnection.h"
#include "NetPeers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace wendlark;
using netpeers::RawClient;

// Upgrades over real TCP, with Qt's own WebSocket client and with a raw client where the frames
// themselves are what is checked.
class tst_WebSocketServer : public QObject {
    Q_OBJECT

private slots:
    void handshakeEchoAndRequestSeenByRoute();
    void refusedUpgradeAnswersWithoutSwitching_data();
    void refusedUpgradeAnswersWithoutSwitching();
    void requestInPiecesIsUpgradedAndFramesFlowAfterwards();
    void incomingMessageLimit_data();
    void incomingMessageLimit();
    void unmaskedClientFrameClosesWithProtocolError_data();
    void unmaskedClientFrameClosesWithProtocolError();
    void largeMessageOutIsCutIntoBoundedFramesAndArrivesWhole();
    void pingsAtItsInterval();
    void closeHandshakeIsBoundedByTheCloseTimeout();
    void replaceableMessagesGiveWayToTheNewest();
    void readerThatStopsIsDroppedWhileOthersAreServed();
    void closingTheServerEndsEveryConnection();
};

namespace {

// Compared with the "t" query item by the /session check; the tests build their URLs from this
// same value.
const QByteArray kToken = "s3cret";

// A server with an echo route behind a token check, as the phone's route is guarded, and an
// unguarded echo route at "/", as the relay's is. The route's users see each connection.
struct Fixture {
    // The routes are registered before listen(); listening keeps the result, and every test checks
    // it first.
    explicit Fixture(const HttpServerLimits &limits = {}) : server(limits)
    {
        // Shared by both routes. "big:N" answers with N 'x' characters, and "close-me" makes the
        // server close. Any other text answers "len:<size>:<first 32 chars>", e.g. "hello" gives
        // "len:5:hello".
        const auto echo = [this](WebSocketConnection *connection) {
            connections.append(connection);
            // The connection is the context object, so these lambdas go away with it and never run
            // on a deleted connection.
            QObject::connect(connection, &WebSocketConnection::textMessageReceived, connection,
                             [connection](const QString &text) {
                if (text.startsWith(u"big:"))
                    connection->sendText(QString(text.mid(4).toInt(), u'x'));
                else if (text == u"close-me")
                    connection->close();
                else
                    connection->sendText(QStringLiteral("len:") + QString::number(text.size()) + u':'
                                         + text.left(32));
            });
            QObject::connect(connection, &WebSocketConnection::binaryMessageReceived, connection,
                             [connection](const QByteArray &data) {
                connection->sendText(QStringLiteral("binary:") + QString::number(data.size()));
            });
        };
        // Returning a response refuses the upgrade with it; nullopt lets the handshake go on. A
        // missing "t" compares as empty and is refused.
        server.webSocketRoute(
            "/session",
            [](const HttpRequest &request) -> std::optional<HttpResponse> {
                if (request.query.queryItemValue("t").toUtf8() != kToken)
                    return HttpResponse::error(403);
                return std::nullopt;
            },
            echo);
        // An empty check lets every upgrade on "/" through.
        server.webSocketRoute("/", {}, echo);
        listening = server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url(const QString &pathAndQuery) const
    {
        // pathAndQuery is inserted as it stands, so callers pass it already written as URL text.
        return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(server.serverPort()).arg(pathAndQuery));
    }

    HttpServer server;
    bool listening = false;
    QList<QPointer<WebSocketConnection>> connections;
};

// Qt's client, collecting what it receives.
struct Client {
    explicit Client(const QUrl &url)
    {
        // The handlers are connected before open() so no message or disconnect can be missed.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &text) { texts.append(text); });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] { closed = true; });
        socket.open(url);
    }
    bool waitConnected()
    {
        return netpeers::waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    bool waitTexts(qsizetype n)
    {
        return netpeers::waitUntil([&] { return texts.size() >= n; });
    }

    QWebSocket socket;
    QStringList texts;
    bool closed = false;
};

// A raw client past a successful handshake.
std::unique_ptr<RawClient> rawUpgraded(quint16 port, const QByteArray &extra = {})
{
    auto client = std::make_unique<RawClient>(port);
    client->send(netpeers::upgradeRequest("/", extra));
    // Waits for the blank line that ends the handshake answer; a refusal or a timeout gives
    // nullptr.
    if (!netpeers::waitUntil([&] { return client->received().contains("\r\n\r\n"); }))
        return nullptr;
    QByteArray &received = client->received();
    if (!received.startsWith("HTTP/1.1 101"))
        return nullptr;
    // Only the head is removed. Frame bytes that came in the same read stay at the front of
    // received().
    received.remove(0, received.indexOf("\r\n\r\n") + 4);
    return client;
}

} // namespace

void tst_WebSocketServer::handshakeEchoAndRequestSeenByRoute()
{
    Fixture fixture;
    QVERIFY(fixture.listening);
    Client client(fixture.url("/session?t=" + kToken));
    QVERIFY(client.waitConnected());
    client.socket.sendTextMessage("hello");
    client.socket.sendBinaryMessage("\x01\x02\x03");
    // Both answers arrive in the order the messages were sent, text and binary alike.
    QVERIFY(client.waitTexts(2));
    QCOMPARE(client.texts, QStringList({"len:5:hello", "binary:3"}));

    QCOMPARE(fixture.connections.size(), 1);
    QVERIFY(fixture.connections.first());
    // The connection keeps the HTTP request it was upgraded from, query included.
    const HttpRequest &request = fixture.connections.first()->request();
    QCOMPARE(request.path, QStringLiteral("/session"));
    QCOMPARE(request.query.queryItemValue("t").toUtf8(), kToken);

    // The peer's close ends the connection object too.
    QSignalSpy ended(fixture.connections.first().data(), &WebSocketConnection::disconnected);
    client.socket.close();
    QVERIFY(netpeers::waitUntil([&] { return ended.size() == 1; }));
    // After disconnected, the server also deletes the connection object, which nulls the stored
    // QPointer.
    QVERIFY(netpeers::waitUntil([&] { return fixture.connections.first().isNull(); }));
}

void tst_WebSocketServer::refusedUpgradeAnswersWithoutSwitching_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expectedStatus");
    QTest::newRow("no token") << netpeers::upgradeRequest("/session")
                              << QByteArray("HTTP/1.1 403 Forbidden");
    QTest::newRow("wrong token") << netpeers::upgradeRequest("/session?t=guess")
                                 << QByteArray("HTTP/1.1 403 Forbidden");
    // The token is right but Sec-WebSocket-Key is missing, which gives 400 rather than 403.
    QTest::newRow("no key") << QByteArray("GET /session?t=" + kToken
                                          + " HTTP/1.1\r\nHost: x\r\n"
                                            "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                            "Sec-WebSocket-Version: 13\r\n\r\n")
                            << QByteArray("HTTP/1.1 400 Bad Request");
    // Version 8 on the unguarded route is refused with 426 instead of being upgraded.
    QTest::newRow("old protocol version")
        << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 8"
                      "\r\n\r\n")
        << QByteArray("HTTP/1.1 426 Upgrade Required");
    // A frame sent in the same write as the request, before any 101, makes the request a bad one.
    QTest::newRow("frames before the answer")
        << netpeers::upgradeRequest("/") + netpeers::clientFrame(0x1, "too early")
        << QByteArray("HTTP/1.1 400 Bad Request");
    QTest::newRow("upgrade by another method")
        << QByteArray("POST / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13"
                      "\r\n\r\n")
        << QByteArray("HTTP/1.1 405 Method Not Allowed");
}

void tst_WebSocketServer::refusedUpgradeAnswersWithoutSwitching()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expectedStatus);
    Fixture fixture;
    QVERIFY(fixture.listening);

    const QByteArray answer = netpeers::exchange(fixture.server.serverPort(), request);
    QCOMPARE(answer.left(answer.indexOf("\r\n")), expectedStatus);
    // Neither a switch nor an accept header may appear anywhere in a refused answer.
    QVERIFY(!answer.contains("101"));
    QVERIFY(!answer.contains("Sec-WebSocket-Accept"));
    // A refused upgrade never reaches the route's handler, so no connection is recorded.
    QVERIFY(fixture.connections.isEmpty());

    // Qt's client is refused the same way, and the server goes on accepting the right token.
    Client refused(fixture.url("/session?t=guess"));
    QVERIFY(netpeers::waitUntil([&] { return refused.closed; }));
    Client accepted(fixture.url("/session?t=" + kToken));
    QVERIFY(accepted.waitConnected());
}

void tst_WebSocketServer::requestInPiecesIsUpgradedAndFramesFlowAfterwards()
{
    Fixture fixture;
    QVERIFY(fixture.listening);
    RawClient client(fixture.server.serverPort());
    // The request stays unread while it is parsed from peeked bytes, piece by piece, and still
    // reaches the WebSocket handshake whole.
    const QByteArray request = netpeers::upgradeRequest("/");
    // Pieces of 7 bytes, 40 bytes and the rest, with events processed after each, so the server
    // sees the request arrive in three parts.
    for (const QByteArray &piece : {request.left(7), request.mid(7, 40), request.mid(47)}) {
        client.send(piece);
        QCoreApplication::processEvents();
    }
    QVERIFY(netpeers::waitUntil([&] { return client.received().contains("\r\n\r\n"); }));
    QByteArray &received = client.received();
    QVERIFY(received.startsWith("HTTP/1.1 101 Switching Protocols\r\n"));
    // This fixed accept value holds only while upgradeRequest sends a fixed Sec-WebSocket-Key.
    QVERIFY(received.contains("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
    // No extension is ever agreed.
    QVERIFY(!received.contains("Sec-WebSocket-Extensions"));
    received.remove(0, received.indexOf("\r\n\r\n") + 4);

    // Two frames in one write must be split and answered separately, in order.
    client.send(netpeers::clientFrame(0x1, "first") + netpeers::clientFrame(0x1, "second"));
    QList<netpeers::Frame> frames;
    QVERIFY(netpeers::waitUntil([&] {
        // takeFrame removes each whole frame from received and leaves a partial one for the next
        // poll.
        while (auto frame = netpeers::takeFrame(received))
            frames.append(*frame);
        return frames.size() >= 2;
    }));
    QCOMPARE(frames.at(0).payload, QByteArray("len:5:first"));
    QCOMPARE(frames.at(1).payload, QByteArray("len:6:second"));
}

void tst_WebSocketServer::unmaskedClientFrameClosesWithProtocolError_data()
{
    QTest::addColumn<QList<QByteArray>>("masked");
    QTest::addColumn<QByteArray>("unmasked");
    // Builds an unmasked frame: FIN with the opcode, then one length byte with the mask bit clear.
    // It only suits payloads under 126 bytes.
    const auto plain = [](quint8 opcode, const QByteArray &payload) {
        return QByteArray(1, char(0x80 | opcode)) + char(payload.size()) + payload;
    };
    QTest::newRow("first frame") << QList<QByteArray>{} << plain(0x1, "no mask");
    // 3 bytes fits the 7-bit length, 300 needs the 16-bit form and 70,000 (over 65,535) the 64-bit
    // form.
    QTest::newRow("after frames in pieces")
        << QList<QByteArray>{"one", QByteArray(300, 'b'), QByteArray(70'000, 'c')}
        << plain(0x1, "no mask");
    // A control frame without a mask is refused as well, not only data frames.
    QTest::newRow("a ping") << QList<QByteArray>{"one"} << plain(0x9, "ping");
    QTest::newRow("a binary frame") << QList<QByteArray>{"one"} << plain(0x2, "bin");
}

// Masked frames before it are taken (their lengths in every form, sent a few bytes at a time);
// the unmasked one is not, and the server closes with 1002.
void tst_WebSocketServer::unmaskedClientFrameClosesWithProtocolError()
{
    QFETCH(QList<QByteArray>, masked);
    QFETCH(QByteArray, unmasked);
    Fixture fixture;
    QVERIFY(fixture.listening);
    auto client = rawUpgraded(fixture.server.serverPort());
    QVERIFY(client);
    QByteArray stream;
    for (const QByteArray &text : masked)
        stream += netpeers::clientFrame(0x1, text);
    // Slices of 997 bytes cut frames inside headers and payloads, with events processed between
    // them.
    for (qsizetype at = 0; at < stream.size(); at += 997) {
        client->send(stream.mid(at, 997));
        QCoreApplication::processEvents();
    }
    client->send(unmasked + netpeers::clientFrame(0x1, "after"));

    QList<netpeers::Frame> frames;
    QVERIFY(netpeers::waitUntil([&] {
        while (auto frame = netpeers::takeFrame(client->received()))
            frames.append(*frame);
        // Polls until the last frame taken is a close frame; answers sent before it are collected
        // on the way.
        return !frames.isEmpty() && frames.last().opcode == 0x8;
    }));
    QList<QByteArray> texts;
    for (const netpeers::Frame &frame : std::as_const(frames)) {
        if (frame.opcode == 0x1)
            texts.append(frame.payload);
    }
    QCOMPARE(texts.size(), masked.size());
    for (qsizetype i = 0; i < masked.size(); ++i)
        QVERIFY(texts.at(i).startsWith("len:" + QByteArray::number(masked.at(i).size()) + ':'));
    // The first two bytes of a close frame's payload hold the status code, high byte first.
    QCOMPARE(frames.last().payload.left(2), QByteArray("\x03\xea", 2));
}

void tst_WebSocketServer::incomingMessageLimit_data()
{
    const HttpServerLimits limits;
    QTest::addColumn<qint64>("messageBytes");
    QTest::addColumn<quint64>("clientFrameBytes");
    QTest::addColumn<bool>("accepted");
    const qint64 max = qint64(limits.maxIncomingMessageBytes);
    QTest::newRow("largest message in one frame") << max << quint64(max) << true;
    // 16,384-byte frames carry the same largest message, so the bound is on the reassembled
    // message, not on each frame.
    QTest::newRow("largest message in small frames") << max << quint64(16384) << true;
    QTest::newRow("one byte over, in one frame") << max + 1 << quint64(max + 1) << false;
    // Twice the bound in 64 KiB frames is refused even though no single frame is large.
    QTest::newRow("twice the bound, in frames") << 2 * max << quint64(65536) << false;
}

void tst_WebSocketServer::incomingMessageLimit()
{
    QFETCH(qint64, messageBytes);
    QFETCH(quint64, clientFrameBytes);
    QFETCH(bool, accepted);
    Fixture fixture;
    QVERIFY(fixture.listening);
    Client client(fixture.url("/"));
    // The frame size is set before connecting, so the one text message below leaves in frames of
    // this size.
    client.socket.setOutgoingFrameSize(clientFrameBytes);
    QVERIFY(client.waitConnected());
    client.socket.sendTextMessage(QString(messageBytes, u'p'));
    if (accepted) {
        QVERIFY(client.waitTexts(1));
        // The reply carries the full length the server counted and the first 32 characters.
        QCOMPARE(client.texts.first(),
                 QStringLiteral("len:") + QString::number(messageBytes) + u':' + QString(32, u'p'));
        return;
    }
    QVERIFY(netpeers::waitUntil([&] { return client.closed; }));
    QVERIFY(client.texts.isEmpty());
    // A message over the limit closes the connection with the too-much-data code, not a protocol
    // error.
    QCOMPARE(client.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    // Others are still served.
    Client next(fixture.url("/"));
    QVERIFY(next.waitConnected());
    next.socket.sendTextMessage("after");
    QVERIFY(next.waitTexts(1));
}

void tst_WebSocketServer::largeMessageOutIsCutIntoBoundedFramesAndArrivesWhole()
{
    const HttpServerLimits limits;
    Fixture fixture;
    QVERIFY(fixture.listening);
    const int size = int(limits.outgoingFrameBytes) * 5 + 17;

    auto raw = rawUpgraded(fixture.server.serverPort());
    QVERIFY(raw);
    raw->send(netpeers::clientFrame(0x1, "big:" + QByteArray::number(size)));
    QList<netpeers::Frame> frames;
    QVERIFY(netpeers::waitUntil([&] {
        while (auto frame = netpeers::takeFrame(raw->received()))
            frames.append(*frame);
        // The frame with FIN set ends the message; frames are collected until it arrives.
        return !frames.isEmpty() && frames.last().fin;
    }));
    QByteArray message;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        // Every frame, the last one included, stays within outgoingFrameBytes.
        QVERIFY(quint64(frames.at(i).payload.size()) <= limits.outgoingFrameBytes);
        // A text frame first, continuations after it.
        QCOMPARE(frames.at(i).opcode, quint8(i == 0 ? 0x1 : 0x0));
        message += frames.at(i).payload;
    }
    QCOMPARE(message, QByteArray(size, 'x'));
    QCOMPARE(frames.size(), 6);

    // Qt's client sees it as one message.
    Client client(fixture.url("/"));
    QVERIFY(client.waitConnected());
    client.socket.sendTextMessage("big:" + QString::number(size));
    QVERIFY(client.waitTexts(1));
    QCOMPARE(client.texts.first(), QString(size, u'x'));
}

void tst_WebSocketServer::pingsAtItsInterval()
{
    HttpServerLimits limits;
    limits.pingInterval = std::chrono::milliseconds(100);
    Fixture fixture(limits);
    QVERIFY(fixture.listening);
    auto raw = rawUpgraded(fixture.server.serverPort());
    QVERIFY(raw);
    bool pinged = false;
    // Allows 20 intervals (2,000 ms) for the first ping, skipping any other frames on the way.
    QVERIFY(netpeers::waitUntil(
        [&] {
        while (auto frame = netpeers::takeFrame(raw->received()))
            pinged = pinged || frame->opcode == 0x9;
        return pinged;
        },
        int(limits.pingInterval.count()) * 20));
}

void tst_WebSocketServer::closeHandshakeIsBoundedByTheCloseTimeout()
{
    HttpServerLimits limits;
    limits.closeTimeout = std::chrono::milliseconds(200);
    Fixture fixture(limits);
    QVERIFY(fixture.listening);
    auto raw = rawUpgraded(fixture.server.serverPort());
    QVERIFY(raw);
    // Ask the route to close; then never answer its close frame.
    raw->send(netpeers::clientFrame(0x1, "close-me"));
    bool closeFrame = false;
    QVERIFY(netpeers::waitUntil([&] {
        while (auto frame = netpeers::takeFrame(raw->received()))
            closeFrame = closeFrame || frame->opcode == 0x8;
        return closeFrame;
    }));
    // 200 ms × 20 gives 4,000 ms for the server to drop the connection after its close frame.
    QVERIFY(raw->waitForClose(int(limits.closeTimeout.count()) * 20));
    QVERIFY(netpeers::waitUntil([&] { return fixture.connections.first().isNull(); }));
}

void tst_WebSocketServer::replaceableMessagesGiveWayToTheNewest()
{
    Fixture fixture;
    QVERIFY(fixture.listening);
    Client client(fixture.url("/"));
    QVERIFY(client.waitConnected());
    QVERIFY(netpeers::waitUntil([&] { return fixture.connections.size() == 1; }));
    // A plain pointer, which stays valid only while the server keeps the connection.
    WebSocketConnection *connection = fixture.connections.first();

    // A burst larger than the socket takes at once: snapshots of one screen interleaved with
    // output that must all arrive.
    const int rounds = 40;
    // 40 snapshots of 32,768 characters each, 1,310,720 in all, are queued far faster than they
    // can leave.
    const QString padding(32 * 1024, u'.');
    for (int i = 0; i < rounds; ++i) {
        QVERIFY(connection->sendText(QStringLiteral("out:") + QString::number(i)));
        // Every snapshot shares the key "screen-1", so a newer one replaces any earlier one still
        // waiting.
        QVERIFY(connection->sendText(QStringLiteral("snap:") + QString::number(i) + u':' + padding,
                                     QStringLiteral("screen-1")));
    }
    // The unkeyed marker is queued last; once it arrives, everything queued before it has either
    // arrived or been replaced.
    QVERIFY(connection->sendText(QStringLiteral("marker")));
    QVERIFY(netpeers::waitUntil([&] { return client.texts.contains(u"marker"); }));

    QStringList outputs;
    QStringList snapshots;
    for (const QString &text : std::as_const(client.texts)) {
        if (text.startsWith(u"out:"))
            outputs.append(text);
        else if (text.startsWith(u"snap:"))
            snapshots.append(text.section(u':', 1, 1));
    }
    QStringList expectedOutputs;
    for (int i = 0; i < rounds; ++i)
        expectedOutputs.append(QStringLiteral("out:") + QString::number(i));
    // The unkeyed outputs must all arrive, each once and in order.
    QCOMPARE(outputs, expectedOutputs);
    QVERIFY2(snapshots.size() < rounds, "stale snapshots were not dropped");
    // Only stale snapshots are dropped: the last one queued always arrives.
    QCOMPARE(snapshots.last(), QString::number(rounds - 1));
    QCOMPARE(client.texts.last(), QStringLiteral("marker"));
    // The newest snapshot comes after the output queued before it.
    const qsizetype lastOutput = client.texts.indexOf(QStringLiteral("out:%1").arg(rounds - 1));
    const qsizetype newestSnapshot = client.texts.indexOf(QStringLiteral("snap:%1:").arg(rounds - 1)
                                                          + padding);
    QVERIFY(lastOutput >= 0 && newestSnapshot >= 0);
    // The newest snapshot went to the back of the queue, so it cannot overtake output queued
    // before it.
    QVERIFY(lastOutput < newestSnapshot);
}

void tst_WebSocketServer::readerThatStopsIsDroppedWhileOthersAreServed()
{
    HttpServerLimits limits;
    // A 1 MiB cap on waiting output, so the stalled peer passes it quickly.
    limits.outboundHardCapBytes = 1024 * 1024;
    Fixture fixture(limits);
    QVERIFY(fixture.listening);

    Client reader(fixture.url("/"));
    QVERIFY(reader.waitConnected());
    QVERIFY(netpeers::waitUntil([&] { return fixture.connections.size() == 1; }));
    QPointer<WebSocketConnection> toReader = fixture.connections.at(0);

    // A peer that stops reading right after its handshake: Qt holds almost nothing for it, and
    // the kernel's buffers fill.
    auto stalled = rawUpgraded(fixture.server.serverPort());
    QVERIFY(stalled);
    // With no readyRead handler and a one-byte read buffer, Qt stops taking bytes, and the
    // kernel's receive buffer fills.
    QObject::disconnect(&stalled->socket(), &QTcpSocket::readyRead, nullptr, nullptr);
    stalled->socket().setReadBufferSize(1);
    QVERIFY(netpeers::waitUntil([&] { return fixture.connections.size() == 2; }));
    QPointer<WebSocketConnection> toStalled = fixture.connections.at(1);
    QSignalSpy stalledEnded(toStalled.data(), &WebSocketConnection::disconnected);

    // The same stream to both, paced by the reader: it keeps up, the stalled one falls behind
    // until its waiting output passes the cap. The loop bound adds room for the kernel's socket
    // buffers on both sides (a few MiB on loopback), several times over.
    const QString chunk(64 * 1024, u'o');
    // 1,048,576 + 33,554,432 = 34,603,008 characters at most before the loop gives up.
    const qint64 bound = limits.outboundHardCapBytes + 32 * 1024 * 1024;
    qint64 sent = 0;
    int n = 0;
    // The loop stops when the stalled connection is deleted or reports that it has ended, or when
    // the bound is reached.
    while (toStalled && stalledEnded.isEmpty() && sent < bound) {
        ++n;
        QVERIFY(toReader->sendText(QString::number(n) + chunk));
        // The result is not checked, because once the cap is passed this send may be refused.
        toStalled->sendText(QString::number(n) + chunk);
        sent += chunk.size();
        // Waiting for the reader's n-th text paces the loop, so only the stalled peer's output
        // piles up.
        QVERIFY(reader.waitTexts(n));
    }
    QVERIFY2(!stalledEnded.isEmpty() || !toStalled, "the stalled peer was never dropped");
    // Reading again, the stalled peer finds its connection ended.
    QTcpSocket &stalledSocket = stalled->socket();
    QObject::connect(&stalledSocket, &QTcpSocket::readyRead, &stalledSocket,
                     [&stalledSocket] { stalledSocket.readAll(); });
    // A read buffer size of 0 means unlimited in Qt, so the kernel's backlog can drain and the
    // close can be seen.
    stalledSocket.setReadBufferSize(0);
    stalledSocket.readAll();
    QVERIFY(stalled->waitForClose());

    // The reader is still served, in order, to the end.
    QVERIFY(toReader);
    reader.socket.sendTextMessage("still here");
    QVERIFY(reader.waitTexts(n + 1));
    QCOMPARE(reader.texts.last(), QStringLiteral("len:10:still here"));
    // The n chunks come first and the reply to "still here" last, so index n - 1 holds the final
    // chunk.
    QCOMPARE(reader.texts.at(n - 1), QString::number(n) + chunk);
}

void tst_WebSocketServer::closingTheServerEndsEveryConnection()
{
    Fixture fixture;
    QVERIFY(fixture.listening);
    const quint16 port = fixture.server.serverPort();
    Client client(fixture.url("/"));
    QVERIFY(client.waitConnected());
    QVERIFY(netpeers::waitUntil([&] { return fixture.connections.size() == 1; }));
    // The spy is attached before close() so the disconnected signal is caught.
    QSignalSpy ended(fixture.connections.first().data(), &WebSocketConnection::disconnected);
    RawClient halfway(port);
    // A request left unfinished, so the server holds a connection that is not yet upgraded.
    halfway.send("GET /health HTTP/1.1\r\n");
    // Connections are taken in the order they were made: once a later one is answered, the
    // server holds the half-sent one, and closing must end it rather than leave it to the kernel.
    QVERIFY(netpeers::exchange(port, "GET /marker HTTP/1.0\r\n\r\n").startsWith("HTTP/1.1 "));

    fixture.server.close();
    // Checked at once with no wait, so close() must end every upgraded connection before it
    // returns.
    QCOMPARE(ended.size(), 1);
    QVERIFY(netpeers::waitUntil([&] { return client.closed; }));
    QVERIFY(halfway.waitForClose());
    QVERIFY(!fixture.server.isListening());
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    // Once the server has closed, a new connection attempt is refused and the socket ends up
    // unconnected.
    QVERIFY(netpeers::waitUntil([&] { return late.state() == QAbstractSocket::UnconnectedState; }));
}

QTEST_GUILESS_MAIN(tst_WebSocketServer)
#include "tst_WebSocketServer.moc"
