/*
 * Tests a real RelayServer on a loopback port, with raw WebSocket peers playing phones and hosts,
 * and in some tests the application's RelayClient as the host. A Peer records every text in
 * arrival order, every pong and whether it closed. Tests read a text by how many that peer has
 * already received, so each index is fixed by the order the relay speaks in. registerRoute opens a
 * host on the relay's token URL and registers a route, and phoneHandshake then runs a phone's side
 * of the sealed handshake over the pairing. Each test starts its own server, so no route outlives
 * its test.
 */
#include "RelayPhone.h"
#include "NetPeers.h"
#include "net/DeviceSecret.h"
#include "net/SealedChannel.h"
#include "relayserver/ControlMessage.h"
#include "relay/RelayClient.h"
#include "relayserver/RelayServer.h"

#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

using namespace wendlark;
using wendlark::test::answerOnRoute;

// Phones that stay paired, on the relay and through the application's relay client: the routes'
// texts between real WebSocket peers, refusals that keep the route, the impostor that the relay's
// operator can play with the routing name, and a relay that does not know routes. "Nothing
// arrived" is shown after a marker: a ping, answered only after what was sent before it.
class tst_RelayRoutes : public QObject {
    Q_OBJECT

private slots:
    void phoneJoinsARouteAndTextsFlowBothWays();
    void refusedPhoneGoesAndTheNextWaitingPairs();
    void refusalsAreLimitedPerClientOnTheirRoute();
    void routesNeedTheHostTokenAndAHost();
    void hostThatStartsAgainTakesItsRouteOver();
    void leavingHostWithdrawsItsRouteFromEveryPhone();
    void impostorIsRefusedAndTheRealPhoneStillPairs();
    void codePhoneIsGivenADeviceThatOpensItsRoute();
    void forgottenRouteShowsEveryPhoneItsProofAcrossARelayRestart();
    void relayThatDoesNotKnowRoutesIsReported();
};

namespace {

// The relay's fixed texts as QStrings, so they compare directly with what a Peer records;
// kProxyHeader is the header a Relay may be told to read the client's address from.
const QString kPaired = QString::fromUtf8(relaytext::paired);
const QString kRouteRegistered = QString::fromUtf8(relaytext::routeRegistered);
const QString kRouteWaiting = QString::fromUtf8(relaytext::routeWaiting);
const QString kRefused = QString::fromUtf8(relaytext::refused);
const QString kUnknownRoute = QString::fromUtf8(relaytext::unknownRoute);
const QString kPeerDisconnected = QString::fromUtf8(relaytext::peerDisconnected);
const QString kRefusePhone = QString::fromUtf8(relaytext::refusePhone);
const QByteArray kProxyHeader = "X-Forwarded-For";

// A raw WebSocket client. Its lists only grow, so an index read from texts stays valid for the
// life of the peer.
class Peer {
public:
    Peer()
    {
        // Each connection uses the socket as context, so the lambdas capturing this end with the
        // socket, which is a member and dies with the Peer.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &text) { texts.append(text); });
        QObject::connect(&socket, &QWebSocket::pong, &socket,
                         [this](quint64, const QByteArray &payload) { pongs.append(payload); });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] { closed = true; });
    }
    // Sets the header only for a given client address, and the relay reads it only when built with
    // kProxyHeader. Fails when the wait times out or the socket closed before connecting.
    bool open(const QUrl &url, const QByteArray &client = {})
    {
        QNetworkRequest request(url);
        if (!client.isEmpty())
            request.setRawHeader(kProxyHeader, client);
        socket.open(request);
        return netpeers::waitUntil(
                   [this] { return socket.state() == QAbstractSocket::ConnectedState || closed; })
            && !closed;
    }
    void send(const QString &text) { socket.sendTextMessage(text); }
    // The next text after `seen` of them, or empty when none came.
    QString next(qsizetype seen)
    {
        return netpeers::waitUntil([&] { return texts.size() > seen; }) ? texts.at(seen) : QString();
    }
    bool waitClosed()
    {
        return netpeers::waitUntil([this] { return closed; });
    }
    // Each ping carries a new counter value as its tag ("1", then "2"…), so a pong left over from
    // an earlier call cannot end a later wait.
    bool roundTrip()
    {
        const QByteArray tag = QByteArray::number(++m_pings);
        socket.ping(tag);
        return netpeers::waitUntil([&] { return pongs.contains(tag); });
    }

    QWebSocket socket;
    QStringList texts;
    QByteArrayList pongs;
    bool closed = false;

