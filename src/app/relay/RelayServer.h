#pragma once

#include "relay/PairingRegistry.h"
#include "relay/RelayServerLimits.h"

#include <QHostAddress>
#include <QObject>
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
// host token may register, codes expire, failed pairings are limited per connection and
// relay-wide, and a connection that takes no role in time is cut off. Any page in the user's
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

    const PairingRegistry &registry() const { return m_registry; }

private:
    struct Connection;

    void handleConnection(WebSocketConnection *socket);
    void endConnection(Connection *connection);
    void receiveText(Connection *connection, const QString &text);
    void readControl(Connection *connection, const QString &text);
    void registerHost(Connection *connection);
    void pairClient(Connection *connection, const QString &code);
    bool pairingRefused();
    void countFailure(Connection *connection);
    void expire(Connection *connection);
    void closeHandling(Connection *connection);

    Options m_options;
    PairingRegistry m_registry;
    QString m_hostToken;
    HttpServer *m_http = nullptr;
    int m_assignedPort = 0;
    // When each failed pairing of the last window was answered, oldest first: a sliding window,
    // so no stretch of that length ever holds more answers than the limit.
    std::deque<qint64> m_recentFailures;
    bool m_refusalLogged = false;
};

} // namespace wendlark
