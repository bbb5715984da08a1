// The relay and the phone port as the product makes them (their own limits, nothing shortened
// but the relay client's schedule), attacked over loopback: silent TLS connections, bad client
// hellos, code guessers, connections without a role behind a proxy, idle floods from a few
// addresses, and a relay that answers every registration with a pairing that fails at once.
// The same attacks run a second time against a build of the servers with the sanitizers.

#include "NetPeers.h"
#include "RelayAbusePeers.h"
#include "RelayOnThread.h"
#include "SilentChurn.h"
#include "relayserver/ControlMessage.h"
#include "relayserver/PairingRegistry.h"
#include "relay/RelayClient.h"
#include "relayserver/RelayServer.h"
#include "remote/RemoteServer.h"
#include "remote/SessionEventLog.h"

#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <vector>

using namespace wendlark;
using namespace wendlark::test;
using namespace std::chrono_literals;

class tst_AbuseServers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void silentTlsConnectionsNeitherKeepTheDesktopOutNorStopAccepting();
    void badClientHellosAreRefusedAndTheRelayStaysHealthy_data();
    void badClientHellosAreRefusedAndTheRelayStaysHealthy();
    void codeGuessersDoNotKeepTheRightPhoneOut_data();
    void codeGuessersDoNotKeepTheRightPhoneOut();
    void roleLessConnectionsCountByTheClientTheProxyNames_data();
    void roleLessConnectionsCountByTheClientTheProxyNames();
    void idleFloodFromFiveAddressesLeavesRoomForASixth_data();
    void idleFloodFromFiveAddressesLeavesRoomForASixth();
    void relayThatFailsEveryPairingIsRetriedThroughTheSchedule();
    void churnFromOneAddressLeavesHealthAndPairedTextsServed_data();
    void churnFromOneAddressLeavesHealthAndPairedTextsServed();
    void roleLessSocketsFromSixteenAddressesGiveWayToADesktopAndAPhone();

private:
    QTemporaryDir m_dir;
    QSslConfiguration m_serverTls;
};

namespace {

// A failure bound for the waits of this file, not a timing claim: the sanitized build is slow.
constexpr int kWaitMs = 30'000;
constexpr int kFlood = 200;
const QByteArray kProxyHeader = "X-Forwarded-For";

QStringList g_clientLines;

void keepClientLines(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (context.category && QByteArrayView(context.category) == "com.wendlark.RelayClient")
        g_clientLines.append(text);
}

// A relay connection that speaks for the client the proxy header names.
std::unique_ptr<QWebSocket> viaProxy(int port, const QByteArray &client)
{
    auto socket = std::make_unique<QWebSocket>();
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    request.setRawHeader(kProxyHeader, "198.51.100.250, " + client);
    socket->open(request);
    return socket;
}

} // namespace

void tst_AbuseServers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    const auto tls = netpeers::trustedServerTls(m_dir.path(), &error);
    QVERIFY2(tls, qPrintable(error));
    m_serverTls = *tls;
    qInstallMessageHandler(keepClientLines);
}

void tst_AbuseServers::init()
{
    g_clientLines.clear();
}

// Silent connections held while a desktop registers, then closed: the relay goes on accepting,
// whether or not their handshakes ran out meanwhile.
void tst_AbuseServers::silentTlsConnectionsNeitherKeepTheDesktopOutNorStopAccepting()
{
    RelayServer::Options options;
    options.tls = m_serverTls;
    RelayServer relay(options);
    const int port = relay.start().value_or(0);
    QVERIFY(port > 0);

    auto silent = silentPeers(quint16(port), kFlood);
    QVERIFY(netpeers::waitUntil([&] { return settled(silent); }, kWaitMs));
    Desktop desktop(QStringLiteral("wss"), port, relay.hostToken());
    QVERIFY2(desktop.waitForCode(kWaitMs), qPrintable(desktop.socket.errorString()));
    silent.clear();

    QVERIFY(netpeers::waitUntil([&] { return healthAnswers(quint16(port)); }, kWaitMs));
}