private:
    int m_pings = 0;
};

// start() gives an optional port, and value_or(0) leaves port 0 on failure, so any open on the
// URLs below fails the test rather than crashing it.
struct Relay {
    explicit Relay(const RelayServerLimits &limits = {}, const QByteArray &proxyHeader = {})
    {
        RelayServer::Options options;
        options.limits = limits;
        options.clientAddressHeader = proxyHeader;
        server = std::make_unique<RelayServer>(options);
        port = server->start().value_or(0);
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)); }
    QString address() const { return QStringLiteral("ws://127.0.0.1:%1").arg(port); }
    // Only connections opened with this token may register routes; routesNeedTheHostTokenAndAHost
    // shows a plain URL is ignored.
    QUrl hostUrl() const
    {
        return QUrl(url().toString() + u'?' + QLatin1String(relaytext::hostTokenParameter) + u'='
                    + server->hostToken());
    }
    std::unique_ptr<RelayServer> server;
    int port = 0;
};

// The routing name of one fixed secret, shared by every test that takes the default; each test has
// its own relay, so the names never meet.
const QString kRoute = devicesecret::routingName(QByteArray(32, 'r'));

QString joinRoute(const QString &route = kRoute)
{
    return QString::fromUtf8(relaytext::joinRoute(route));
}

// kRouteRegistered is the host's first text, which is why tests read the host's first "paired" at
// next(1).
bool registerRoute(const Relay &relay, Peer &host, const QString &route = kRoute)
{
    if (!host.open(relay.hostUrl()))
        return false;
    const qsizetype seen = host.texts.size();
    host.send(QString::fromUtf8(relaytext::registerRoute(route)));
    return host.next(seen) == kRouteRegistered;
}

// A phone's side of the sealed handshake over a peer, with the given link secret: true once open.
bool phoneHandshake(Peer &phone, SealedChannel &channel, const QByteArray &linkSecret)
{
    // The host greets as soon as it hears "paired": its hello may be in already.
    qsizetype seen = phone.texts.lastIndexOf(kPaired) + 1;
    // The phone speaks first with its hello; a null start() result is not guarded here.
    phone.send(*channel.start(linkSecret));
    // Every text after the last "paired" must be a handshake step. A timeout (empty), a refusal or
    // any other kind of step ends it false; replies go straight back to the host.
    while (!channel.isOpen()) {
        const QString text = phone.next(seen++);
        if (text.isEmpty() || text == kRefused)
            return false;
        const SealedChannel::Step step = channel.take(text);
        if (step.kind != SealedChannel::Step::Kind::handshake)
            return false;
        if (!step.reply.isEmpty())
            phone.send(step.reply);
    }
    return true;
}

// One 50 ms reconnect delay, so a client that lost its relay is back within the tests' waits.
RelayClient::Options quickClient()
{
    RelayClient::Options options;
    options.reconnectDelays = {std::chrono::milliseconds(50)};
    return options;
}

} // namespace

// The phone's texts start at 0 with "paired"; the host's at 1, after its registration.
void tst_RelayRoutes::phoneJoinsARouteAndTextsFlowBothWays()
{
    Relay relay;
    Peer host, phone;
    QVERIFY(registerRoute(relay, host));
    QVERIFY(phone.open(relay.url()));
    phone.send(joinRoute());
    QCOMPARE(phone.next(0), kPaired);
    QCOMPARE(host.next(1), kPaired);
    phone.send(QStringLiteral(R"({"s":"AAAA"})"));
    QCOMPARE(host.next(2), QStringLiteral(R"({"s":"AAAA"})"));
    host.send(QStringLiteral(R"({"s":"BBBB"})"));
    QCOMPARE(phone.next(1), QStringLiteral(R"({"s":"BBBB"})"));
    // The phone cannot pass a text for the relay's own to its host.
    phone.send(kRouteRegistered);
    // The ping marks the end of what the phone sent; the host's ping then flushes what the relay
    // forwarded. Three texts are registered, paired and AAAA, so kRouteRegistered never reached
    // it.
    QVERIFY(phone.roundTrip());
    QVERIFY(host.roundTrip());
    QCOMPARE(host.texts.size(), 3);
}

