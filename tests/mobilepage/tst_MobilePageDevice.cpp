#include "RelayPhone.h"
#include "NetPeers.h"
#include "NodeScript.h"
#include "net/DeviceSecret.h"
#include "net/SealedChannel.h"
#include "relayserver/ControlMessage.h"
#include "relay/RelayAddress.h"
#include "relay/RelayClient.h"
#include "relayserver/RelayServer.h"
#include "remote/SessionEvent.h"
#include "remote/SessionListPayload.h"

#include <QRegularExpression>
#include <QTest>
#include <QWebSocket>

#include <memory>
#include <optional>

using namespace wendlark;
using wendlark::test::answerOnRoute;
using wendlark::test::NodeScript;

namespace {

constexpr int stepMs = 90000;

// The route client has the relay's word that its route is registered (a phone may be on it).
bool routeIsUp(const RelayClient &route)
{
    return route.status().kind() == RelayClientStatus::Kind::registered
        || route.status().kind() == RelayClientStatus::Kind::paired;
}

// The application's part, without its tabs: the relay client that pairs with codes and gives
// devices, one route client per device it gave, and a tab list for each phone that pairs.
struct Host {
    explicit Host(const RelayServer &server, RelayClient::Options clientOptions)
        : relay(server)
        , options(clientOptions)
    {
        code.setIssueDevices(true);
        greet(code);
        QObject::connect(&code, &RelayClient::onDeviceIssued, &code,
                         [this](const QString &id, const QByteArray &secret) {
            route = std::make_unique<RelayClient>(this->options);
            route->setRoute({id, devicesecret::routingName(secret), devicesecret::linkSecret(secret)});
            greet(*route);
            route->connectTo(address(), this->relay.hostToken());
            routeName = devicesecret::routingName(secret);
            deviceSecret = secret;
        });
        code.connectTo(address(), relay.hostToken());
    }
    QString address() const { return QStringLiteral("ws://127.0.0.1:%1").arg(relay.port()); }
    static void greet(RelayClient &client)
    {
        QObject::connect(&client, &RelayClient::onStatusChange, &client,
                         [&client](const RelayClientStatus &status) {
            if (status.kind() != RelayClientStatus::Kind::paired)
                return;
            const SessionListPayload list{{{QStringLiteral("7D2C1E9A-0B5F-4C3E-9D61-2A8F4B7C1E01"),
                                            QStringLiteral("build"), true}}};
            client.broadcast(
                SessionEvent(1, EventType::SessionList, list.encode(), SessionEvent::timestampNow()));
        });
    }

    const RelayServer &relay;
    RelayClient::Options options;
    RelayClient code;
    std::unique_ptr<RelayClient> route;
    QString routeName;
    QByteArray deviceSecret;
};

// What both cases start from: a relay, the application's relay clients, and the page in its
// browser paired by code, on its route.
struct PairedPage {
    explicit PairedPage(RelayClient::Options options)
    {
        if (relay.start())
            host.emplace(relay, options);
    }
    // The page's lines for the pairing; the route is registered once they end with "pair done".
    QString pair()
    {
        if (!host
            || !QTest::qWaitFor(
                [this] { return host->code.status().kind() == RelayClientStatus::Kind::registered; },
                netpeers::kWaitMs))
            return QStringLiteral("the relay client did not register");
        if (!page.start(QStringLiteral(PAIRED_PAGE_SCRIPT),
                        {QStringLiteral("-"), NodeScript::modulesDir()}))
            return QStringLiteral("Node did not start");
        const QString out = page.step(QStringLiteral("pair ")
                                          + relayPairingLink(origin(), host->code.status().code(),
                                                             host->code.status().linkSecret()),
                                      stepMs);
        (void)QTest::qWaitFor([this] { return host->route && routeIsUp(*host->route); },
                              netpeers::kWaitMs);
        return out;
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(relay.port()); }

    RelayServer relay;
    std::optional<Host> host;
    NodeScript page;
};

} // namespace

// The page as a phone that stays paired, in headless Chromium against the relay and the relay
// clients of the application: it keeps the key it was given, comes back on its route after a
// reload while an impostor holds the route, and is told when its computer forgets it.
class tst_MobilePageDevice : public QObject {
    Q_OBJECT

private slots:
    void pageKeepsItsKeyOutwaitsAnImpostorAndIsToldWhenForgotten();
    void pageAwayWhenForgottenIsToldOnItsReturnAndTriesNoMore();
};

