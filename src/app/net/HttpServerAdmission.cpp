#include "net/HttpServer.h"

#include "base/DescriptorLimit.h"
#include "net/AcceptingServer.h"
#include "net/ClientAddress.h"
#include "net/WebSocketConnection.h"

#include <QLoggingCategory>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <limits>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace wendlark {

Q_DECLARE_LOGGING_CATEGORY(lcHttpServer)

namespace {

// A refused peer's request is read and dropped before closing, up to this much, so the kernel
// ends the connection with our 503 instead of a reset that could swallow it.
constexpr qsizetype kRefusalDrainBytes = 16 * 1024;
const QString kHandshakeDeadline = QStringLiteral("handshakeDeadline");

std::optional<QHostAddress> peerOf(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t size = sizeof(address);
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return std::nullopt;
    const QHostAddress peer(reinterpret_cast<const sockaddr *>(&address));
    // An IPv4 peer of a socket that takes both families is the IPv4 address it is.
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : peer;
}

template<typename List>
bool listed(const List &list, const QObject *socket)
{
    return std::any_of(list.cbegin(), list.cend(),
                       [socket](const auto &each) { return each == socket; });
}

template<typename List>
bool unlist(List &list, const QObject *socket)
{
    return list.removeIf([socket](const auto &each) { return each == socket; }) > 0;
}

} // namespace

void HttpServer::admit(qintptr descriptor)
{
    forgetClosed();
    const std::optional<QHostAddress> peer = peerOf(descriptor);
    if (!peer) {
        // Gone before we looked.
        ::close(int(descriptor));
        return;
    }
    const QString client = ClientAddress::limitKey(*peer);
    const bool counted = !peer->isLoopback() || m_limits.loopbackIsOnePeer;
    if (const std::optional<Refusal> why = refusalFor(descriptor, client, counted)) {
        refuseAtOnce(descriptor, *why);
        return;
    }
    QTcpSocket *socket = m_tls ? new QSslSocket(m_tcp) : new QTcpSocket(m_tcp);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    m_held.append({socket, client, counted, {}});
    if (auto *tls = qobject_cast<QSslSocket *>(socket))
        awaitHello(tls);
    else
        serve(socket);
}

void HttpServer::forgetClosed()
{
    m_held.removeIf([](const Held &held) { return held.socket.isNull(); });
    m_handshakes.removeIf([](const QPointer<QSslSocket> &socket) { return socket.isNull(); });
    m_awaitingHello.removeIf([](const QPointer<QSslSocket> &socket) { return socket.isNull(); });
    m_waitingForHandshake.removeIf([](const QPointer<QSslSocket> &socket) { return socket.isNull(); });
    m_pending.removeIf([](const auto &entry) { return entry.value().socket.isNull(); });
}

std::optional<HttpServer::Refusal> HttpServer::refusalFor(qintptr descriptor, const QString &client,
                                                          bool counted)
{
    if (nearDescriptorLimit(descriptor))
        return Refusal::nearDescriptorLimit;
    // Per client first, and without touching anything of its own: a client at its bound is
    // refused before any TLS work, so it never reaches the server-wide bound by itself, and
    // reconnecting as soon as it is cut costs it more than us.
    if (counted && heldBy(client) >= m_limits.maxConnectionsPerAddress)
        return Refusal::overAddressLimit;
    if (counted && m_tls && handshakesOf(client) >= m_limits.maxHandshakesPerAddress)
        return Refusal::overAddressHandshakes;
    if (m_held.size() >= m_limits.maxConnections && !makeRoom(client))
        return Refusal::overCap;
    return std::nullopt;
}

qsizetype HttpServer::heldBy(const QString &client) const
{
    return std::count_if(m_held.cbegin(), m_held.cend(),
                         [&client](const Held &held) { return held.socket && held.client == client; });
}

