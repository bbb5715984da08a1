#pragma once

#include "net/HttpConnection.h"
#include "net/HttpRequest.h"
#include "net/HttpResponse.h"
#include "net/HttpServerLimits.h"

#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

class QSslSocket;
class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

namespace wendlark {

class WebSocketConnection;

// The HTTP/1.1 server both servers of remote access sit on: plain routes by method and path, and
// WebSocket routes whose own check runs before any handshake answer goes out.
class HttpServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    // No value: the upgrade goes ahead. A value: that answer is sent instead of 101.
    using UpgradeCheck = std::function<std::optional<HttpResponse>(const HttpRequest &)>;
    using Connected = std::function<void(WebSocketConnection *)>;

    explicit HttpServer(QObject *parent = nullptr);
    explicit HttpServer(const HttpServerLimits &limits, QObject *parent = nullptr);
    ~HttpServer() override;

    // Paths are matched exactly, without the query. Register before listen().
    void route(const QByteArray &method, const QString &path, Handler handler);
    // An empty check accepts every upgrade. The connection is parented to the server and ends
    // with it. A plain request for the path gets the check's refusal, else 426.
    void webSocketRoute(const QString &path, UpgradeCheck check, Connected onConnected);
    // Runs before every route, plain or WebSocket: a value is sent instead, and the connection
    // ends. Empty (the default) lets every request through.
    void checkEveryRequest(UpgradeCheck check);

    // Every connection is then TLS (1.2 at least). Each counts from the moment it is accepted;
    // its handshake is ours to start and bound (see HttpServerLimits), and it is read once
    // encrypted. Before listen().
    void useTls(const QSslConfiguration &configuration);

    // Port 0 lets the system choose; listening() then reports the port it chose.
    bool listen(const QHostAddress &address, quint16 port = 0);
    // Stops listening and ends every open connection.
    void close();
    bool isListening() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    QString errorString() const;

    const HttpServerLimits &limits() const { return m_limits; }

signals:
    void listening(const QHostAddress &address, quint16 port);

private:
    struct WebSocketRoute {
        UpgradeCheck check;
        Connected onConnected;
    };
    struct PendingUpgrade {
        HttpRequest request;
        QPointer<QTcpSocket> socket;
    };

    // Why a connection was closed at once; each kind is counted for the next log line.
    enum class Refusal {
        overCap,
        overAddressLimit,
        nearDescriptorLimit,
        // A connection that only held a slot, closed to make room for a newcomer.
        gaveWay,
        failedHandshake,
        count
    };

    void watchAccepting(QTcpServer *server);
    void onNewConnection();
    HttpConnection::Decision dispatch(const HttpRequest &request) const;
    void forgetClosed();
    std::optional<Refusal> refusalFor(const QTcpSocket &socket);
    // Who gives up a slot for a newcomer: the newcomer's own client, or the one holding most.
    enum class Giver { newcomer, most };
    // Closes the giver's oldest connection that only holds a slot (in its handshake or waiting for
    // a request); false when there is none to close.
    bool makeRoom(const QString &newcomer, Giver who, bool handshakesOnly);
    bool holdsSlotOnly(const QTcpSocket *socket) const;
    void startHandshake(QSslSocket *socket);
    void serve(QTcpSocket *socket);
    bool nearDescriptorLimit(qintptr descriptor) const;
    void refuseAtOnce(QTcpSocket *socket, Refusal why);
    void countRefusal(Refusal why);
    void logRefusals();
    HttpResponse plainAnswer(const HttpRequest &request, bool *close) const;
    void handOver(QTcpSocket *socket, const HttpRequest &request);
    void onWebSocketReady();

    HttpServerLimits m_limits;
    QTcpServer *m_tcp;
    std::optional<QSslConfiguration> m_tls;
    // Sockets in their TLS handshake, a subset of m_sockets.
    QList<QPointer<QTcpSocket>> m_handshakes;
    QWebSocketServer *m_webSockets;
    QMap<QString, QMap<QByteArray, Handler>> m_routes;
    QHash<QString, WebSocketRoute> m_webSocketRoutes;
    UpgradeCheck m_everyRequest;
    // Upgrades between our hand-over and Qt's finished handshake, by the peer's address and port.
    QHash<QString, PendingUpgrade> m_pending;
    // Qt's WebSocket code takes over the socket's signals, so sockets are followed by pointer,
    // oldest first.
    QList<QPointer<QTcpSocket>> m_sockets;
    // Refusals since the last log line, by kind; one line per interval however many come.
    std::array<int, size_t(Refusal::count)> m_refused{};
    QTimer m_refusalLog;
};

} // namespace wendlark
