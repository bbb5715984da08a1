// The desktop's relay client against a relay that means harm, in this process: texts up to the
// longest a phone's message can be as the relay forwards it are taken, one byte more ends the
// link (close code 1009) and the client comes back through its schedule; a text of 64 MiB, in one
// frame or in many, is refused before the client holds it; and "paired" said again and again on
// a paired phone's route, each time with a hello no phone with the secret sends, starts key
// exchanges only at the route's pace, while the real phone still pairs afterwards. A phone that
// comes back over link after link makes no more new tabs than over one.

#include "NetPeers.h"
#include "RelayClientPeers.h"
#include "ResidentMemory.h"
#include "RouteFlood.h"
#include "net/DeviceSecret.h"
#include "net/SealedChannel.h"
#include "relay/RelayClient.h"
#include "relayserver/ControlMessage.h"
#include "remote/PhonePacing.h"
#include "remote/SessionEvent.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

using namespace wendlark;
using namespace wendlark::test;
using namespace std::chrono_literals;

namespace {

// A failure bound for the waits of this file, not a timing claim.
constexpr int kWaitMs = 30'000;
constexpr qint64 kHugeBytes = qint64(64) * 1024 * 1024;
// What refusing the huge text may add to this process's resident memory.
constexpr qint64 kMaxGrowthKiB = 16 * 1024;

RelayClient::Options quickOptions()
{
    RelayClient::Options options;
    for (auto &delay : options.reconnectDelays)
        delay = 50ms;
    return options;
}

// A phone's message of exactly `bytes` bytes: typing of about that size, its JSON padded with
// spaces, which JSON allows after the value.
QByteArray phoneMessageOf(qsizetype bytes, QByteArray *typed)
{
    *typed = QByteArray(bytes * 7 / 10, 'k');
    QByteArray json =
        *SessionEvent(1, EventType::TerminalInput, *typed, SessionEvent::timestampNow()).encode();
    json.append(QByteArray(bytes - json.size(), ' '));
    return json;
}

// A relay written against the wire: it registers the host, then sends one text of 64 MiB, in a
// single frame or in frames of 64 KiB, never holding more than a little of it unsent. It keeps
// the close code the host answered with, and counts the host's connections.
class HugeTextRelay : public QObject {
public:
    explicit HugeTextRelay(bool oneFrame) : m_oneFrame(oneFrame)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, &HugeTextRelay::onConnection);
    }

    QString address() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()); }
    int connections = 0;
    qint64 sent = 0;
    std::optional<int> closeCode;
    bool firstClosed = false;

private:
    void onConnection()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            if (++connections > 1)
                continue; // the host is back: that is all the test asks of it
            m_socket = socket;
            connect(socket, &QTcpSocket::readyRead, this, &HugeTextRelay::read);
            connect(socket, &QTcpSocket::bytesWritten, this, &HugeTextRelay::stream);
            connect(socket, &QTcpSocket::disconnected, this, [this] { firstClosed = true; });
        }
    }

    void read()
    {
        m_buffer += m_socket->readAll();
        if (!m_upgraded) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            QByteArray key;
            for (const QByteArray &line : m_buffer.left(end).split('\n')) {
                if (line.toLower().startsWith("sec-websocket-key:"))
                    key = line.mid(line.indexOf(':') + 1).trimmed();
            }
            m_buffer.remove(0, end + 4);
            m_socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                            "Connection: Upgrade\r\nSec-WebSocket-Accept: "
                            + QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                       QCryptographicHash::Sha1)
                                  .toBase64()
                            + "\r\n\r\n");
            m_upgraded = true;
        }
        while (auto frame = takeClientFrame(m_buffer)) {
            if (frame->opcode == 0x8 && frame->payload.size() >= 2)
                closeCode = (uchar(frame->payload[0]) << 8) | uchar(frame->payload[1]);
            if (frame->opcode == 0x1 && frame->payload == relaytext::registerHost) {
                m_socket->write(serverTextFrame(relaytext::hostRegistered(QStringLiteral("K7M2QX"))));
                m_streaming = true;
                stream();
            }
        }
    }

    void stream()
    {
        constexpr qint64 chunk = 64 * 1024;
        while (m_streaming && m_socket->state() == QAbstractSocket::ConnectedState
               && m_socket->bytesToWrite() < 4 * chunk && sent < kHugeBytes) {
            const QByteArray payload(chunk, 'x');
            if (m_oneFrame) {
                if (sent == 0) {
                    QByteArray header("\x81\x7f", 2);
                    for (int shift = 56; shift >= 0; shift -= 8)
                        header.append(char((quint64(kHugeBytes) >> shift) & 0xff));
                    m_socket->write(header);
                }
                m_socket->write(payload);
            } else {
                const bool first = sent == 0;
                const bool last = sent + chunk >= kHugeBytes;
                QByteArray frame = serverTextFrame(payload);
                frame[0] = char((last ? 0x80 : 0x00) | (first ? 0x01 : 0x00));
                m_socket->write(frame);
            }
            sent += chunk;
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    bool m_oneFrame;
    bool m_upgraded = false;
    bool m_streaming = false;
};

} // namespace

