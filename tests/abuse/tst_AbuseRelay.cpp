#include "NetPeers.h"
#include "relayserver/ControlMessage.h"
#include "relayserver/RelayServer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <memory>
#include <vector>

using namespace wendlark;

// The relay as the product makes it (its own limits, nothing shortened), attacked through
// loopback as any page in the user's browser could: every slot the host leaves free is taken by a
// connection that never takes a role and sends a text now and then. A phone must still pair.
class tst_AbuseRelay : public QObject {
    Q_OBJECT

private slots:
    void roleLessConnectionsDoNotKeepAPhoneOut();
};

namespace {

// What the issue's attack held the relay with: a slot each, one junk text each now and then.
struct Holder {
    QWebSocket socket;
    bool ended = false;
};

} // namespace

void tst_AbuseRelay::roleLessConnectionsDoNotKeepAPhoneOut()
{
    RelayServer server;
    const int port = server.start().value_or(0);
    QVERIFY(port > 0);
    const RelayServerLimits limits;
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/").arg(port));

    QWebSocket host;
    QStringList hostTexts;
    connect(&host, &QWebSocket::textMessageReceived, &host,
            [&](const QString &text) { hostTexts.append(text); });
    host.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/?%2=%3")
                       .arg(port)
                       .arg(QLatin1String(relaytext::hostTokenParameter), server.hostToken())));
    QVERIFY(netpeers::waitUntil([&] { return host.state() == QAbstractSocket::ConnectedState; }));
    host.sendTextMessage(QString::fromUtf8(relaytext::registerHost));
    QVERIFY(netpeers::waitUntil([&] { return !hostTexts.isEmpty(); }));
    const QString prefix = QString::fromUtf8(relaytext::hostRegisteredPrefix);
    QVERIFY2(hostTexts.first().startsWith(prefix), qPrintable(hostTexts.first()));
    const QString code = hostTexts.first().mid(prefix.size(), PairingRegistry::codeLength);

    std::vector<std::unique_ptr<Holder>> holders;
    for (int i = 0; i < limits.http.maxConnections - 1; ++i) {
        auto holder = std::make_unique<Holder>();
        Holder *h = holder.get();
        connect(&h->socket, &QWebSocket::disconnected, &h->socket, [h] { h->ended = true; });
        connect(&h->socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &h->socket,
                [h] {
            if (h->socket.state() == QAbstractSocket::UnconnectedState)
                h->ended = true;
        });
        h->socket.open(url);
        holders.push_back(std::move(holder));
    }
    const auto settled = [&] {
        return std::all_of(holders.cbegin(), holders.cend(), [](const auto &h) {
            return h->ended || h->socket.state() == QAbstractSocket::ConnectedState;
        });
    };
    QVERIFY(netpeers::waitUntil(settled));
    QTimer junk;
    connect(&junk, &QTimer::timeout, &junk, [&] {
        for (const auto &h : holders) {
            if (h->socket.state() == QAbstractSocket::ConnectedState)
                h->socket.sendTextMessage(QStringLiteral("junk"));
        }
    });
    junk.start(limits.roleTimeout / 10);

    // The phone opens again whenever it is refused, and presents the code once it is in.
    QElapsedTimer attack;
    attack.start();
    int refusals = 0;
    QStringList phoneTexts;
    auto phone = std::make_unique<QWebSocket>();
    const auto wire = [&](QWebSocket *socket) {
        connect(socket, &QWebSocket::connected, socket, [&, socket] {
            socket->sendTextMessage(QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(code));
        });
        connect(socket, &QWebSocket::textMessageReceived, socket,
                [&](const QString &text) { phoneTexts.append(text); });
    };
    QTimer retry;
    retry.setSingleShot(true);
    connect(&retry, &QTimer::timeout, &retry, [&] {
        phone = std::make_unique<QWebSocket>();
        wire(phone.get());
        connect(phone.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &retry, [&] {
            ++refusals;
            retry.start(limits.roleTimeout / 40);
        });
        phone->open(url);
    });
    retry.start(0);

    const bool paired = netpeers::waitUntil(
        [&] { return phoneTexts.contains(QString::fromUtf8(relaytext::paired)); }, 15'000);
    junk.stop();
    retry.stop();
    QVERIFY2(paired, qPrintable(QStringLiteral("no pairing after %1 ms and %2 refusals")
                                    .arg(attack.elapsed())
                                    .arg(refusals)));
    QVERIFY(netpeers::waitUntil([&] { return hostTexts.size() == 2; }));
    QCOMPARE(hostTexts.last(), QString::fromUtf8(relaytext::paired));
    // None outlives its deadline, whatever it sends.
    QVERIFY(netpeers::waitUntil(
        [&] {
        return std::all_of(holders.cbegin(), holders.cend(), [](const auto &h) { return h->ended; });
        },
        int(limits.roleTimeout.count()) + netpeers::kWaitMs));
}

QTEST_GUILESS_MAIN(tst_AbuseRelay)
#include "tst_AbuseRelay.moc"