// The refusal ends the pair in place, not the route: the occupier is told and closed, and the
// waiting phone is promoted.
void tst_RelayRoutes::refusedPhoneGoesAndTheNextWaitingPairs()
{
    Relay relay;
    Peer host, occupier, phone;
    QVERIFY(registerRoute(relay, host));
    QVERIFY(occupier.open(relay.url()));
    occupier.send(joinRoute());
    QCOMPARE(occupier.next(0), kPaired);
    QCOMPARE(host.next(1), kPaired);
    // The real phone comes while the route is taken, and waits its turn.
    QVERIFY(phone.open(relay.url()));
    phone.send(joinRoute());
    // A second join on a taken route is queued, not refused.
    QCOMPARE(phone.next(0), kRouteWaiting);
    host.send(kRefusePhone);
    QCOMPARE(occupier.next(1), kRefused);
    QVERIFY(occupier.waitClosed());
    QCOMPARE(phone.next(1), kPaired);
    QCOMPARE(host.next(2), kPaired);
    // The route is the host's still, and carries the new pair's texts.
    phone.send(QStringLiteral(R"({"s":"CCCC"})"));
    QCOMPARE(host.next(3), QStringLiteral(R"({"s":"CCCC"})"));
}

// The relay trusts X-Forwarded-For here, so the header alone decides which client a connection
// counts as.
void tst_RelayRoutes::refusalsAreLimitedPerClientOnTheirRoute()
{
    RelayServerLimits limits;
    limits.maxRefusalsPerRouteClient = 2;
    Relay relay(limits, kProxyHeader);
    Peer host;
    QVERIFY(registerRoute(relay, host));
    // Index 0 holds kRouteRegistered; each guesser adds one "paired", so after two refusals
    // hostSeen is 3.
    qsizetype hostSeen = 1;
    for (int i = 0; i < limits.maxRefusalsPerRouteClient; ++i) {
        Peer guesser;
        // The same header value on every guesser makes them one client for the refusal count.
        QVERIFY(guesser.open(relay.url(), "203.0.113.7"));
        guesser.send(joinRoute());
        QCOMPARE(host.next(hostSeen++), kPaired);
        host.send(kRefusePhone);
        QCOMPARE(guesser.next(1), kRefused);
    }
    // Past the limit that client is refused by the relay itself; the host hears nothing of it.
    Peer again;
    QVERIFY(again.open(relay.url(), "203.0.113.7"));
    again.send(joinRoute());
    QCOMPARE(again.next(0), kRefused);
    QVERIFY(again.waitClosed());
    QVERIFY(host.roundTrip());
    // Still 3: registered plus the two pairings, so the relay refused the third attempt itself.
    QCOMPARE(host.texts.size(), hostSeen);
    // Another client still reaches the host.
    Peer phone;
    // A different address has its own count and pairs at once.
    QVERIFY(phone.open(relay.url(), "198.51.100.9"));
    phone.send(joinRoute());
    QCOMPARE(phone.next(0), kPaired);
    QCOMPARE(host.next(hostSeen), kPaired);
}

// Without the token, registerRoute gets no answer at all, and the name stays unknown to phones.
void tst_RelayRoutes::routesNeedTheHostTokenAndAHost()
{
    Relay relay;
    Peer stranger, phone;
    QVERIFY(stranger.open(relay.url()));
    stranger.send(QString::fromUtf8(relaytext::registerRoute(kRoute)));
    QVERIFY(stranger.roundTrip());
    QCOMPARE(stranger.texts, QStringList());
    QVERIFY(phone.open(relay.url()));
    phone.send(joinRoute());
    QCOMPARE(phone.next(0), kUnknownRoute);
    // A name that is not a routing name is no route at all.
    phone.send(joinRoute(QStringLiteral("short")));
    // A malformed name gets no reply, so the phone holds only its earlier unknownRoute.
    QVERIFY(phone.roundTrip());
    QCOMPARE(phone.texts.size(), 1);
}

// Registering the same route again replaces the first host: its phone is told peerDisconnected and
// the old connection is closed.
void tst_RelayRoutes::hostThatStartsAgainTakesItsRouteOver()
{
    Relay relay;
    Peer before, phone;
    QVERIFY(registerRoute(relay, before));
    QVERIFY(phone.open(relay.url()));
    phone.send(joinRoute());
    QCOMPARE(phone.next(0), kPaired);
    // The application started again before the relay saw its old connection end.
    Peer after;
    QVERIFY(registerRoute(relay, after));
    QCOMPARE(phone.next(1), kPeerDisconnected);
    QVERIFY(before.waitClosed());
    Peer again;
    QVERIFY(again.open(relay.url()));
    again.send(joinRoute());
    QCOMPARE(again.next(0), kPaired);
    // The new host's first "paired" sits at 1, after its own registration.
    QCOMPARE(after.next(1), kPaired);
}