class tst_AbuseRelayClient : public QObject {
    Q_OBJECT

private slots:
    void textsUpToTheCapAreTakenAndOneByteMoreEndsTheLink_data();
    void textsUpToTheCapAreTakenAndOneByteMoreEndsTheLink();
    void hugeTextIsRefusedBeforeItIsHeld_data();
    void hugeTextIsRefusedBeforeItIsHeld();
    void pairingsOnARouteStartExchangesOnlyAtItsPace();
    void newTabsKeepThePhonesPaceAcrossLinks();
};

void tst_AbuseRelayClient::textsUpToTheCapAreTakenAndOneByteMoreEndsTheLink_data()
{
    QTest::addColumn<int>("beyond");
    QTest::newRow("a phone's longest message, sealed: the cap") << 0;
    QTest::newRow("one byte more") << 1;
}

// The phone pairs with the code's secret and sends its longest message sealed, as one frame, or
// the same with one space more after it.
void tst_AbuseRelayClient::textsUpToTheCapAreTakenAndOneByteMoreEndsTheLink()
{
    QFETCH(int, beyond);
    ScriptedRelay relay;
    QVERIFY(relay.listen());
    relay.afterRegistration = {relaytext::paired.toByteArray()};
    relay.scriptFirstConnectionOnly = true;
    RelayClient client(quickOptions());
    QList<QByteArray> typed;
    client.setOnTerminalInput([&](const QByteArray &bytes) { typed.append(bytes); });
    client.connectTo(relay.address());
    QVERIFY(netpeers::waitUntil([&] { return relay.received(0).size() >= 2; }, kWaitMs));
    const auto secret = SealedChannel::secretFromLink(client.status().linkSecret());
    QVERIFY(secret);

    QWebSocket *socket = relay.socket(0);
    SealedChannel phone(SealedChannel::Role::phone);
    socket->sendTextMessage(*phone.start(*secret));
    const SealedChannel::Step proof = phone.take(QString::fromUtf8(relay.received(0).at(1)));
    QCOMPARE(proof.kind, SealedChannel::Step::Kind::handshake);
    socket->sendTextMessage(proof.reply);
    QVERIFY(netpeers::waitUntil([&] { return relay.received(0).size() >= 3; }, kWaitMs));
    phone.take(QString::fromUtf8(relay.received(0).at(2)));
    QVERIFY(phone.isOpen());

    QByteArray keys;
    const QByteArray message = phoneMessageOf(HttpServerLimits().maxIncomingMessageBytes, &keys);
    QString text = *phone.seal(QString::fromUtf8(message));
    QCOMPARE(qint64(text.size()), RelayClient::maxIncomingTextBytes);
    text += QString(beyond, u' ');
    socket->setOutgoingFrameSize(quint64(text.size()));
    socket->sendTextMessage(text);

    if (beyond == 0) {
        QVERIFY(netpeers::waitUntil([&] { return !typed.isEmpty(); }, kWaitMs));
        QCOMPARE(typed, QList<QByteArray>{keys});
        QCOMPARE(client.status().kind(), RelayClientStatus::Kind::paired);
        QCOMPARE(relay.connections(), 1);
        return;
    }
    QVERIFY(netpeers::waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; },
                                kWaitMs));
    QCOMPARE(socket->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    // Back through the schedule, registered with a new code and secret.
    QVERIFY(netpeers::waitUntil(
        [&] {
        return relay.connections() == 2 && client.status().kind() == RelayClientStatus::Kind::registered;
        },
        kWaitMs));
    QVERIFY(typed.isEmpty());
}

