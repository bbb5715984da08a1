#include "net/HttpServer.h"

#include "base/DescriptorLimit.h"
#include "net/ClientAddress.h"
#include "net/ClientFrameGuard.h"
#include "net/WebSocketConnection.h"

#include <QLoggingCategory>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace wendlark {

Q_LOGGING_CATEGORY(lcHttpServer, "com.wendlark.HttpServer", QtInfoMsg)

namespace {

// After the system refused to hand over a connection (no descriptor left), accepting starts again
// this much later instead of never, as Qt would leave it.
constexpr std::chrono::milliseconds kAcceptRetry{500};
// A refused peer's request is read and dropped before closing, up to this much, so the kernel
// ends the connection with our 503 instead of a reset that could swallow it.
constexpr qsizetype kRefusalDrainBytes = 16 * 1024;

QString peerKey(const QHostAddress &address, quint16 port)
{
    return address.toString() + u'#' + QString::number(port);
}

QString clientOf(const QTcpSocket *socket)
{
    return ClientAddress::limitKey(socket->peerAddress());
}

// Accepts plain TCP and, for TLS, wraps each accepted descriptor in a socket whose handshake the
// server starts and bounds itself: Qt's own TLS server holds sockets in their handshake against
// its pending limit, and once a burst of silent peers has filled it, it never accepts again.
class AcceptingServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;
    std::optional<QSslConfiguration> tls;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!tls) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            ::close(int(descriptor));
            return;
        }
        socket->setSslConfiguration(*tls);
        addPendingConnection(socket);
    }
};

