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
class QTcpSocket;
class QWebSocketServer;

namespace wendlark {

class AcceptingServer;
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
    // One accepted connection, as the limits count it.
    struct Held {
        QPointer<QTcpSocket> socket;
        QString client;
        // Loopback peers are not counted against their own bounds unless the limits say so.
        bool counted = false;
        // Set once the connection is a WebSocket's.
        QPointer<WebSocketConnection> upgraded;
    };

    // Why a connection was closed at once; each kind is counted for the next log line.
    enum class Refusal {
        overCap,
        overAddressLimit,
        overAddressHandshakes,
        nearDescriptorLimit,
        // A connection that only held a slot, closed to make room for a newcomer.
        gaveWay,
        failedHandshake,
        count
    };

    void watchAccepting();
    HttpConnection::Decision dispatch(const HttpRequest &request) const;
    HttpResponse plainAnswer(const HttpRequest &request, bool *close) const;
    void serve(QTcpSocket *socket);
    void handOver(QTcpSocket *socket, const HttpRequest &request);
    void onWebSocketReady();

    // HttpServerAdmission.cpp: who is let in, who waits and who gives way.
    void admit(qintptr descriptor);
    void forgetClosed();
    std::optional<Refusal> refusalFor(qintptr descriptor, const QString &client, bool counted);
    qsizetype heldBy(const QString &client) const;
    qsizetype handshakesOf(const QString &client) const;
    // At the cap: the client holding the most connections that only hold a slot gives up its
    // oldest, or the newcomer's own client when no other holds more than one above it. False
    // when there is none to close.
    bool makeRoom(const QString &newcomer);
    bool holdsSlotOnly(const Held &held) const;
    void closeToMakeRoom(const Held &held);
    void awaitHello(QSslSocket *socket);
    void startHandshakes();
    void startHandshake(QSslSocket *socket);
    void endHandshake(QSslSocket *socket);
    bool nearDescriptorLimit(qintptr descriptor) const;
    void refuseAtOnce(qintptr descriptor, Refusal why);
    void countRefusal(Refusal why);
    void logRefusals();

    HttpServerLimits m_limits;
    AcceptingServer *m_tcp;
    std::optional<QSslConfiguration> m_tls;
    // Accepted connections of every kind, oldest first. Qt's WebSocket code takes over the
    // socket's signals, so sockets are followed by pointer.
    QList<Held> m_held;
    // TLS sockets, oldest first: accepted and silent so far, with a hello that waits for its
    // handshake to start, and in their handshake. Only the last count against the total bound
    // on handshakes: a silent peer costs a descriptor and no work.
    QList<QPointer<QSslSocket>> m_awaitingHello;
    QList<QPointer<QSslSocket>> m_waitingForHandshake;
    QList<QPointer<QSslSocket>> m_handshakes;
    bool m_startingHandshakes = false;
    QWebSocketServer *m_webSockets;
    QMap<QString, QMap<QByteArray, Handler>> m_routes;
    QHash<QString, WebSocketRoute> m_webSocketRoutes;
    UpgradeCheck m_everyRequest;
    // Upgrades between our hand-over and Qt's finished handshake, by the peer's address and port.
    QHash<QString, PendingUpgrade> m_pending;
    // Refusals since the last log line, by kind; one line per interval however many come.
    std::array<int, size_t(Refusal::count)> m_refused{};
    QTimer m_refusalLog;
};

} // namespace wendlark