qsizetype HttpServer::handshakesOf(const QString &client) const
{
    return std::count_if(m_held.cbegin(), m_held.cend(), [&](const Held &held) {
        return held.socket && held.client == client
            && (listed(m_awaitingHello, held.socket) || listed(m_waitingForHandshake, held.socket)
                || listed(m_handshakes, held.socket));
    });
}

bool HttpServer::holdsSlotOnly(const Held &held) const
{
    if (!held.socket)
        return false;
    if (held.upgraded)
        return held.upgraded->isWaiting();
    // A handshake under way is never cut short for a newcomer; one still waiting to start is.
    if (listed(m_handshakes, held.socket))
        return false;
    if (listed(m_awaitingHello, held.socket) || listed(m_waitingForHandshake, held.socket))
        return true;
    const auto *connection = qobject_cast<const HttpConnection *>(held.socket->parent());
    return connection && connection->waitsForRequest();
}

bool HttpServer::makeRoom(const QString &newcomer)
{
    QHash<QString, int> waiting;
    for (const Held &held : std::as_const(m_held)) {
        if (holdsSlotOnly(held))
            ++waiting[held.client];
    }
    // Another client gives way only when it holds more than the newcomer's would after it came
    // in: a newcomer is never let in at the cost of someone who waits with as little as it has.
    // Else the newcomer's own oldest goes. Ties go to the client whose connection is oldest.
    QString giver = newcomer;
    int most = waiting.value(newcomer) + 1;
    for (const Held &held : std::as_const(m_held)) {
        if (const int count = waiting.value(held.client); count > most) {
            most = count;
            giver = held.client;
        }
    }
    const auto oldest = std::find_if(m_held.cbegin(), m_held.cend(), [&](const Held &held) {
        return held.client == giver && holdsSlotOnly(held);
    });
    if (oldest == m_held.cend())
        return false;
    closeToMakeRoom(*oldest);
    return true;
}

void HttpServer::closeToMakeRoom(const Held &held)
{
    const Held giver = held;
    QTcpSocket *socket = giver.socket;
    m_held.removeIf([socket](const Held &each) { return each.socket == socket; });
    unlist(m_awaitingHello, socket);
    unlist(m_waitingForHandshake, socket);
    countRefusal(Refusal::gaveWay);
    // A WebSocket ends through its connection, so its user hears of it.
    if (giver.upgraded) {
        giver.upgraded->abort();
        return;
    }
    socket->abort();
    // A socket waiting for its handshake is still ours to end; one served ends with its connection.
    if (socket->parent() == m_tcp)
        socket->deleteLater();
}

void HttpServer::awaitHello(QSslSocket *socket)
{
    socket->setSslConfiguration(*m_tls);
    m_awaitingHello.append(socket);
    // Bounds the wait for the hello, then the handshake once it starts.
    auto *deadline = new QTimer(socket);
    deadline->setObjectName(kHandshakeDeadline);
    deadline->setSingleShot(true);
    deadline->setInterval(m_limits.tlsHandshakeTimeout);
    // Whatever ends a handshake before it is over frees its slot at once.
    const auto fail = [this, socket] { endHandshake(socket); };
    connect(deadline, &QTimer::timeout, this, fail);
    connect(socket, &QAbstractSocket::errorOccurred, this, fail);
    connect(socket, &QAbstractSocket::disconnected, this, fail);
    // Before encryption starts, the hello stays unread in the socket: this only says it came.
    connect(socket, &QIODevice::readyRead, this, [this, socket] {
        if (!unlist(m_awaitingHello, socket))
            return;
        m_waitingForHandshake.append(socket);
        startHandshakes();
    });
    connect(socket, &QSslSocket::encrypted, this, [this, socket, deadline] {
        if (!unlist(m_handshakes, socket))
            return;
        deadline->stop();
        disconnect(socket, nullptr, this, nullptr);
        serve(socket);
        startHandshakes();
    });
    deadline->start();
}