bool headerHasToken(const QByteArray &value, QByteArrayView token)
{
    for (const QByteArray &part : value.split(',')) {
        if (QByteArrayView(part.trimmed()).compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Qt drops a handshake it cannot answer without a word; we answer it ourselves instead.
std::optional<HttpResponse> handshakeProblem(const HttpRequest &request)
{
    if (!headerHasToken(request.header("Upgrade"), "websocket")
        || request.header("Host").trimmed().isEmpty()
        || request.header("Sec-WebSocket-Key").trimmed().isEmpty())
        return HttpResponse::error(400);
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
    , m_tcp(new AcceptingServer(this))
    , m_webSockets(new QWebSocketServer(QString(), QWebSocketServer::NonSecureMode, this))
{
    m_tcp->setListenBacklogSize(limits.listenBacklog);
    m_tcp->setMaxPendingConnections(limits.listenBacklog);
    m_webSockets->setMaxPendingConnections(limits.maxConnections);
    // Extensions stay off: Qt's server offers none.
    m_webSockets->setHandshakeTimeout(limits.headerTimeout);
    connect(m_tcp, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
    watchAccepting(m_tcp);
    m_refusalLog.setSingleShot(true);
    m_refusalLog.setInterval(limits.refusalLogInterval);
    connect(&m_refusalLog, &QTimer::timeout, this, &HttpServer::logRefusals);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &HttpServer::onWebSocketReady);
}

HttpServer::~HttpServer()
{
    // Sockets in Qt's handshake have no parent of ours that ends them; they end with us.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
        if (socket && socket->parent() == this)
            delete socket.data();
    }
}

void HttpServer::route(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes[path][method] = std::move(handler);
}

void HttpServer::webSocketRoute(const QString &path, UpgradeCheck check, Connected onConnected)
{
    m_webSocketRoutes.insert(path, {std::move(check), std::move(onConnected)});
}

void HttpServer::checkEveryRequest(UpgradeCheck check)
{
    m_everyRequest = std::move(check);
}

void HttpServer::watchAccepting(QTcpServer *server)
{
    connect(server, &QTcpServer::acceptError, this, [this, server](QAbstractSocket::SocketError) {
        qCWarning(lcHttpServer) << "Accepting failed:" << server->errorString();
        QTimer::singleShot(kAcceptRetry, server, [server] { server->resumeAccepting(); });
    });
}

void HttpServer::useTls(const QSslConfiguration &configuration)
{
    m_tls = configuration;
    m_tls->setProtocol(QSsl::TlsV1_2OrLater);
    static_cast<AcceptingServer *>(m_tcp)->tls = m_tls;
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
    const QList<QPointer<QTcpSocket>> sockets = m_sockets;
    for (const QPointer<QTcpSocket> &socket : sockets) {
        if (socket)
            socket->abort();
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

void HttpServer::onNewConnection()
{
    forgetClosed();
    while (QTcpSocket *socket = m_tcp->nextPendingConnection()) {
        if (const std::optional<Refusal> why = refusalFor(*socket)) {
            refuseAtOnce(socket, *why);
            continue;
        }
        m_sockets.append(socket);
        if (auto *tls = qobject_cast<QSslSocket *>(socket))
            startHandshake(tls);
        else
            serve(socket);
    }
}

void HttpServer::startHandshake(QSslSocket *socket)
{
    m_handshakes.append(socket);
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        if (m_handshakes.removeAll(socket) > 0)
            serve(socket);
    });
    // Whatever ends a handshake before it is over frees its slot at once.
    const auto fail = [this, socket] {
        if (m_handshakes.removeAll(socket) == 0)
            return;
        m_sockets.removeAll(socket);
        countRefusal(Refusal::failedHandshake);
        socket->abort();
        socket->deleteLater();
    };
    connect(socket, &QAbstractSocket::errorOccurred, this, fail);
    connect(socket, &QAbstractSocket::disconnected, this, fail);
    QTimer::singleShot(m_limits.tlsHandshakeTimeout, socket, fail);
    socket->startServerEncryption();
}

void HttpServer::serve(QTcpSocket *socket)
{
    // Keys and screens are small writes that must go at once: without this, a frame waits for
    // the peer's delayed acknowledgement of the previous one (tens of milliseconds).
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto *connection = new HttpConnection(
        socket, m_limits, [this](const HttpRequest &request) { return dispatch(request); }, this);
    connect(connection, &HttpConnection::upgradeReady, this, &HttpServer::handOver);
}

HttpConnection::Decision HttpServer::dispatch(const HttpRequest &request) const
{
    HttpConnection::Decision decision;
    if (auto refusal = m_everyRequest ? m_everyRequest(request) : std::nullopt) {
        decision.response = *refusal;
        decision.close = true;
        return decision;
    }
    const auto route = m_webSocketRoutes.constFind(request.path);
    if (request.upgrade && route != m_webSocketRoutes.cend()) {
        if (request.method != "GET") {
            decision.response = HttpResponse::error(405);
            decision.response.headers.prepend({"Allow", "GET"});
        } else if (auto problem = handshakeProblem(request)) {
            decision.response = *problem;
        } else if (auto refusal = route->check ? route->check(request) : std::nullopt) {
            decision.response = *refusal;
        } else {
            decision.upgrade = true;
            return decision;
        }
        decision.close = true;
        return decision;
    }
    decision.response = plainAnswer(request, &decision.close);
    return decision;
}

HttpResponse HttpServer::plainAnswer(const HttpRequest &request, bool *close) const
{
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
    return HttpResponse::error(404);
}

void HttpServer::forgetClosed()
{
    m_sockets.removeIf([](const QPointer<QTcpSocket> &socket) { return socket.isNull(); });
    m_handshakes.removeIf([](const QPointer<QTcpSocket> &socket) { return socket.isNull(); });
    m_pending.removeIf([](const auto &entry) { return entry.value().socket.isNull(); });
}

std::optional<HttpServer::Refusal> HttpServer::refusalFor(const QTcpSocket &socket)
{
    if (nearDescriptorLimit(socket.socketDescriptor()))
        return Refusal::nearDescriptorLimit;
    const QHostAddress peer = socket.peerAddress();
    const QString client = clientOf(&socket);
    const bool onePeer = !peer.isLoopback() || m_limits.loopbackIsOnePeer;
    const auto heldBy = [&client](const QList<QPointer<QTcpSocket>> &sockets) {
        return std::count_if(sockets.cbegin(), sockets.cend(),
                             [&client](const auto &open) { return open && clientOf(open) == client; });
    };
    // Per client first: a client over its own bound gives up one of its own slots or is refused,
    // so it never reaches the server-wide bound by itself.
    if (onePeer && heldBy(m_sockets) >= m_limits.maxConnectionsPerAddress
        && !makeRoom(client, Giver::newcomer, false))
        return Refusal::overAddressLimit;
    if (m_sockets.size() >= m_limits.maxConnections && !makeRoom(client, Giver::most, false))
        return Refusal::overCap;
    if (!m_tls)
        return std::nullopt;
    if (onePeer && heldBy(m_handshakes) >= m_limits.maxHandshakesPerAddress)
        makeRoom(client, Giver::newcomer, true);
    if (m_handshakes.size() >= m_limits.maxHandshakes && !makeRoom(client, Giver::most, true))
        return Refusal::overCap;
    return std::nullopt;
}

bool HttpServer::holdsSlotOnly(const QTcpSocket *socket) const
{
    if (m_handshakes.contains(socket))
        return true;
    const auto *connection = qobject_cast<const HttpConnection *>(socket->parent());
    return connection && connection->waitsForRequest();
}

bool HttpServer::makeRoom(const QString &newcomer, Giver who, bool handshakesOnly)
{
    const QList<QPointer<QTcpSocket>> &from = handshakesOnly ? m_handshakes : m_sockets;
    QHash<QString, int> held;
    for (const QPointer<QTcpSocket> &socket : from) {
        if (socket && holdsSlotOnly(socket))
            ++held[clientOf(socket)];
    }
    QString giver = newcomer;
    if (who == Giver::most) {
        // The client holding the most gives way, and only to a newcomer holding fewer: a
        // newcomer is never let in at the cost of someone who waits with as little as it has.
        int most = 0;
        for (auto it = held.cbegin(); it != held.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                giver = it.key();
            }
        }
        if (giver != newcomer && most <= held.value(newcomer) + 1)
            return false;
    }
    if (held.value(giver) == 0)
        return false;
    for (const QPointer<QTcpSocket> &socket : from) {
        if (!socket || clientOf(socket) != giver || !holdsSlotOnly(socket))
            continue;
        QTcpSocket *oldest = socket;
        m_handshakes.removeAll(oldest);
        m_sockets.removeAll(oldest);
        countRefusal(Refusal::gaveWay);
        oldest->abort();
        // A socket in its handshake is still ours to end; one served ends with its connection.
        if (oldest->parent() == m_tcp)
            oldest->deleteLater();
        return true;
    }
    return false;
}

bool HttpServer::nearDescriptorLimit(qintptr descriptor) const
{
    // Descriptors are handed out lowest first, so a high one means few are left.
    return descriptor >= 0 && descriptor >= DescriptorLimit::soft() - m_limits.descriptorReserve;
}

void HttpServer::refuseAtOnce(QTcpSocket *socket, Refusal why)
{
    countRefusal(why);
    if (qobject_cast<QSslSocket *>(socket)) {
        // A plain answer means nothing to a peer that expects a handshake.
        socket->abort();
        socket->deleteLater();
        return;
    }
    const int descriptor = int(socket->socketDescriptor());
    char discard[4096];
    for (qsizetype drained = 0; drained < kRefusalDrainBytes; drained += qsizetype(sizeof(discard))) {
        if (::recv(descriptor, discard, sizeof(discard), MSG_DONTWAIT) <= 0)
            break;
    }
    socket->write(HttpResponse::error(503).serialize());
    socket->flush();
    socket->abort();
    socket->deleteLater();
}

void HttpServer::countRefusal(Refusal why)
{
    ++m_refused[size_t(why)];
    if (!m_refusalLog.isActive())
        m_refusalLog.start();
}

void HttpServer::logRefusals()
{
    const auto count = [this](Refusal why) { return std::exchange(m_refused[size_t(why)], 0); };
    const int overCap = count(Refusal::overCap);
    const int overAddress = count(Refusal::overAddressLimit);
    const int nearLimit = count(Refusal::nearDescriptorLimit);
    const int gaveWay = count(Refusal::gaveWay);
    const int failedHandshakes = count(Refusal::failedHandshake);
    qCInfo(lcHttpServer,
           "Refused %d connections: %d over the cap of %d, %d over %d from one address, %d near "
           "the descriptor limit; %d waiting ones closed for newcomers, %d failed TLS handshakes",
           overCap + overAddress + nearLimit, overCap, m_limits.maxConnections, overAddress,
           m_limits.maxConnectionsPerAddress, nearLimit, gaveWay, failedHandshakes);
}

void HttpServer::handOver(QTcpSocket *socket, const HttpRequest &request)
{
    socket->setParent(this);
    forgetClosed();
    m_pending.insert(peerKey(request.peerAddress, request.peerPort), {request, socket});
    // Before Qt's reader takes the socket, so the guard sees each byte first.
    new ClientFrameGuard(socket);
    m_webSockets->handleConnection(socket);
}

void HttpServer::onWebSocketReady()
{
    while (QWebSocket *socket = m_webSockets->nextPendingConnection()) {
        const auto pending = m_pending.take(peerKey(socket->peerAddress(), socket->peerPort()));
        const auto route = m_webSocketRoutes.constFind(pending.request.path);
        if (route == m_webSocketRoutes.cend()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new WebSocketConnection(socket, pending.request, m_limits, this);
        if (auto *guard = pending.socket ? pending.socket->findChild<ClientFrameGuard *>() : nullptr) {
            connect(guard, &ClientFrameGuard::unmaskedFrameReceived, connection,
                    &WebSocketConnection::refuseUnmaskedFrame);
            guard->watch();
        }
        if (route->onConnected)
            route->onConnected(connection);
    }
}

} // namespace wendlark