void tst_AbuseRelayClient::hugeTextIsRefusedBeforeItIsHeld_data()
{
    QTest::addColumn<bool>("oneFrame");
    QTest::newRow("one frame of 64 MiB") << true;
    QTest::newRow("64 MiB in frames of 64 KiB") << false;
}

void tst_AbuseRelayClient::hugeTextIsRefusedBeforeItIsHeld()
{
    QFETCH(bool, oneFrame);
    HugeTextRelay relay(oneFrame);
    const qint64 before = residentKiB(QCoreApplication::applicationPid());
    QVERIFY(before > 0);
    qint64 peak = before;
    RelayClient client(quickOptions());
    client.connectTo(relay.address());
    QVERIFY(netpeers::waitUntil(
        [&] {
        peak = std::max(peak, residentKiB(QCoreApplication::applicationPid()));
        return relay.firstClosed && relay.connections == 2;
        },
        kWaitMs));
    QCOMPARE(relay.closeCode, std::optional<int>(QWebSocketProtocol::CloseCodeTooMuchData));
    // Cut off within a few chunks of the cap, not after reading it all.
    QVERIFY2(relay.sent < kHugeBytes / 4, qPrintable(QString::number(relay.sent)));
    QVERIFY2(peak - before <= kMaxGrowthKiB,
             qPrintable(QStringLiteral("grew from %1 KiB to %2 KiB").arg(before).arg(peak)));
}

