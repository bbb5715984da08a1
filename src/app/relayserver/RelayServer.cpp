#include "relayserver/RelayServer.h"
#include "relayserver/RelayServerConnection.h"

#include "base/LogText.h"
#include "base/RepeatedLog.h"
#include "net/ClientAddress.h"
#include "net/HttpServer.h"
#include "net/WebSocketConnection.h"
#include "net/TokenCompare.h"
#include "relayserver/ControlMessage.h"
#include "relayserver/MobilePage.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

namespace wendlark {

Q_LOGGING_CATEGORY(lcRelayServer, "com.wendlark.RelayServer", QtInfoMsg)

namespace {

QString makeHostToken()
{
    QByteArray bits(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bits.data()),
                                          bits.size() / qsizetype(sizeof(quint32)));
    return QString::fromLatin1(
        bits.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

WebSocketConnection *writer(const PairingRegistry::Outbound &outbound)
{
    return qobject_cast<WebSocketConnection *>(outbound.data());
}

// A name in the Host header could be a foreign name that a page had resolve to this machine; an
// address or localhost cannot.
bool hostCannotBeRebound(const QByteArray &host)
{
    const QUrl url(QStringLiteral("http://") + QString::fromLatin1(host), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.path() != QString())
        return false;
    return url.host().compare(u"localhost", Qt::CaseInsensitive) == 0
        || !QHostAddress(url.host()).isNull();
}

// A browser names the page that opens a socket, and only the relay's own page may open one:
// served by this relay over HTTPS, its own or the tunnel's in front (which passes the Host on);
// or over plain HTTP at an address or localhost, where no other site can stand. The
// application's own client names no page.
bool originIsOurs(const HttpRequest &request, bool tls)
{
    if (!request.hasHeader("Origin"))
        return true;
    const QByteArray origin = request.header("Origin").trimmed();
    const QByteArray host = request.header("Host").trimmed();
    if (host.isEmpty())
        return false;
    if (origin.compare("https://" + host, Qt::CaseInsensitive) == 0)
        return true;
    return !tls && origin.compare("http://" + host, Qt::CaseInsensitive) == 0
        && hostCannotBeRebound(host);
}

} // namespace

RelayServer::RelayServer(QObject *parent) : RelayServer(Options{}, parent)
{
}

RelayServer::RelayServer(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_registry(m_options.random)
    , m_hostToken(m_options.hostToken.isEmpty() ? makeHostToken() : m_options.hostToken)
{
    if (!m_options.nowMs) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        m_options.nowMs = [clock] { return clock->elapsed(); };
    }
}

RelayServer::~RelayServer()
{
    // Every close handling runs now, while the registry it uses still exists.
    if (m_http) {
        m_http->close();
        delete m_http;
    }
}

std::optional<int> RelayServer::start(RelayServerError *error)
{
    if (m_http)
        return m_assignedPort;
    m_http = new HttpServer(m_options.limits.http, this);
    if (m_options.tls)
        m_http->useTls(*m_options.tls);
    m_http->route("GET", QStringLiteral("/health"), [](const HttpRequest &) {
        HttpResponse response;
        response.body = "ok";
        return response;
    });
    // So that the address a phone reaches the relay at opens the page as well, marked to pair
    // through the relay.
    m_http->route("GET", QStringLiteral("/"),
                  [](const HttpRequest &) { return MobilePage::response(MobilePage::Via::relay); });
    m_http->route("GET", QStringLiteral("/sealed-channel.js"),
                  [](const HttpRequest &) { return MobilePage::sealedChannelResponse(); });
    m_http->route("GET", QStringLiteral("/sw.js"),
                  [](const HttpRequest &) { return MobilePage::serviceWorkerResponse(); });
    m_http->webSocketRoute(
        QStringLiteral("/"),
        [tls = m_options.tls.has_value()](const HttpRequest &request) -> std::optional<HttpResponse> {
            if (originIsOurs(request, tls))
                return std::nullopt;
            return HttpResponse::error(403);
        },
        [this](WebSocketConnection *socket) { handleConnection(socket); });
    if (!m_http->listen(m_options.address, m_options.port) || m_http->serverPort() == 0) {
        qCCritical(lcRelayServer, "Relay server error: %s", qUtf8Printable(m_http->errorString()));
        delete m_http;
        m_http = nullptr;
        if (error)
            *error = RelayServerError::serverDidNotStart;
        return std::nullopt;
    }
    m_assignedPort = m_http->serverPort();
    qCInfo(lcRelayServer, "Relay server started on port %ld", long(m_assignedPort));
    return m_assignedPort;
}

void RelayServer::stop()
{
    if (m_http) {
        m_http->close();
        m_http->deleteLater();
        m_http = nullptr;
    }
    m_assignedPort = 0;
    qCInfo(lcRelayServer, "Relay server stopped");
}

void RelayServer::handleConnection(WebSocketConnection *socket)
{
    auto *connection = new Connection(socket);
    connection->client = ClientAddress::limitKey(
        ClientAddress::of(socket->request(), m_options.clientAddressHeader));
    const QString given = socket->request().query.queryItemValue(
        QLatin1String(relaytext::hostTokenParameter), QUrl::FullyDecoded);
    connection->mayRegister = tokensMatch(given.toUtf8(), m_hostToken.toUtf8());

    // Counted from here, never restarted: see RelayServerLimits::roleTimeout. Cut off without a
    // close handshake, which would hold the slot for another close time-out.
    connection->roleTimer.setSingleShot(true);
    connection->roleTimer.setInterval(m_options.limits.roleTimeout);
    connect(&connection->roleTimer, &QTimer::timeout, connection, [connection] {
        connection->closing = true;
        connection->expiryTimer.stop();
        connection->socket->abort();
    });
    connection->roleTimer.start();
    // Until it takes a role it holds a slot and nothing more, and gives way at the server's cap.
    socket->setWaiting(true);
    connection->expiryTimer.setSingleShot(true);
    connection->expiryTimer.setInterval(m_options.limits.codeLifetime);
    connect(&connection->expiryTimer, &QTimer::timeout, connection,
            [this, connection] { expire(connection); });

    // Binary messages mean nothing in the protocol and are never read.
    connect(socket, &WebSocketConnection::textMessageReceived, connection,
            [this, connection](const QString &text) { receiveText(connection, text); });
    connect(socket, &WebSocketConnection::readError, connection, [](const QString &description) {
        qCDebug(lcRelayServer, "Connection error: %s", qUtf8Printable(description));
    });
    connect(socket, &WebSocketConnection::disconnected, connection,
            [this, connection] { closeHandling(connection); });
    admitRoleLess(connection);
}

void RelayServer::admitRoleLess(Connection *connection)
{
    m_roleLess.removeIf([](const QPointer<Connection> &open) { return open.isNull(); });
    const auto sameClient = [connection](const QPointer<Connection> &open) {
        return open->client == connection->client && !open->closing;
    };
    if (std::count_if(m_roleLess.cbegin(), m_roleLess.cend(), sameClient)
        >= m_options.limits.maxRoleLessPerAddress) {
        const auto oldest = std::find_if(m_roleLess.cbegin(), m_roleLess.cend(), sameClient);
        Connection *giver = *oldest;
        m_roleLess.erase(oldest);
        giver->closing = true;
        giver->roleTimer.stop();
        giver->socket->abort();
    }
    m_roleLess.append(connection);
}

void RelayServer::takeRole(Connection *connection)
{
    connection->roleTimer.stop();
    connection->socket->setWaiting(false);
    m_roleLess.removeAll(connection);
}

void RelayServer::endConnection(Connection *connection)
{
    connection->closing = true;
    // A connection without a role keeps its deadline through the close handshake.
    connection->expiryTimer.stop();
    connection->socket->close();
}

void RelayServer::receiveText(Connection *connection, const QString &text)
{
    if (connection->closing)
        return;
    if (connection->route) {
        routeText(connection, text);
        return;
    }
    if (!connection->code) {
        readControl(connection, text);
        return;
    }
    if (droppedAsImitation(connection, text))
        return;
    // None while a host waits and after its pair has ended: the text is dropped, never kept.
    WebSocketConnection *peer = writer(m_registry.getPeerOutbound(*connection->code, connection->id));
    if (!peer)
        return;
    // A send fails only when the peer is ending (closed, or dropped for not reading); its own
    // close handling then tells this side, which stays open as the pair's survivor.
    peer->sendText(text);
}

bool RelayServer::droppedAsImitation(Connection *connection, const QString &text)
{
    if (!connection->isPhone || !ControlMessage::imitatesRelay(text))
        return false;
    if (!std::exchange(connection->imitationLogged, true))
        qCWarning(lcRelayServer, "Dropped a text from the phone that imitates the relay: %s",
                  qUtf8Printable(loggableText(text)));
    return true;
}

void RelayServer::readControl(Connection *connection, const QString &text)
{
    const auto message = ControlMessage::decode(text.toUtf8());
    if (!message)
        return;
    switch (message->kind()) {
    case ControlMessage::Kind::registerHost:
        // Without this start's token the request is as good as noise: no answer, no code.
        if (connection->mayRegister)
            registerHost(connection);
        break;
    case ControlMessage::Kind::pairClient: pairClient(connection, message->code()); break;
    case ControlMessage::Kind::registerRoute:
        if (connection->mayRegister)
            registerRoute(connection, message->route());
        break;
    case ControlMessage::Kind::joinRoute: joinRoute(connection, message->route()); break;
    }
}

void RelayServer::registerHost(Connection *connection)
{
    const PairingRegistry::Registration registration = m_registry.registerHost(connection->socket);
    connection->id = registration.id;
    connection->code = registration.code;
    takeRole(connection);
    connection->expiryTimer.start();
    if (!connection->socket->sendText(relaytext::hostRegistered(registration.code))) {
        connection->socket->abort();
        return;
    }
    qCDebug(lcRelayServer, "Host registered with code %s", qUtf8Printable(registration.code));
}

void RelayServer::pairClient(Connection *connection, const QString &code)
{
    // While the window's budget is spent nothing is looked up, so guessing learns nothing.
    if (pairingRefused(connection)) {
        endConnection(connection);
        return;
    }
    const PairingRegistry::PairResult result = m_registry.tryPairClient(code, connection->socket);
    switch (result.kind) {
    case PairingRegistry::PairResult::Kind::success: {
        connection->id = result.clientID;
        connection->code = code;
        connection->isPhone = true;
        takeRole(connection);
        const QPointer<WebSocketConnection> host = writer(result.hostOutbound);
        // The phone hears first; a failed write of either text ends the phone's connection,
        // whose close handling then tells the host.
        if (!connection->socket->sendText(relaytext::paired.toByteArray()) || !host
            || !host->sendText(relaytext::paired.toByteArray())) {
            connection->socket->abort();
            return;
        }
        qCDebug(lcRelayServer, "Client paired with code %s", qUtf8Printable(code));
        break;
    }
    case PairingRegistry::PairResult::Kind::invalidCode:
        connection->socket->sendText(relaytext::invalidCode.toByteArray());
        countFailure(connection);
        break;
    case PairingRegistry::PairResult::Kind::alreadyPaired:
        connection->socket->sendText(relaytext::alreadyPaired.toByteArray());
        countFailure(connection);
        break;
    }
}

void RelayServer::forgetOldFailures()
{
    const qint64 now = m_options.nowMs();
    const qint64 window = m_options.limits.failureWindow.count();
    while (!m_recentFailures.empty() && now - m_recentFailures.front().first >= window) {
        const QString &client = m_recentFailures.front().second;
        if (--m_failuresByClient[client] <= 0)
            m_failuresByClient.remove(client);
        m_recentFailures.pop_front();
    }
}

bool RelayServer::pairingRefused(const Connection *connection)
{
    forgetOldFailures();
    const int own = m_failuresByClient.value(connection->client);
    const bool spent = qsizetype(m_recentFailures.size()) >= m_options.limits.maxFailedPairingsPerWindow;
    if (spent && !m_refusalLogged)
        qCWarning(lcRelayServer, "Too many failed pairings; refusing pairings for a while");
    m_refusalLogged = spent;
    // Once the relay-wide budget is spent only those who spent it are refused: a guesser never
    // keeps the right phone out from another address.
    return own >= m_options.limits.maxFailedPairingsPerAddress || (spent && own > 0);
}

void RelayServer::countFailure(Connection *connection)
{
    m_recentFailures.emplace_back(m_options.nowMs(), connection->client);
    ++m_failuresByClient[connection->client];
    // The answer is already on its way; the close frame follows it.
    if (++connection->failedPairings >= m_options.limits.maxFailedPairingsPerConnection)
        endConnection(connection);
}

void RelayServer::expire(Connection *connection)
{
    // A code that has paired meanwhile is no longer pending, and nothing is withdrawn.
    if (connection->code && m_registry.removePending(*connection->code, connection->id))
        endConnection(connection);
}

void RelayServer::closeHandling(Connection *connection)
{
    takeRole(connection);
    connection->expiryTimer.stop();
    if (connection->route) {
        routeClosed(connection);
        return;
    }
    if (!connection->code) {
        // A flood of connections without a role would otherwise write a line each.
        static RepeatedLog roleLessClosed;
        if (roleLessClosed.allow())
            qCInfo(lcRelayServer, "Connection closed (code=nil)");
        return;
    }
    const QString code = *connection->code;
    qCDebug(lcRelayServer, "Connection closed (code=%s)", qUtf8Printable(code));
    // A waiting code goes with its host, so no phone is paired with a connection that is gone.
    if (m_registry.removePending(code, connection->id))
        return;
    // Only a side of the pair standing under the code removes it: after its own pair ended, the
    // code may already belong to another host's pair.
    if (!m_registry.getPeerOutbound(code, connection->id))
        return;
    if (WebSocketConnection *survivor = writer(m_registry.removeActive(code, connection->id)))
        survivor->sendText(relaytext::peerDisconnected.toByteArray());
}

} // namespace wendlark