void HttpServer::startHandshakes()
{
    // A handshake that fails as it starts ends here again; the loop below goes on with it.
    if (m_startingHandshakes)
        return;
    m_startingHandshakes = true;
    forgetClosed();
    while (m_handshakes.size() < m_limits.maxHandshakes && !m_waitingForHandshake.isEmpty()) {
        // The next turn goes to the client with the fewest under way, its oldest first.
        QHash<QString, int> underWay;
        for (const Held &held : std::as_const(m_held)) {
            if (listed(m_handshakes, held.socket))
                ++underWay[held.client];
        }
        QSslSocket *next = nullptr;
        int fewest = std::numeric_limits<int>::max();
        for (const Held &held : std::as_const(m_held)) {
            if (held.socket && listed(m_waitingForHandshake, held.socket)
                && underWay.value(held.client) < fewest) {
                fewest = underWay.value(held.client);
                next = static_cast<QSslSocket *>(held.socket.data());
            }
        }
        if (!next)
            break;
        unlist(m_waitingForHandshake, next);
        startHandshake(next);
    }
    m_startingHandshakes = false;
}

void HttpServer::startHandshake(QSslSocket *socket)
{
    m_handshakes.append(socket);
    disconnect(socket, &QIODevice::readyRead, this, nullptr);
    if (auto *deadline = socket->findChild<QTimer *>(kHandshakeDeadline))
        deadline->start();
    socket->startServerEncryption();
}

void HttpServer::endHandshake(QSslSocket *socket)
{
    const bool underWay = unlist(m_handshakes, socket);
    const bool waiting = unlist(m_waitingForHandshake, socket);
    const bool silent = unlist(m_awaitingHello, socket);
    if (!underWay && !waiting && !silent)
        return;
    m_held.removeIf([socket](const Held &held) { return held.socket == socket; });
    countRefusal(Refusal::failedHandshake);
    socket->abort();
    socket->deleteLater();
    startHandshakes();
}

bool HttpServer::nearDescriptorLimit(qintptr descriptor) const
{
    // Descriptors are handed out lowest first, so a high one means few are left.
    return descriptor >= 0 && descriptor >= DescriptorLimit::soft() - m_limits.descriptorReserve;
}

void HttpServer::refuseAtOnce(qintptr descriptor, Refusal why)
{
    countRefusal(why);
    const int socket = int(descriptor);
    // A plain answer means nothing to a peer that expects a handshake: it is closed unanswered.
    if (!m_tls) {
        char discard[4096];
        for (qsizetype drained = 0; drained < kRefusalDrainBytes;
             drained += qsizetype(sizeof(discard))) {
            if (::recv(socket, discard, sizeof(discard), MSG_DONTWAIT) <= 0)
                break;
        }
        const QByteArray answer = HttpResponse::error(503).serialize();
        // A fresh connection's send buffer is empty: the short answer goes whole or not at all.
        [[maybe_unused]] const ssize_t sent = ::send(socket, answer.constData(), size_t(answer.size()),
                                                     MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    ::close(socket);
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
    const int overHandshakes = count(Refusal::overAddressHandshakes);
    const int nearLimit = count(Refusal::nearDescriptorLimit);
    const int gaveWay = count(Refusal::gaveWay);
    const int failedHandshakes = count(Refusal::failedHandshake);
    qCInfo(lcHttpServer,
           "Refused %d connections: %d over the cap of %d, %d over %d from one address, %d over "
           "%d handshakes from one address, %d near the descriptor limit; %d waiting ones closed "
           "for newcomers, %d failed TLS handshakes",
           overCap + overAddress + overHandshakes + nearLimit, overCap, m_limits.maxConnections,
           overAddress, m_limits.maxConnectionsPerAddress, overHandshakes,
           m_limits.maxHandshakesPerAddress, nearLimit, gaveWay, failedHandshakes);
}

} // namespace wendlark
