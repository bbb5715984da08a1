/*
 * Routes parsed HTTP requests and turns approved ones into WebSocket connections. Each accepted
 * socket is wrapped in an HttpConnection whose dispatch callback runs the every-request check,
 * then the WebSocket route for upgrade requests, then the plain routes by path and method. An
 * approved upgrade comes back through upgradeReady. The socket is then reparented here, recorded
 * in m_pending under its peer address and port, and passed to QWebSocketServer. When Qt's
 * handshake finishes, onWebSocketReady finds the entry again by that key, builds a
 * WebSocketConnection and runs the route's callback.
 */
#include "net/HttpServer.h"

#include "net/AcceptingServer.h"
#include "net/ClientFrameGuard.h"
#include "net/WebSocketConnection.h"

#include <QLoggingCategory>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <utility>

namespace wendlark {

// Messages below info level are off by default for this category.
Q_LOGGING_CATEGORY(lcHttpServer, "com.wendlark.HttpServer", QtInfoMsg)

namespace {

// After the system refused to hand over a connection (no descriptor left), accepting starts again
// this much later instead of never, as Qt would leave it.
constexpr std::chrono::milliseconds kAcceptRetry{500};

QString peerKey(const QHostAddress &address, quint16 port)
{
    // The port tells apart several connections from one address, giving keys such as
    // "address#port"; it must match what QWebSocket later reports for the same peer.
    return address.toString() + u'#' + QString::number(port);
}

bool headerHasToken(const QByteArray &value, QByteArrayView token)
{
    // Splits a comma-separated list and compares each trimmed item without case, so "h2c,
    // WebSocket" matches "websocket".
    for (const QByteArray &part : value.split(',')) {
        if (QByteArrayView(part.trimmed()).compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Qt drops a handshake it cannot answer without a word; we answer it ourselves instead.
std::optional<HttpResponse> handshakeProblem(const HttpRequest &request)
{
    // An Upgrade header without websocket, or a missing or blank Host or Sec-WebSocket-Key, is a
    // malformed handshake and gets 400.
    if (!headerHasToken(request.header("Upgrade"), "websocket")
        || request.header("Host").trimmed().isEmpty()
        || request.header("Sec-WebSocket-Key").trimmed().isEmpty())
        return HttpResponse::error(400);
    // Only version 13 is accepted; any other version gets 426, with a header naming 13.
    if (request.header("Sec-WebSocket-Version").trimmed() != "13") {
        HttpResponse response = HttpResponse::error(426);
        response.headers.prepend({"Sec-WebSocket-Version", "13"});
        return response;
    }
    return std::nullopt;
}

} // namespace

HttpServer::HttpServer(QObject *parent) : HttpServer(HttpServerLimits(), parent)
{
}

HttpServer::HttpServer(const HttpServerLimits &limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_tcp(new AcceptingServer(
          limits.acceptBatch, [this](qintptr descriptor) { admit(descriptor); }, this))
    , m_webSockets(new QWebSocketServer(QString(), QWebSocketServer::NonSecureMode, this))
{
    m_tcp->setListenBacklogSize(limits.listenBacklog);
    m_webSockets->setMaxPendingConnections(limits.maxConnections);
    // Extensions stay off: Qt's server offers none.
    m_webSockets->setHandshakeTimeout(limits.headerTimeout);
    watchAccepting();
    m_refusalLog.setSingleShot(true);
    m_refusalLog.setInterval(limits.refusalLogInterval);
    connect(&m_refusalLog, &QTimer::timeout, this, &HttpServer::logRefusals);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &HttpServer::onWebSocketReady);
}

HttpServer::~HttpServer()
{
    // Sockets in Qt's handshake have no parent of ours that ends them; they end with us.
    for (const Held &held : std::as_const(m_held)) {
        // QPointer skips sockets that are already gone, and the parent test leaves a socket that
        // was reparented elsewhere to its new owner.
        if (held.socket && held.socket->parent() == this)
            delete held.socket.data();
    }
}

void HttpServer::route(const QByteArray &method, const QString &path, Handler handler)
{
    // A second handler for the same method and path replaces the first.
    m_routes[path][method] = std::move(handler);
}

void HttpServer::webSocketRoute(const QString &path, UpgradeCheck check, Connected onConnected)
{
    // insert() also replaces an earlier route for the same path.
    m_webSocketRoutes.insert(path, {std::move(check), std::move(onConnected)});
}

void HttpServer::checkEveryRequest(UpgradeCheck check)
{
    m_everyRequest = std::move(check);
}

void HttpServer::watchAccepting()
{
    AcceptingServer *server = m_tcp;
    // Each accept error is logged and resumeAfterError() is scheduled after kAcceptRetry; the
    // timer's context is the server, so the retry is dropped if the server is destroyed.
    connect(server, &QTcpServer::acceptError, this, [server](QAbstractSocket::SocketError) {
        qCWarning(lcHttpServer) << "Accepting failed:" << server->errorString();
        QTimer::singleShot(kAcceptRetry, server, [server] { server->resumeAfterError(); });
    });
}

void HttpServer::useTls(const QSslConfiguration &configuration)
{
    m_tls = configuration;
    // The protocol floor is set here, whatever the given configuration asked for.
    m_tls->setProtocol(QSsl::TlsV1_2OrLater);
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    if (!m_tcp->listen(address, port)) {
        qCWarning(lcHttpServer) << "Listening failed:" << m_tcp->errorString();
        return false;
    }
    emit listening(m_tcp->serverAddress(), m_tcp->serverPort());
    return true;
}

void HttpServer::close()
{
    m_tcp->close();
    // A copy is walked, so changes to m_held made while sockets abort cannot disturb the loop.
    const QList<Held> held = m_held;
    for (const Held &each : held) {
        if (each.socket)
            each.socket->abort();
    }
    // Each user hears of the end through the connection's own disconnected().
    const auto connections = findChildren<WebSocketConnection *>(Qt::FindDirectChildrenOnly);
    for (WebSocketConnection *connection : connections)
        connection->abort();
}

bool HttpServer::isListening() const
{
    return m_tcp->isListening();
}

QHostAddress HttpServer::serverAddress() const
{
    return m_tcp->serverAddress();
}

quint16 HttpServer::serverPort() const
{
    return m_tcp->serverPort();
}

QString HttpServer::errorString() const
{
    return m_tcp->errorString();
}

void HttpServer::serve(QTcpSocket *socket)
{
    // Keys and screens are small writes that must go at once: without this, a frame waits for
    // the peer's delayed acknowledgement of the previous one (tens of milliseconds).
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The connection is parented to the server, and its dispatch callback captures this server.
    auto *connection = new HttpConnection(
        socket, m_limits, [this](const HttpRequest &request) { return dispatch(request); }, this);
    connect(connection, &HttpConnection::upgradeReady, this, &HttpServer::handOver);
}

HttpConnection::Decision HttpServer::dispatch(const HttpRequest &request) const
{
    HttpConnection::Decision decision;
    // A value from the every-request check wins over every route and always closes the connection.
    if (auto refusal = m_everyRequest ? m_everyRequest(request) : std::nullopt) {
        decision.response = *refusal;
        decision.close = true;
        return decision;
    }
    const auto route = m_webSocketRoutes.constFind(request.path);
    // Only an upgrade request on a WebSocket path takes this branch; a plain request for that path
    // goes to plainAnswer.
    if (request.upgrade && route != m_webSocketRoutes.cend()) {
        if (request.method != "GET") {
            decision.response = HttpResponse::error(405);
            decision.response.headers.prepend({"Allow", "GET"});
        } else if (auto problem = handshakeProblem(request)) {
            decision.response = *problem;
        } else if (auto refusal = route->check ? route->check(request) : std::nullopt) {
            decision.response = *refusal;
        } else {
            // No response is set: the 101 is left to QWebSocketServer after the hand-over.
            decision.upgrade = true;
            return decision;
        }
        // Every refused upgrade closes the connection.
        decision.close = true;
        return decision;
    }
    // plainAnswer sets close only for its own refusals; a route handler's answer leaves it false,
    // so keep-alive can continue.
    decision.response = plainAnswer(request, &decision.close);
    return decision;
}

HttpResponse HttpServer::plainAnswer(const HttpRequest &request, bool *close) const
{
    // With only GET registered for a path, a POST gets 405 and "Allow: GET"; with GET and HEAD,
    // Allow lists "GET, HEAD" in the map's key order.
    const auto byPath = m_routes.constFind(request.path);
    if (byPath != m_routes.cend()) {
        const auto handler = byPath->constFind(request.method);
        if (handler != byPath->cend())
            return (*handler)(request);
        *close = true;
        HttpResponse response = HttpResponse::error(405);
        response.headers.prepend({"Allow", byPath->keys().join(", ")});
        return response;
    }
    *close = true;
    if (const auto route = m_webSocketRoutes.constFind(request.path);
        route != m_webSocketRoutes.cend()) {
        // The upgrade's own refusal, so a browser page, which never sees why its socket was
        // refused, can ask plainly and learn it.
        if (auto refusal = route->check ? route->check(request) : std::nullopt)
            return *refusal;
        HttpResponse response = HttpResponse::error(426);
        response.headers.prepend({"Upgrade", "websocket"});
        return response;
    }
    // A path with neither kind of route gets 404.
    return HttpResponse::error(404);
}

void HttpServer::handOver(QTcpSocket *socket, const HttpRequest &request)
{
    socket->setParent(this);
    forgetClosed();
    // The peer address and port are the only link between this request and the QWebSocket that Qt
    // produces later; the request is kept so that the route and the WebSocketConnection can see
    // it.
    m_pending.insert(peerKey(request.peerAddress, request.peerPort), {request, socket});
    // Before Qt's reader takes the socket, so the guard sees each byte first.
    new ClientFrameGuard(socket);
    // Qt reads the request, still unread on the socket, for its own handshake.
    m_webSockets->handleConnection(socket);
}

void HttpServer::onWebSocketReady()
{
    while (QWebSocket *socket = m_webSockets->nextPendingConnection()) {
        // take() removes the entry, so each key is matched once.
        const auto pending = m_pending.take(peerKey(socket->peerAddress(), socket->peerPort()));
        const auto route = m_webSocketRoutes.constFind(pending.request.path);
        if (route == m_webSocketRoutes.cend()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new WebSocketConnection(socket, pending.request, m_limits, this);
        // The Held entry is matched by the original QTcpSocket pointer and linked to its new
        // WebSocketConnection.
        for (Held &held : m_held) {
            if (held.socket && held.socket == pending.socket)
                held.upgraded = connection;
        }
        // The guard created in handOver() is found as the socket's child, and its signal is
        // connected before watch() is called.
        if (auto *guard = pending.socket ? pending.socket->findChild<ClientFrameGuard *>() : nullptr) {
            connect(guard, &ClientFrameGuard::unmaskedFrameReceived, connection,
                    &WebSocketConnection::refuseUnmaskedFrame);
            guard->watch();
        }
        // onConnected is optional; without it, the connection lives on as a child of the server.
        if (route->onConnected)
            route->onConnected(connection);
    }
}

} // namespace wendlark