// A flood of pairings, each with a hello that fails; after it the phone with the route's secret
// pairs once the pace has come back.
void tst_AbuseRelayClient::pairingsOnARouteStartExchangesOnlyAtItsPace()
{
    RouteFloodRelay relay;
    QVERIFY(relay.listen());
    const RelayClient::Options options = quickOptions();
    RelayClient client(options);
    const QByteArray device = devicesecret::make();
    client.setRoute(
        {QStringLiteral("D1"), devicesecret::routingName(device), devicesecret::linkSecret(device)});
    client.connectTo(relay.address());
    QVERIFY(netpeers::waitUntil([&] { return relay.routesRegistered() == 1; }, kWaitMs));

    QElapsedTimer sinceFlood;
    sinceFlood.start();
    relay.setFlooding(true);
    QVERIFY(netpeers::waitUntil([&] { return relay.pairedSent() >= 20'000; }, kWaitMs));
    relay.setFlooding(false);
    // Every exchange the pace allowed has been refused by the time the pace comes back whole.
    QTest::qWait(int(1000 * options.routeHandshakeBurst / options.routeHandshakesPerSecond) + 100);
    QVERIFY(netpeers::waitUntil([&] { return relay.refusalsReceived() == relay.hellosReceived(); },
                                kWaitMs));
    const qint64 allowed = options.routeHandshakeBurst + 1
                         + sinceFlood.elapsed() * options.routeHandshakesPerSecond / 1000;
    QVERIFY2(relay.hellosReceived() >= 1 && relay.hellosReceived() <= allowed,
             qPrintable(QStringLiteral("%1 exchanges for %2 pairings, %3 allowed")
                            .arg(relay.hellosReceived())
                            .arg(relay.pairedSent())
                            .arg(allowed)));
    QCOMPARE(relay.routesRegistered(), 1);

    // The real phone.
    QWebSocket *route = relay.lastRoute();
    QVERIFY(route);
    const qint64 hellos = relay.hellosReceived();
    route->sendTextMessage(QString::fromUtf8(relaytext::paired.toByteArray()));
    SealedChannel phone(SealedChannel::Role::phone);
    route->sendTextMessage(*phone.start(devicesecret::linkSecret(device)));
    QVERIFY(netpeers::waitUntil([&] { return relay.hellosReceived() == hellos + 1; }, kWaitMs));
    const SealedChannel::Step proof = phone.take(relay.lastHandshakeText());
    QCOMPARE(proof.kind, SealedChannel::Step::Kind::handshake);
    route->sendTextMessage(proof.reply);
    QVERIFY(netpeers::waitUntil(
        [&] { return client.status().kind() == RelayClientStatus::Kind::paired; }, kWaitMs));
    QCOMPARE(phone.take(relay.lastHandshakeText()).kind, SealedChannel::Step::Kind::handshake);
    QVERIFY(phone.isOpen());
}

// The relay pairs a phone on every link and the phone asks for fifty new tabs, then the relay
// ends the link; the client comes back through its schedule and the same happens again. The
// phone's new tabs keep one pace across the links: a link of its own gains it nothing.
void tst_AbuseRelayClient::newTabsKeepThePhonesPaceAcrossLinks()
{
    constexpr int kLinks = 4;
    constexpr int kAsksPerLink = 50;
    const QString marker = QStringLiteral("MARKER");
    const auto eventText = [](EventType type, const std::optional<QString> &session = {}) {
        return QString::fromUtf8(
            *SessionEvent(7, type, QByteArray(), SessionEvent::timestampNow(), session).encode());
    };
    const auto answersMarker = [&](const QByteArray &text) {
        const auto event = SessionEvent::decode(text);
        return event && event->type() == EventType::SessionSwitched && event->sessionID() == marker;
    };
    ScriptedRelay relay;
    QVERIFY(relay.listen());
    relay.afterRegistration = {relaytext::paired.toByteArray(), plainPhoneText()};
    RelayClient client(quickOptions());
    client.setAllowPlainPhones(true);
    int created = 0;
    client.setOnCreateSession([&]() -> std::optional<SessionCreatedPayload> {
        ++created;
        return SessionCreatedPayload{QStringLiteral("T%1").arg(created), QStringLiteral("Tab")};
    });
    QElapsedTimer flood;
    flood.start();
    client.connectTo(relay.address());
    for (int link = 0; link < kLinks; ++link) {
        const auto pairedOnThisLink = [&] {
            return relay.connections() == link + 1
                && client.status().kind() == RelayClientStatus::Kind::paired;
        };
        QVERIFY2(netpeers::waitUntil(pairedOnThisLink, kWaitMs),
                 qPrintable(QStringLiteral("link %1").arg(link)));
        QWebSocket *socket = relay.socket(link);
        for (int i = 0; i < kAsksPerLink; ++i)
            socket->sendTextMessage(eventText(EventType::CreateSession));
        // Answered after every ask before it was dealt with.
        socket->sendTextMessage(eventText(EventType::SwitchSession, marker));
        QVERIFY(netpeers::waitUntil(
            [&] {
            const QList<QByteArray> got = relay.received(link);
            return std::any_of(got.cbegin(), got.cend(), answersMarker);
            },
            kWaitMs));
        socket->close();
    }
    // The burst, and what the pace refilled while the links came and went.
    const qint64 allowed = PhonePacing::createBurst + 1
                         + flood.elapsed() * PhonePacing::createsPerSecond / 1000;
    QVERIFY2(created >= PhonePacing::createBurst && created <= allowed,
             qPrintable(QStringLiteral("%1 tabs made, %2 allowed").arg(created).arg(allowed)));
}

QTEST_GUILESS_MAIN(tst_AbuseRelayClient)
#include "tst_AbuseRelayClient.moc"