// The host lives in a unique_ptr so that reset() can end its connection partway through the test.
void tst_RelayRoutes::leavingHostWithdrawsItsRouteFromEveryPhone()
{
    Relay relay;
    auto host = std::make_unique<Peer>();
    Peer paired, waiting;
    QVERIFY(registerRoute(relay, *host));
    QVERIFY(paired.open(relay.url()));
    paired.send(joinRoute());
    QCOMPARE(paired.next(0), kPaired);
    QVERIFY(waiting.open(relay.url()));
    waiting.send(joinRoute());
    QCOMPARE(waiting.next(0), kRouteWaiting);
    host.reset();
    QCOMPARE(paired.next(1), kPeerDisconnected);
    // Both the paired and the waiting phone are told and closed, and the route itself is gone.
    QCOMPARE(waiting.next(1), kPeerDisconnected);
    QVERIFY(paired.waitClosed() && waiting.waitClosed());
    Peer late;
    QVERIFY(late.open(relay.url()));
    late.send(joinRoute());
    QCOMPARE(late.next(0), kUnknownRoute);
}

// The RelayClient is the host of a route derived from secret; its status goes to registered once
// the relay accepts it.
void tst_RelayRoutes::impostorIsRefusedAndTheRealPhoneStillPairs()
{
    Relay relay;
    const QByteArray secret = devicesecret::make();
    RelayClient client(quickClient());
    QSignalSpy seen(&client, &RelayClient::onDeviceSeen);
    client.setRoute({QStringLiteral("device-1"), devicesecret::routingName(secret),
                     devicesecret::linkSecret(secret)});
    client.connectTo(relay.address(), relay.server->hostToken());
    QTRY_COMPARE(client.status().kind(), RelayClientStatus::Kind::registered);

    // The relay's operator knows the routing name, not the secret: it joins and tries the proof.
    Peer impostor, phone;
    QVERIFY(impostor.open(relay.url()));
    // The impostor joins first and so is paired; the real phone waits behind it.
    impostor.send(joinRoute(devicesecret::routingName(secret)));
    QCOMPARE(impostor.next(0), kPaired);
    QVERIFY(phone.open(relay.url()));
    phone.send(joinRoute(devicesecret::routingName(secret)));
    QCOMPARE(phone.next(0), kRouteWaiting);
    SealedChannel guess(SealedChannel::Role::phone);
    // The hello is sealed with a link secret from another secret, so the host cannot open the
    // channel; the relay then sends kRefused and closes the impostor.
    QVERIFY(!phoneHandshake(impostor, guess, devicesecret::linkSecret(devicesecret::make())));
    QVERIFY2(impostor.waitClosed(), qPrintable(impostor.texts.join(u'\n')));
    QCOMPARE(impostor.texts.last(), kRefused);

    // The refusal promotes the waiting phone, whose handshake with the right link secret opens the
    // channel and makes the client paired.
    QCOMPARE(phone.next(1), kPaired);
    SealedChannel channel(SealedChannel::Role::phone);
    QVERIFY(phoneHandshake(phone, channel, devicesecret::linkSecret(secret)));
    QTRY_COMPARE(client.status().kind(), RelayClientStatus::Kind::paired);
    // onDeviceSeen fired once, carrying the route's device id.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).at(0).toString(), QStringLiteral("device-1"));
    // Leaving keeps the route for the phone's return.
    phone.socket.close();
    QTRY_COMPARE(client.status().kind(), RelayClientStatus::Kind::registered);
    // A fresh join is paired again, so the phone's leaving kept the route registered.
    QCOMPARE(answerOnRoute(relay.port, devicesecret::routingName(secret), netpeers::kWaitMs), kPaired);
}

