#pragma once

#include "AppRig.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace wendlark::test {

class XServer;

// A hostile relay on loopback for the real application: it registers every host (with a code)
// and every route, and while flooding it says "paired" on each route again and again, each
// followed by a hello that no phone with the secret sends, as fast as the application reads.
class RouteFloodRelay : public QObject {
public:
    RouteFloodRelay();

    bool listen();
    QString address() const;
    void setFlooding(bool flooding);

    int routesRegistered() const { return m_routesRegistered; }
    // The "paired" texts sent, and the hellos and refusals the application answered with.
    qint64 pairedSent() const { return m_pairedSent; }
    qint64 hellosReceived() const { return m_hellos; }
    qint64 refusalsReceived() const { return m_refusals; }
    // The connection of the route registered last, and what its host said last of the handshake.
    QWebSocket *lastRoute() const { return m_routes.isEmpty() ? nullptr : m_routes.last().data(); }
    QString lastHandshakeText() const { return m_lastHandshakeText; }

private:
    void onConnection();
    void take(QWebSocket *socket, const QString &text);
    void flood();

    QWebSocketServer m_server;
    QList<QPointer<QWebSocket>> m_routes;
    QTimer m_floodTimer;
    int m_routesRegistered = 0;
    qint64 m_pairedSent = 0;
    qint64 m_hellos = 0;
    qint64 m_refusals = 0;
    QString m_lastHandshakeText;
};

// Before the launch: the settings name `relayAddress` as the relay, switched on, and hold one
// paired phone, whose route the application registers there.
void useRelayWithPairedPhone(const AppRig &rig, const QString &relayAddress);

// Asks the running application for its tabs (`--list-tabs`) as a script does, keeping this
// process's event loop running meanwhile; how long the answer took in milliseconds, or -1 when
// the program did not answer with its list.
qint64 listTabsAnswerMs(const XServer &server, const AppRig &rig);

} // namespace wendlark::test