void tst_AbuseServers::badClientHellosAreRefusedAndTheRelayStaysHealthy_data()
{
    QTest::addColumn<QByteArray>("hello");
    QTest::newRow("SSL 3.0") << clientHello(0x0300);
    QTest::newRow("TLS 1.0") << clientHello(0x0301);
    QTest::newRow("TLS 1.1") << clientHello(0x0302);
    QTest::newRow("garbage record") << QByteArray::fromHex("16030100ff") + QByteArray(255, '\xee');
    QTest::newRow("random bytes") << QByteArray(4096, '\x80');
    QTest::newRow("plain HTTP") << QByteArray("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

void tst_AbuseServers::badClientHellosAreRefusedAndTheRelayStaysHealthy()
{
    QFETCH(QByteArray, hello);
    RelayServer::Options options;
    options.tls = m_serverTls;
    RelayServer relay(options);
    const int port = relay.start().value_or(0);
    QVERIFY(port > 0);

    // More of them than the relay takes handshakes at once, each ended by the relay.
    std::vector<std::unique_ptr<netpeers::RawClient>> clients;
    for (int i = 0; i < RelayServerLimits().http.maxHandshakes + 8; ++i) {
        clients.push_back(std::make_unique<netpeers::RawClient>(quint16(port)));
        clients.back()->send(hello);
    }
    for (const auto &client : clients) {
        QVERIFY(client->waitForClose(kWaitMs));
        // Nothing but an alert: no page, no plain answer.
        QVERIFY2(client->received().isEmpty() || client->received().startsWith('\x15'),
                 client->received().left(16).toHex().constData());
    }
    QVERIFY(healthAnswers(quint16(port)));
    Desktop desktop(QStringLiteral("wss"), port, relay.hostToken());
    QVERIFY(desktop.waitForCode(kWaitMs));
}

void tst_AbuseServers::codeGuessersDoNotKeepTheRightPhoneOut_data()
{
    QTest::addColumn<int>("guessers");
    QTest::addColumn<int>("codesEach");
    QTest::newRow("thirty wrong codes from one address") << 1 << 30;
    QTest::newRow("the relay-wide budget spent by six") << 6 << 5;
}

// The guessers come through a proxy that names them; the phone through the same proxy from
// another address, after them, and pairs on its first try.
void tst_AbuseServers::codeGuessersDoNotKeepTheRightPhoneOut()
{
    QFETCH(int, guessers);
    QFETCH(int, codesEach);
    RelayServer::Options options;
    options.clientAddressHeader = kProxyHeader;
    RelayServer relay(options);
    const int port = relay.start().value_or(0);
    QVERIFY(port > 0);
    Desktop desktop(QStringLiteral("ws"), port, relay.hostToken());
    const std::optional<QString> code = desktop.waitForCode(kWaitMs);
    QVERIFY(code);
    const QString wrong = code->at(0) == u'A' ? QStringLiteral("BBBBBB") : QStringLiteral("AAAAAA");
    const int perConnection = RelayServerLimits().maxFailedPairingsPerConnection;

    for (int guesser = 0; guesser < guessers; ++guesser) {
        const QByteArray address = "203.0.113." + QByteArray::number(guesser + 1);
        for (int sent = 0; sent < codesEach; sent += perConnection) {
            auto socket = viaProxy(port, address);
            QVERIFY(
                netpeers::waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
            for (int i = 0; i < std::min(perConnection, codesEach - sent); ++i)
                socket->sendTextMessage(
                    QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(wrong));
            QVERIFY(netpeers::waitUntil(
                [&] { return socket->state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
        }
    }

    auto phone = viaProxy(port, "198.51.100.23");
    QStringList phoneTexts;
    connect(phone.get(), &QWebSocket::textMessageReceived, phone.get(),
            [&](const QString &text) { phoneTexts.append(text); });
    connect(phone.get(), &QWebSocket::connected, phone.get(), [&] {
        phone->sendTextMessage(QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(*code));
    });
    QVERIFY(netpeers::waitUntil([&] { return !phoneTexts.isEmpty(); }, kWaitMs));
    QCOMPARE(phoneTexts.first(), QString::fromUtf8(relaytext::paired));
    QVERIFY(netpeers::waitUntil([&] { return desktop.texts.size() == 2; }));
    QCOMPARE(desktop.texts.last(), QString::fromUtf8(relaytext::paired));
}

void tst_AbuseServers::roleLessConnectionsCountByTheClientTheProxyNames_data()
{
    QTest::addColumn<bool>("proxyDeclared");
    QTest::addColumn<int>("clientsNamed");
    QTest::newRow("declared proxy, ten clients named") << true << 10;
    QTest::newRow("no proxy declared: the header is not read") << false << 10;
}

// Connections without a role from loopback, each naming one of a few other clients. Behind a
// declared proxy each named client holds its own few; without one they are all loopback's. A
// desktop from loopback registers while they are held.
void tst_AbuseServers::roleLessConnectionsCountByTheClientTheProxyNames()
{
    QFETCH(bool, proxyDeclared);
    QFETCH(int, clientsNamed);
    RelayServer::Options options;
    if (proxyDeclared)
        options.clientAddressHeader = kProxyHeader;
    RelayServer relay(options);
    const int port = relay.start().value_or(0);
    QVERIFY(port > 0);
    const RelayServerLimits limits;

    std::vector<std::unique_ptr<QWebSocket>> holders;
    for (int i = 0; i < kFlood; ++i)
        holders.push_back(viaProxy(port, "192.0.2." + QByteArray::number(i % clientsNamed + 1)));
    const auto open = [&] {
        return std::count_if(holders.cbegin(), holders.cend(), [](const auto &socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        });
    };
    const auto holdersSettled = [&] {
        return std::all_of(holders.cbegin(), holders.cend(), [](const auto &socket) {
            const auto state = socket->state();
            return state == QAbstractSocket::ConnectedState
                || state == QAbstractSocket::UnconnectedState;
        });
    };
    QVERIFY(netpeers::waitUntil(holdersSettled, kWaitMs));
    Desktop desktop(QStringLiteral("ws"), port, relay.hostToken());
    QVERIFY(desktop.waitForCode(kWaitMs));

    // Counted after the desktop's own marker: every holder's fate was settled before it.
    const int roomForNamed = limits.maxRoleLessPerAddress * clientsNamed;
    if (proxyDeclared)
        QVERIFY2(open() > limits.maxRoleLessPerAddress && open() <= roomForNamed,
                 qPrintable(QString::number(open())));
    else
        QVERIFY2(open() <= limits.maxRoleLessPerAddress, qPrintable(QString::number(open())));
}

void tst_AbuseServers::idleFloodFromFiveAddressesLeavesRoomForASixth_data()
{
    QTest::addColumn<bool>("phonePort");
    QTest::newRow("phone port") << true;
    QTest::newRow("relay") << false;
}

// Five addresses open more idle connections than the server holds and keep them; a phone from a
// sixth still gets through to its WebSocket.
void tst_AbuseServers::idleFloodFromFiveAddressesLeavesRoomForASixth()
{
    QFETCH(bool, phonePort);
    const QByteArray token = "AbCdEfGhIjKlMnOpQrStUv";
    SessionEventLog log;
    std::unique_ptr<RemoteServer> remote;
    std::unique_ptr<RelayServer> relay;
    int port = 0;
    QUrl phoneUrl;
    if (phonePort) {
        RemoteServer::Options options;
        options.address = QHostAddress(QHostAddress::LocalHost);
        options.advertise = false;
        options.localAddress = [] { return std::optional<QString>(QStringLiteral("127.0.0.1")); };
        remote = std::make_unique<RemoteServer>(&log, token, options);
        remote->setOnGetSessions([] { return QList<SessionInfo>(); });
        port = remote->start().value_or(0);
        phoneUrl = QUrl(
            QStringLiteral("ws://127.0.0.1:%1/session?t=%2").arg(port).arg(QString::fromLatin1(token)));
    } else {
        relay = std::make_unique<RelayServer>();
        port = relay->start().value_or(0);
        phoneUrl = QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port));
    }
    QVERIFY(port > 0);

    const HttpServerLimits limits;
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int address = 2; address <= 6; ++address) {
        auto some = silentPeers(quint16(port), limits.maxConnectionsPerAddress + 8,
                                QHostAddress(QStringLiteral("127.0.0.%1").arg(address)));
        std::move(some.begin(), some.end(), std::back_inserter(flood));
    }
    QVERIFY(netpeers::waitUntil([&] { return settled(flood); }, kWaitMs));

    QWebSocket phone;
    phone.open(phoneUrl);
    QVERIFY2(
        netpeers::waitUntil([&] { return phone.state() == QAbstractSocket::ConnectedState; }, kWaitMs),
        qPrintable(phone.errorString()));
    QVERIFY(std::any_of(flood.cbegin(), flood.cend(),
                        [](const auto &s) { return s->state() == QAbstractSocket::ConnectedState; }));
}

// The relay registers the desktop, says "paired" and sends a text that is no hello, every time.
// The product's schedule runs ten times faster here, so its window of 10 s to 70 s is 1 s to 7 s.
void tst_AbuseServers::relayThatFailsEveryPairingIsRetriedThroughTheSchedule()
{
    constexpr int kFaster = 10;
    QWebSocketServer hostile(QString(), QWebSocketServer::NonSecureMode);
    QVERIFY(hostile.listen(QHostAddress::LocalHost));
    QElapsedTimer clock;
    clock.start();
    QList<qint64> registrations;
    connect(&hostile, &QWebSocketServer::newConnection, &hostile, [&] {
        while (QWebSocket *socket = hostile.nextPendingConnection()) {
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QWebSocket::textMessageReceived, socket, [&, socket](const QString &text) {
                if (text.toUtf8() != relaytext::registerHost)
                    return;
                registrations.append(clock.elapsed());
                socket->sendTextMessage(
                    QString::fromUtf8(relaytext::hostRegistered(QStringLiteral("K7M2QX"))));
                socket->sendTextMessage(QString::fromUtf8(relaytext::paired));
                socket->sendTextMessage(QStringLiteral("not a hello"));
            });
        }
    });

    RelayClient::Options options;
    for (auto &delay : options.reconnectDelays)
        delay /= kFaster;
    RelayClient client(options);
    client.connectTo(QStringLiteral("ws://127.0.0.1:%1").arg(hostile.serverPort()));
    const qint64 from = 10'000 / kFaster;
    const qint64 to = 70'000 / kFaster;
    QTest::qWait(int(to));
    client.disconnectFromRelay();

    const auto inWindow = std::count_if(registrations.cbegin(), registrations.cend(),
                                        [&](qint64 at) { return at >= from && at <= to; });
    QVERIFY2(inWindow <= 6, qPrintable(QStringLiteral("%1 registrations").arg(inWindow)));
    QVERIFY(registrations.size() >= 3);
    QVERIFY2(g_clientLines.size() <= 20, qPrintable(g_clientLines.join(u'\n')));
}

void tst_AbuseServers::churnFromOneAddressLeavesHealthAndPairedTextsServed_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("churners");
    QTest::addColumn<bool>("countedAsOnePeer");
    QTest::addColumn<bool>("bothFamilies");
    // An address from the network is held to its own share and refused past it; loopback is
    // not, and fills the server's cap instead. On the address of both families (what
    // `--listen [::]:P` listens on) IPv4 peers arrive as IPv4-mapped IPv6 and must still be
    // counted as the address they are, and IPv6 peers are served beside them.
    QTest::newRow("TLS, 70 from one address") << true << 70 << true << false;
    QTest::newRow("TLS, 200 from one address") << true << 200 << true << false;
    QTest::newRow("TLS, 200 from loopback") << true << 200 << false << false;
    QTest::newRow("TLS, 200 from one address, both families") << true << 200 << true << true;
    QTest::newRow("plain, 70 from one address") << false << 70 << true << false;
    QTest::newRow("plain, 200 from one address") << false << 200 << true << false;
    QTest::newRow("plain, 200 from loopback") << false << 200 << false << false;
    QTest::newRow("plain, 200 from one address, both families") << false << 200 << true << true;
}

// Silent connections from one address that connect again as soon as they are cut, at a relay on a
// thread of its own (as the attack met a relay in its own process): /health from another address
// answers every time, and the texts of a paired desktop and phone all arrive, in order.
void tst_AbuseServers::churnFromOneAddressLeavesHealthAndPairedTextsServed()
{
    QFETCH(bool, tls);
    QFETCH(int, churners);
    QFETCH(bool, countedAsOnePeer);
    QFETCH(bool, bothFamilies);
    constexpr int kRounds = 3;
    constexpr int kTextsPerRound = 20;
    constexpr int kTextPaceMs = 10;
    RelayServer::Options options;
    if (tls)
        options.tls = m_serverTls;
    options.limits.http.loopbackIsOnePeer = countedAsOnePeer;
    if (bothFamilies)
        options.address = QHostAddress(QHostAddress::Any);
    RelayOnThread relay(options);
    const quint16 port = relay.port();
    QVERIFY(port > 0);
    const QString scheme = tls ? QStringLiteral("wss") : QStringLiteral("ws");
    Desktop desktop(scheme, port, relay.hostToken());
    const std::optional<QString> code = desktop.waitForCode(kWaitMs);
    QVERIFY(code);
    Phone phone(scheme, port, *code);
    QVERIFY(phone.waitForPaired(kWaitMs));
    QVERIFY(netpeers::waitUntil([&] { return desktop.texts.size() == 2; }, kWaitMs));

    netpeers::SilentChurn churn(port, churners, QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY2(netpeers::waitUntil([&] { return churn.cuts() >= churners; }, kWaitMs),
             qPrintable(QStringLiteral("%1 cut").arg(churn.cuts())));
    QStringList fromDesktop;
    QStringList fromPhone;
    for (int round = 0; round < kRounds; ++round) {
        const qint64 cutsBefore = churn.cuts();
        for (int i = 0; i < kTextsPerRound; ++i) {
            fromDesktop.append(QStringLiteral("desktop %1.%2").arg(round).arg(i));
            fromPhone.append(QStringLiteral("phone %1.%2").arg(round).arg(i));
            desktop.socket.sendTextMessage(fromDesktop.last());
            phone.socket.sendTextMessage(fromPhone.last());
            QTest::qWait(kTextPaceMs);
        }
        QVERIFY2(healthAnswers(port, tls, kWaitMs), qPrintable(QStringLiteral("round %1").arg(round)));
        if (bothFamilies)
            QVERIFY2(healthAnswers(port, tls, kWaitMs, QHostAddress(QHostAddress::LocalHostIPv6)),
                     qPrintable(QStringLiteral("IPv6, round %1").arg(round)));
        QVERIFY2(churn.cuts() > cutsBefore, "the churn had stopped");
    }
    churn.stop();

    // Once the last text each way is in, every one before it had its chance to arrive.
    fromDesktop.append(QStringLiteral("desktop: the last"));
    fromPhone.append(QStringLiteral("phone: the last"));
    desktop.socket.sendTextMessage(fromDesktop.last());
    phone.socket.sendTextMessage(fromPhone.last());
    QVERIFY(netpeers::waitUntil(
        [&] {
        return phone.texts.contains(fromDesktop.last()) && desktop.texts.contains(fromPhone.last());
        },
        kWaitMs));
    QCOMPARE(phone.texts.mid(1), fromDesktop);
    QCOMPARE(desktop.texts.mid(2), fromPhone);
}

// Sixteen addresses hold eight WebSockets each that take no role, the relay's whole cap between
// them, and open another as soon as one is closed. A desktop still registers and a phone still
// pairs, and the holders' newcomers never take the pair's places.
void tst_AbuseServers::roleLessSocketsFromSixteenAddressesGiveWayToADesktopAndAPhone()
{
    const RelayServerLimits limits;
    const int addresses = limits.http.maxConnections / limits.maxRoleLessPerAddress;
    QCOMPARE(addresses, 16);
    RelayOnThread relay({});
    const quint16 port = relay.port();
    QVERIFY(port > 0);
    std::vector<std::unique_ptr<RoleLessHolder>> holders;
    for (int address = 0; address < addresses; ++address) {
        const QHostAddress from(QStringLiteral("127.0.0.%1").arg(address + 2));
        for (int i = 0; i < limits.maxRoleLessPerAddress; ++i)
            holders.push_back(std::make_unique<RoleLessHolder>(port, from));
    }
    const auto upgraded = [&] {
        return std::count_if(holders.cbegin(), holders.cend(),
                             [](const auto &h) { return h->upgraded(); });
    };
    const auto cuts = [&] {
        int sum = 0;
        for (const auto &holder : holders)
            sum += holder->cuts();
        return sum;
    };
    QVERIFY2(netpeers::waitUntil([&] { return upgraded() == limits.http.maxConnections; }, kWaitMs),
             qPrintable(QStringLiteral("%1 upgraded").arg(upgraded())));

    Desktop desktop(QStringLiteral("ws"), port, relay.hostToken());
    const std::optional<QString> code = desktop.waitForCode(kWaitMs);
    QVERIFY2(code, qPrintable(desktop.socket.errorString()));
    Phone phone(QStringLiteral("ws"), port, *code);
    QVERIFY2(phone.waitForPaired(kWaitMs), qPrintable(phone.texts.join(u' ')));
    QVERIFY(netpeers::waitUntil([&] { return desktop.texts.size() == 2; }, kWaitMs));
    QCOMPARE(desktop.texts.last(), QString::fromUtf8(relaytext::paired));

    // Every holder is closed at the latest when its time to take a role runs out, and comes back.
    const int cutsBefore = cuts();
    QVERIFY(netpeers::waitUntil([&] { return cuts() >= cutsBefore + int(holders.size()); },
                                int(limits.roleTimeout.count()) + kWaitMs));
    desktop.socket.sendTextMessage(QStringLiteral("to the phone"));
    phone.socket.sendTextMessage(QStringLiteral("to the desktop"));
    QVERIFY(netpeers::waitUntil([&] { return phone.texts.size() == 2 && desktop.texts.size() == 3; },
                                kWaitMs));
    QCOMPARE(phone.texts.last(), QStringLiteral("to the phone"));
    QCOMPARE(desktop.texts.last(), QStringLiteral("to the desktop"));
    // The slots of the closed ones were freed, not kept: another desktop registers.
    Desktop another(QStringLiteral("ws"), port, relay.hostToken());
    QVERIFY2(another.waitForCode(kWaitMs), qPrintable(another.socket.errorString()));
}

QTEST_GUILESS_MAIN(tst_AbuseServers)
#include "tst_AbuseServers.moc"