// A host that issues devices shows a pairing code and a link secret in its status; the phone pairs
// with the code instead of a route.
void tst_RelayRoutes::codePhoneIsGivenADeviceThatOpensItsRoute()
{
    Relay relay;
    RelayClient host(quickClient());
    host.setIssueDevices(true);
    QSignalSpy issued(&host, &RelayClient::onDeviceIssued);
    host.connectTo(relay.address(), relay.server->hostToken());
    QTRY_COMPARE(host.status().kind(), RelayClientStatus::Kind::registered);
    const QString code = host.status().code();
    const auto linkSecret = SealedChannel::secretFromLink(host.status().linkSecret());
    QVERIFY(linkSecret);

    Peer phone;
    QVERIFY(phone.open(relay.url()));
    phone.send(QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(code));
    QCOMPARE(phone.next(0), kPaired);
    SealedChannel channel(SealedChannel::Role::phone);
    QVERIFY2(phoneHandshake(phone, channel, *linkSecret), qPrintable(phone.texts.join(u'\n')));
    QTRY_COMPARE(issued.size(), 1);
    const QString id = issued.at(0).at(0).toString();
    const QByteArray secret = issued.at(0).at(1).toByteArray();
    QCOMPARE(secret.size(), devicesecret::secretBytes);

    // The phone reads its credential among the host's sealed texts.
    QString credential;
    // read carries over between polls, so each sealed text goes through the channel's take exactly
    // once and in order; texts that are not sealed are skipped with a default Step.
    qsizetype read = phone.texts.lastIndexOf(kPaired) + 1;
    QVERIFY(netpeers::waitUntil([&] {
        for (; read < phone.texts.size(); ++read) {
            const QString &text = phone.texts.at(read);
            const auto step = text.startsWith(u"{\"s\"") ? channel.take(text) : SealedChannel::Step{};
            if (step.kind == SealedChannel::Step::Kind::message
                && step.message.contains(u"deviceCredential"))
                credential = step.message;
        }
        return !credential.isEmpty();
    }));
    QVERIFY(credential.contains(id));
    QVERIFY(credential.contains(devicesecret::toText(secret)));

    // What the relay forwarded and logged holds neither secret in any of its usual spellings.
    const QByteArray link = devicesecret::linkSecret(secret);
    // Every text the phone received is checked for the device secret and its link secret, each as
    // text, Base64 and hex.
    for (const QByteArray &bytes : {secret, link}) {
        for (const QString &form : {devicesecret::toText(bytes), QString::fromLatin1(bytes.toBase64()),
                                    QString::fromLatin1(bytes.toHex())}) {
            for (const QString &text : std::as_const(phone.texts))
                QVERIFY(!text.contains(form));
        }
    }

    // Its route, registered as the application does for a stored device, lets it back in.
    RelayClient route(quickClient());
    route.setRoute({id, devicesecret::routingName(secret), link});
    route.connectTo(relay.address(), relay.server->hostToken());
    QTRY_COMPARE(route.status().kind(), RelayClientStatus::Kind::registered);
    Peer back;
    QVERIFY(back.open(relay.url()));
    back.send(joinRoute(devicesecret::routingName(secret)));
    QCOMPARE(back.next(0), kPaired);
    SealedChannel again(SealedChannel::Role::phone);
    QVERIFY(phoneHandshake(back, again, link));
    QTRY_COMPARE(route.status().kind(), RelayClientStatus::Kind::paired);

    // Forgotten: the phone reads why, and the route is gone.
    const qsizetype before = back.texts.size();
    route.forgetDevice();
    QVERIFY(back.next(before).startsWith(u"{\"s\""));
    const auto forgotten = again.take(back.texts.at(before));
    QCOMPARE(forgotten.message, QStringLiteral(R"({"type":"deviceForgotten"})"));
    // The route may be withdrawn after the message is sent, so the check is retried until a join
    // finds kUnknownRoute.
    QTRY_COMPARE(answerOnRoute(relay.port, devicesecret::routingName(secret), netpeers::kWaitMs),
                 kUnknownRoute);
}

