/*
 * A WebSocket server on a loopback port plays the relay: take() answers host and route
 * registrations and counts the hellos and refusals the application sends, while a 1 ms timer
 * drives flood() to push batches of "paired" and a bad hello on every live route.
 * useRelayWithPairedPhone writes the settings that make the application register a route there,
 * and listTabsAnswerMs times a --list-tabs request against the running application while this
 * process keeps serving the flood.
 */
#include "RouteFlood.h"

#include "base/PairedDevice.h"
#include "relayserver/ControlMessage.h"
#include "TestWaits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QWebSocket>

namespace wendlark::test {

namespace {

// A hello whose key is no point on the curve: the host refuses it without a secret to check.
const QString kBadHello = QStringLiteral(R"({"type":"seal_hello","key":"AAAA"})");
// Sent in batches while the socket's unsent bytes stay below this, so the flood goes as fast as
// the application reads and no faster.
constexpr qint64 kUnsentBound = 256 * 1024;
// Pairs per route per tick: 200 "paired" texts and 200 hellos, 400 messages in all.
constexpr int kBatch = 200;

} // namespace

RouteFloodRelay::RouteFloodRelay() : m_server(QString(), QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &RouteFloodRelay::onConnection);
    connect(&m_floodTimer, &QTimer::timeout, this, &RouteFloodRelay::flood);
}

bool RouteFloodRelay::listen()
{
    // Port 0 lets the system pick a free port; address() reads it back, so it is only meaningful
    // after listen succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString RouteFloodRelay::address() const
{
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort());
}

void RouteFloodRelay::setFlooding(bool flooding)
{
    // A 1 ms interval makes flood run about as often as the event loop allows; the unsent bound is
    // what limits the rate.
    if (flooding)
        m_floodTimer.start(1);
    else
        m_floodTimer.stop();
}

void RouteFloodRelay::onConnection()
{
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        // Parented to the relay, and deleted once it disconnects; the QPointer kept in m_routes
        // then reads null, which flood checks.
        socket->setParent(this);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { take(socket, text); });
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void RouteFloodRelay::take(QWebSocket *socket, const QString &text)
{
    // Text that is not a JSON object gives an empty type, so it only reaches the exact refusal
    // comparison.
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = object.value(u"type").toString();
    if (type == u"register_host") {
        socket->sendTextMessage(QString::fromUtf8(relaytext::hostRegistered(QStringLiteral("K7M2QX"))));
    } else if (type == u"register_route") {
        ++m_routesRegistered;
        // A socket that registers twice is listed twice and so flooded twice per tick.
        m_routes.append(socket);
        socket->sendTextMessage(QString::fromUtf8(relaytext::routeRegistered.toByteArray()));
    } else if (type == u"seal_hello") {
        ++m_hellos;
        // Only the latest hello or proof is kept.
        m_lastHandshakeText = text;
    } else if (type == u"seal_proof") {
        m_lastHandshakeText = text;
    } else if (text.toUtf8() == relaytext::refusePhone) {
        ++m_refusals;
    }
}

void RouteFloodRelay::flood()
{
    const QString paired = QString::fromUtf8(relaytext::paired.toByteArray());
    for (const QPointer<QWebSocket> &socket : std::as_const(m_routes)) {
        // Skips deleted or unconnected routes and any with more than 256 KiB unsent; a route at
        // 300 KiB waits until it has drained below the bound at a later tick.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState
            || socket->bytesToWrite() > kUnsentBound)
            continue;
        for (int i = 0; i < kBatch; ++i) {
            socket->sendTextMessage(paired);
            socket->sendTextMessage(kBadHello);
        }
        // Counts the "paired" texts only, 200 per route served, not the hellos sent with them.
        m_pairedSent += kBatch;
    }
}

void useRelayWithPairedPhone(const AppRig &rig, const QString &relayAddress)
{
    PairedDevice device;
    device.id = QStringLiteral("5f0c2a8e-6d1b-4c2e-9a43-0b7e1f2d3c4a");
    device.name = QStringLiteral("A phone");
    device.secret = QByteArray(32, '\x5a');
    device.pairedAt = QDateTime::currentDateTimeUtc();
    device.lastSeen = device.pairedAt;
    // Writes the settings file the application reads, so it has effect only before the launch.
    QSettings settings(AppProcess::settingsFile(rig.settingsDir()), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Wendlark.relayServerURL"), relayAddress);
    settings.setValue(QStringLiteral("Wendlark.relayEnabled"), true);
    settings.setValue(QStringLiteral("Wendlark.pairedPhones"), PairedDevice::encodeList({device}));
}

qint64 listTabsAnswerMs(const XServer &server, const AppRig &rig)
{
    QProcess process;
    QProcessEnvironment environment = rig.requestEnvironment(server);
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(rig.options().appPath, {QStringLiteral("--list-tabs")});
    // qWaitFor keeps this process's event loop turning, so the relay keeps flooding while the
    // application is asked; the limit is twice waitMs.
    const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; },
                                       2 * waitMs);
    // Measures from before the process start, so the time includes starting the program.
    const qint64 elapsed = clock.elapsed();
    if (!ended) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    // A normal exit with code 0 but no output also counts as no answer.
    const bool listed = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
                     && !process.readAllStandardOutput().isEmpty();
    return listed ? elapsed : -1;
}

} // namespace wendlark::test
