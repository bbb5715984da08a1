#pragma once

#include "relayserver/PairingRegistry.h"
#include "relayserver/RelayServerLimits.h"
#include "relayserver/RouteRegistry.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace wendlark {

class HttpServer;
class WebSocketConnection;

enum class RelayServerError { serverDidNotStart };

// The relay built into the application, and the one users run themselves: GET "/health" for a
// probe, GET "/" and "/sealed-channel.js" for the phone's page, and the relay protocol on the
// WebSocket "/". Hosts get codes, a phone that presents a waiting code is paired with its host,
// and from then on each side's text messages reach the other unchanged and in order. Main thread
// only.
//
// The tunnel makes this reachable from the internet, so only a host that presents this start's
// host token may register, codes expire, failed pairings are limited per connection, per client
// address and relay-wide, and a connection that takes no role in time is cut off. Any page in the user's
// browser reaches it on loopback, so only the relay's own page may open a socket; and a phone
// cannot make its host take one of its texts for the relay's own.
class RelayServer : public QObject {
    Q_OBJECT

public:
    struct Options {
        RelayServerLimits limits;
        // A monotonic clock in milliseconds for the relay-wide failure window.
        std::function<qint64()> nowMs;
        PairingRegistry::RandomSource random;
        // The application's own relay keeps to loopback behind its tunnel.
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);
        quint16 port = 0;
        // A relay users run gets the token they gave both sides; else one is made per start.
        QString hostToken;
        // Without it, plain HTTP.
        std::optional<QSslConfiguration> tls;
        // The header in which a proxy or tunnel on loopback names the client it forwards (see
        // ClientAddress); empty when none stands in front, and then the header is never read.
        QByteArray clientAddressHeader;
    };

    explicit RelayServer(QObject *parent = nullptr);
    RelayServer(Options options, QObject *parent = nullptr);
    ~RelayServer() override;

    // 0 before start() and after stop().
    int port() const { return m_assignedPort; }
    // The listening port, or the failure.
    std::optional<int> start(RelayServerError *error = nullptr);
    // Ends every connection; a stopped server is discarded, never started again.
    void stop();

    // The one given, else made at construction from the secure random source: 128 bits,
    // base64url. The host presents it as the query parameter relaytext::hostTokenParameter.
    const QString &hostToken() const { return m_hostToken; }

private:
    struct Connection;

    void handleConnection(WebSocketConnection *socket);
    void endConnection(Connection *connection);
    void receiveText(Connection *connection, const QString &text);
    void readControl(Connection *connection, const QString &text);
    // A phone's text that reads as the relay's own is dropped (logged once a connection), on a
    // pair and on a route alike.
    bool droppedAsImitation(Connection *connection, const QString &text);
    void registerHost(Connection *connection);
    void pairClient(Connection *connection, const QString &code);
    bool pairingRefused(const Connection *connection);
    void countFailure(Connection *connection);
    void forgetOldFailures();
    // A newcomer without a role past its client's bound ends that client's oldest such one.
    void admitRoleLess(Connection *connection);
    void takeRole(Connection *connection);
    void expire(Connection *connection);
    void closeHandling(Connection *connection);
    // RelayServerRoutes.cpp: the standing registrations of phones that stay paired.
    void registerRoute(Connection *connection, const QString &route);
    void joinRoute(Connection *connection, const QString &route);
    void routeText(Connection *connection, const QString &text);
    void routeClosed(Connection *connection);
    void startPairing(const std::optional<RouteRegistry::Pairing> &pairing);
    bool routeRefusalsSpent(const QString &route, const QString &client);
    static Connection *placeOf(QObject *socket);

    Options m_options;
    PairingRegistry m_registry;
    RouteRegistry m_routes;
    // When the host of a route refused a phone of a client, per route and client: past the
    // limit that client's phones are refused on that route without reaching the host.
    QHash<QString, std::deque<qint64>> m_routeRefusals;
    QString m_hostToken;
    HttpServer *m_http = nullptr;
    int m_assignedPort = 0;
    // When each failed pairing of the last window was answered, and to which client, oldest
    // first: a sliding window, so no stretch of that length ever holds more than the limits.
    std::deque<std::pair<qint64, QString>> m_recentFailures;
    QHash<QString, int> m_failuresByClient;
    // Connections without a role yet, oldest first.
    QList<QPointer<Connection>> m_roleLess;
    bool m_refusalLogged = false;
};

} // namespace wendlark