void tst_RelayRoutes::forgottenRouteShowsEveryPhoneItsProofAcrossARelayRestart()
{
    const QByteArray secret = devicesecret::make();
    const QString route = devicesecret::routingName(secret);
    // The proof has its own size and differs from the link secret, so telling it to a phone does
    // not give away the way in.
    const QByteArray proof = devicesecret::forgottenProof(secret);
    QVERIFY(proof.size() == devicesecret::forgottenProofBytes
            && proof != devicesecret::linkSecret(secret));
    RelayServer::Options options;
    // A fixed token, so the relay built again below accepts the same client without being given a
    // new one.
    options.hostToken = QStringLiteral("forgotten-route-token_0123456789");
    auto relay = std::make_unique<RelayServer>(options);
    const int port = relay->start().value_or(0);
    QVERIFY(port > 0);
    const QString address = QStringLiteral("ws://127.0.0.1:%1").arg(port);
    // The application keeps the routing name and the proof of a phone it forgot, not its secret.
    RelayClient client(quickClient());
    client.setForgottenRoute(route, proof);
    client.connectTo(address, options.hostToken);
    // The text every returning phone must hear, checked here against its JSON spelling with the
    // proof in text form.
    const QString told = QString::fromUtf8(relaytext::phoneForgotten(proof));
    QCOMPARE(
        told,
        QStringLiteral(R"({"type":"phone_forgotten","proof":"%1"})").arg(devicesecret::toText(proof)));

    // Returns empty on success, or what the phone heard, so a failed QCOMPARE shows it. With or
    // without a hello, the phone must hear the proof, then kRefused, then be closed.
    const auto comesBack = [&](bool greets) {
        Peer phone;
        if (!phone.open(QUrl(address + u'/')))
            return QStringLiteral("no connection");
        phone.send(joinRoute(route));
        if (phone.next(0) != kPaired)
            return QStringLiteral("not paired: ") + phone.texts.join(u' ');
        // The page greets at once with its hello, as it would any host of its route.
        SealedChannel channel(SealedChannel::Role::phone);
        if (greets)
            phone.send(*channel.start(devicesecret::linkSecret(secret)));
        if (phone.next(1) != told || phone.next(2) != kRefused || !phone.waitClosed())
            return QStringLiteral("heard: ") + phone.texts.join(u' ');
        return QString();
    };
    QTRY_COMPARE(client.status().kind(), RelayClientStatus::Kind::registered);
    QCOMPARE(comesBack(true), QString());
    // Every phone is told, and the route stays for the next.
    QCOMPARE(comesBack(false), QString());
    QCOMPARE(client.status().kind(), RelayClientStatus::Kind::registered);

    // The relay starts again on its port: the route is back, and answered as before.
    QSignalSpy statuses(&client, &RelayClient::onStatusChange);
    relay.reset();
    // Reusing the port lets the client find the new relay at its old address; the client keeps
    // only the routing name and the proof, and registers the route again.
    options.port = quint16(port);
    relay = std::make_unique<RelayServer>(options);
    QCOMPARE(relay->start().value_or(0), port);
    QTRY_VERIFY(!statuses.isEmpty()
                && statuses.last().at(0).value<RelayClientStatus>().kind()
                       == RelayClientStatus::Kind::registered);
    QCOMPARE(comesBack(true), QString());
}

void tst_RelayRoutes::relayThatDoesNotKnowRoutesIsReported()
{
    // A relay of another make: codes it knows, any other text it answers with an error.
    QWebSocketServer standIn(QStringLiteral("stand-in"), QWebSocketServer::NonSecureMode);
    QVERIFY(standIn.listen(QHostAddress::LocalHost, 0));
    QStringList heard;
    connect(&standIn, &QWebSocketServer::newConnection, this, [&] {
        QWebSocket *socket = standIn.nextPendingConnection();
        // Parenting each socket to the server frees it with the server.
        socket->setParent(&standIn);
        connect(socket, &QWebSocket::textMessageReceived, socket, [&heard, socket](const QString &text) {
            heard.append(text);
            socket->sendTextMessage(
                text.toUtf8() == relaytext::registerHost
                    ? QString::fromUtf8(relaytext::hostRegistered(QStringLiteral("ABC234")))
                    : QStringLiteral(R"({"type":"error","reason":"unknown_type"})"));
        });
    });
    const QByteArray secret = devicesecret::make();
    RelayClient client(quickClient());
    QSignalSpy failures(&client, &RelayClient::onFailure);
    client.setRoute({QStringLiteral("device-1"), devicesecret::routingName(secret),
                     devicesecret::linkSecret(secret)});
    client.connectTo(QStringLiteral("ws://127.0.0.1:%1").arg(standIn.serverPort()));
    // The error to the route registration is reported once as routesUnsupported, and the client
    // then disconnects.
    QTRY_COMPARE(failures.size(), 1);
    QCOMPARE(failures.at(0).at(0).value<RelayFailure>().kind, RelayFailure::Kind::routesUnsupported);
    QTRY_COMPARE(client.status().kind(), RelayClientStatus::Kind::disconnected);
    // The relay heard the routing name alone.
    QCOMPARE(heard.first(),
             QString::fromUtf8(relaytext::registerRoute(devicesecret::routingName(secret))));
}

// A Qt test with no GUI; the moc include supplies the meta-object code for the Q_OBJECT class in
// this .cpp.
QTEST_GUILESS_MAIN(tst_RelayRoutes)
#include "tst_RelayRoutes.moc"
