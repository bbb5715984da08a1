#include "relayserver/RelayServer.h"
#include "relayserver/RelayServerConnection.h"

#include "relayserver/ControlMessage.h"

#include <QLoggingCategory>

// The standing registrations of phones that stay paired. A route's host is trusted as any host
// with the token is; a phone on a route is anyone who learned the routing name (the relay's
// operator knows it), so it may be refused, and a refused phone never ends the route.

namespace wendlark {

Q_DECLARE_LOGGING_CATEGORY(lcRelayServer)

namespace {

WebSocketConnection *writer(const QPointer<QObject> &outbound)
{
    return qobject_cast<WebSocketConnection *>(outbound.data());
}

// Routing names are kept out of the info log: they let whoever reads it join a route.
QString routeForLog(const QString &route)
{
    return route.left(6) + QStringLiteral("…");
}

} // namespace

// The relay's record of a socket's place in the protocol, its child.
RelayServer::Connection *RelayServer::placeOf(QObject *socket)
{
    for (QObject *child : socket->children()) {
        if (auto *connection = dynamic_cast<RelayServer::Connection *>(child))
            return connection;
    }
    return nullptr;
}

void RelayServer::registerRoute(Connection *connection, const QString &route)
{
    const RouteRegistry::Registered registered = m_routes.registerRoute(route, connection->id,
                                                                        connection->socket);
    connection->route = route;
    connection->isRouteHost = true;
    takeRole(connection);
    if (!connection->socket->sendText(relaytext::routeRegistered.toByteArray())) {
        connection->socket->abort();
        return;
    }
    // A host that starts again comes back before the relay has seen its old connection end.
    if (WebSocketConnection *phone = writer(registered.previousPhone))
        phone->sendText(relaytext::peerDisconnected.toByteArray());
    if (WebSocketConnection *old = writer(registered.previousHost)) {
        if (auto *oldConnection = placeOf(old)) {
            oldConnection->route.reset();
            oldConnection->closing = true;
        }
        old->close();
    }
    qCDebug(lcRelayServer, "Host registered route %s", qUtf8Printable(routeForLog(route)));
    startPairing(registered.pairing);
}

bool RelayServer::routeRefusalsSpent(const QString &route, const QString &client)
{
    const QString key = route + u'\n' + client;
    const auto found = m_routeRefusals.find(key);
    if (found == m_routeRefusals.end())
        return false;
    const qint64 now = m_options.nowMs();
    while (!found->empty() && now - found->front() >= m_options.limits.failureWindow.count())
        found->pop_front();
    if (found->empty()) {
        m_routeRefusals.erase(found);
        return false;
    }
    return qsizetype(found->size()) >= m_options.limits.maxRefusalsPerRouteClient;
}

void RelayServer::joinRoute(Connection *connection, const QString &route)
{
    if (routeRefusalsSpent(route, connection->client)) {
        connection->socket->sendText(relaytext::refused.toByteArray());
        endConnection(connection);
        return;
    }
    const RouteRegistry::JoinResult result = m_routes.join(
        route, {connection->id, connection->socket, connection->client});
    if (WebSocketConnection *displaced = result.displaced ? writer(result.displaced->outbound)
                                                          : nullptr) {
        displaced->sendText(relaytext::routeBusy.toByteArray());
        displaced->close();
    }
    switch (result.kind) {
    case RouteRegistry::JoinResult::Kind::unknownRoute:
        // A host that is starting again registers soon; the phone tries later, on this socket
        // or another.
        connection->socket->sendText(relaytext::unknownRoute.toByteArray());
        return;
    case RouteRegistry::JoinResult::Kind::busy:
        connection->socket->sendText(relaytext::routeBusy.toByteArray());
        endConnection(connection);
        return;
    case RouteRegistry::JoinResult::Kind::waiting:
        connection->route = route;
        connection->isPhone = true;
        takeRole(connection);
        connection->socket->sendText(relaytext::routeWaiting.toByteArray());
        return;
    case RouteRegistry::JoinResult::Kind::paired:
        connection->route = route;
        connection->isPhone = true;
        takeRole(connection);
        startPairing(result.pairing);
        return;
    }
}

void RelayServer::startPairing(const std::optional<RouteRegistry::Pairing> &pairing)
{
    if (!pairing)
        return;
    WebSocketConnection *phone = writer(pairing->phone.outbound);
    WebSocketConnection *host = writer(pairing->host);
    // As with codes the phone hears first; a failed write ends the phone, whose close handling
    // frees the route for the next.
    if (!phone || !phone->sendText(relaytext::paired.toByteArray()) || !host
        || !host->sendText(relaytext::paired.toByteArray())) {
        if (phone)
            phone->abort();
        return;
    }
    qCDebug(lcRelayServer, "Phone paired on a route");
}

void RelayServer::routeText(Connection *connection, const QString &text)
{
    const QString &route = *connection->route;
    if (connection->isRouteHost && ControlMessage::isRefusal(text)) {
        const RouteRegistry::Refused refused = m_routes.refuse(route, connection->id);
        if (refused.refused) {
            auto &times = m_routeRefusals[route + u'\n' + refused.refused->client];
            times.push_back(m_options.nowMs());
            if (WebSocketConnection *phone = writer(refused.refused->outbound)) {
                if (auto *phoneConnection = placeOf(phone)) {
                    // Its place is gone already: its close must not free the route again.
                    phoneConnection->route.reset();
                    phoneConnection->closing = true;
                }
                phone->sendText(relaytext::refused.toByteArray());
                phone->close();
            }
        }
        startPairing(refused.pairing);
        return;
    }
    if (droppedAsImitation(connection, text))
        return;
    // None while the phone waits its turn: its text is dropped.
    if (WebSocketConnection *peer = writer(m_routes.peerOf(route, connection->id)))
        peer->sendText(text);
}

void RelayServer::routeClosed(Connection *connection)
{
    const QString route = *connection->route;
    connection->route.reset();
    if (connection->isRouteHost) {
        // Unlike a code's survivor, a phone on a route has nothing left to wait for on this
        // connection: it is told and closed, and joins afresh when its host is back.
        for (const QPointer<QObject> &outbound : m_routes.hostLeft(route, connection->id)) {
            if (WebSocketConnection *phone = writer(outbound)) {
                if (Connection *place = placeOf(phone)) {
                    place->route.reset();
                    place->closing = true;
                }
                phone->sendText(relaytext::peerDisconnected.toByteArray());
                phone->close();
            }
        }
        qCDebug(lcRelayServer, "Route %s withdrawn", qUtf8Printable(routeForLog(route)));
        return;
    }
    const RouteRegistry::PhoneLeft left = m_routes.phoneLeft(route, connection->id);
    if (WebSocketConnection *host = writer(left.host))
        host->sendText(relaytext::peerDisconnected.toByteArray());
    startPairing(left.pairing);
}

} // namespace wendlark