void tst_MobilePageDevice::pageKeepsItsKeyOutwaitsAnImpostorAndIsToldWhenForgotten()
{
    if (NodeScript::program().isEmpty())
        QSKIP("Node is missing; scripts/install-deps installs it");
    RelayClient::Options options;
    options.reconnectDelays = {std::chrono::milliseconds(200)};
    // A phone that holds the route without proving anything is refused after this.
    options.handshakeLimit = std::chrono::milliseconds(1500);
    PairedPage paired(options);
    QString out = paired.pair();
    if (out.contains(QStringLiteral("SKIP")))
        QSKIP(qPrintable(out.trimmed()));
    QVERIFY2(out.contains(QStringLiteral("pair done\n")), qPrintable(out));
    Host &host = *paired.host;
    RelayServer &relay = paired.relay;
    NodeScript &page = paired.page;
    QVERIFY(routeIsUp(*host.route));
    QVERIFY2(out.contains(QStringLiteral("kept ") + host.route->route()->deviceID), qPrintable(out));

    // The relay's operator knows the route and takes it first; it proves nothing.
    QWebSocket impostor;
    QStringList impostorHeard;
    connect(&impostor, &QWebSocket::textMessageReceived, this,
            [&](const QString &text) { impostorHeard.append(text); });
    impostor.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(relay.port())));
    QTRY_COMPARE_WITH_TIMEOUT(impostor.state(), QAbstractSocket::ConnectedState, netpeers::kWaitMs);
    // The page's own pairing by code ends first, so the route is free for the impostor.
    host.code.disconnectFromRelay();
    impostor.sendTextMessage(QString::fromUtf8(relaytext::joinRoute(host.routeName)));
    QTRY_VERIFY_WITH_TIMEOUT(impostorHeard.contains(QString::fromUtf8(relaytext::paired)),
                             netpeers::kWaitMs);

    // The reloaded page waits its turn and pairs once the impostor is refused.
    out = page.step(QStringLiteral("rejoin"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("rejoin done\n")), qPrintable(out));
    QVERIFY(impostorHeard.contains(QString::fromUtf8(relaytext::refused)));
    QTRY_COMPARE_WITH_TIMEOUT(host.route->status().kind(), RelayClientStatus::Kind::paired,
                              netpeers::kWaitMs);

    // Forgotten: the page says so and lets go of its key; the route is gone.
    page.send(QStringLiteral("forgotten"));
    host.route->forgetDevice();
    out = page.wait(QStringLiteral("forgotten"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("told: Your computer forgot this phone")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("forgotten done\n")), qPrintable(out));
    QTRY_COMPARE_WITH_TIMEOUT(answerOnRoute(relay.port(), host.routeName, netpeers::kWaitMs),
                              QString::fromUtf8(relaytext::unknownRoute), netpeers::kWaitMs);
}

void tst_MobilePageDevice::pageAwayWhenForgottenIsToldOnItsReturnAndTriesNoMore()
{
    if (NodeScript::program().isEmpty())
        QSKIP("Node is missing; scripts/install-deps installs it");
    RelayClient::Options options;
    options.reconnectDelays = {std::chrono::milliseconds(200)};
    PairedPage paired(options);
    QString out = paired.pair();
    if (out.contains(QStringLiteral("SKIP")))
        QSKIP(qPrintable(out.trimmed()));
    QVERIFY2(out.contains(QStringLiteral("pair done\n")), qPrintable(out));
    Host &host = *paired.host;
    RelayServer &relay = paired.relay;
    NodeScript &page = paired.page;
    const QString origin = paired.origin();
    QVERIFY(routeIsUp(*host.route));
    const QString deviceID = host.route->route()->deviceID;
    out = page.step(QStringLiteral("away"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("away done\n")), qPrintable(out));
    host.code.disconnectFromRelay();

    // Whoever runs the relay can play the host of the route, but cannot make the proof: the page
    // is refused and keeps its key.
    QWebSocket relayOperator;
    relayOperator.open(
        QUrl(QStringLiteral("%1/?%2=%3")
                 .arg(host.address(), QLatin1String(relaytext::hostTokenParameter), relay.hostToken())));
    QTRY_COMPARE_WITH_TIMEOUT(relayOperator.state(), QAbstractSocket::ConnectedState, netpeers::kWaitMs);
    QStringList operatorHeard;
    connect(&relayOperator, &QWebSocket::textMessageReceived, this, [&](const QString &text) {
        operatorHeard.append(text);
        if (text.toUtf8() != relaytext::paired)
            return;
        relayOperator.sendTextMessage(QString::fromUtf8(
            relaytext::phoneForgotten(devicesecret::forgottenProof(devicesecret::make()))));
        relayOperator.sendTextMessage(QString::fromUtf8(relaytext::refusePhone));
    });
    // The application's own route client steps aside, so it does not take the route back.
    host.route->disconnectFromRelay();
    relayOperator.sendTextMessage(QString::fromUtf8(relaytext::registerRoute(host.routeName)));
    QTRY_VERIFY_WITH_TIMEOUT(operatorHeard.contains(QString::fromUtf8(relaytext::routeRegistered)),
                             netpeers::kWaitMs);
    out = page.step(QStringLiteral("return ") + origin + u'/', stepMs);
    QVERIFY2(out.contains(QStringLiteral("return done\n")), qPrintable(out));
    out = page.step(QStringLiteral("shows Pairing refused"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("shows done\n")), qPrintable(out));
    out = page.step(QStringLiteral("keeps"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("kept ") + deviceID), qPrintable(out));
    relayOperator.close();

    // Forgotten while away: the application keeps the route with the proof, not the secret.
    host.route->forgetDevice();
    RelayClient forgotten(options);
    forgotten.setForgottenRoute(host.routeName, devicesecret::forgottenProof(host.deviceSecret));
    forgotten.connectTo(host.address(), relay.hostToken());
    QTRY_COMPARE_WITH_TIMEOUT(forgotten.status().kind(), RelayClientStatus::Kind::registered,
                              netpeers::kWaitMs);
    out = page.step(QStringLiteral("return ") + origin + u'/', stepMs);
    QVERIFY2(out.contains(QStringLiteral("return done\n")), qPrintable(out));
    out = page.step(QStringLiteral("forgotten"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("told: Your computer forgot this phone")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("forgotten done\n")), qPrintable(out));
    // The route stays for the next phone, which is told the same.
    QCOMPARE(answerOnRoute(relay.port(), host.routeName, netpeers::kWaitMs),
             QString::fromUtf8(relaytext::paired));
}

QTEST_GUILESS_MAIN(tst_MobilePageDevice)
#include "tst_MobilePageDevice.moc"
