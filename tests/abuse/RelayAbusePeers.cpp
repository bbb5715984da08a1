/*
 * Test peers for the relay abuse tests: raw sockets that hold or probe connections, a hand-built
 * TLS client hello, and WebSocket clients acting as desktop, phone and slot holder. Constructors
 * only start connecting and signal handlers do the rest, so texts, writes and reopens happen only
 * while an event loop runs.
 */
#include "RelayAbusePeers.h"

#include "NetPeers.h"
#include "relayserver/ControlMessage.h"
#include "relayserver/PairingRegistry.h"

#include <QSslSocket>
#include <QTimer>

namespace wendlark::test {

bool settled(const std::vector<std::unique_ptr<QTcpSocket>> &sockets)
{
    return std::all_of(sockets.cbegin(), sockets.cend(), [](const auto &socket) {
        const auto state = socket->state();
        // A socket still looking up, connecting or closing makes this false; an empty list is
        // settled.
        return state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState;
    });
}

std::vector<std::unique_ptr<QTcpSocket>> silentPeers(quint16 port, int count, const QHostAddress &from)
{
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        // A null address leaves the local address to the system.
        if (!from.isNull())
            socket->bind(from);
        socket->connectToHost(QHostAddress::LocalHost, port);
        peers.push_back(std::move(socket));
    }
    return peers;
}

bool healthAnswers(quint16 port, bool tls, int timeoutMs, const QHostAddress &to)
{
    QSslSocket socket;
    QByteArray answer;
    const QByteArray request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    QObject::connect(&socket, &QSslSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
    QObject::connect(&socket, &QSslSocket::encrypted, &socket, [&] { socket.write(request); });
    // connected also fires before a TLS handshake, so the request goes out here only for plain
    // connections, else on encrypted.
    QObject::connect(&socket, &QSslSocket::connected, &socket, [&] {
        if (!tls)
            socket.write(request);
    });
    if (tls)
        socket.connectToHostEncrypted(to.toString(), port, QStringLiteral("127.0.0.1"));
    else
        socket.connectToHost(to, port);
    // Connection: close makes the relay close after its reply, so the wait ends with the whole
    // answer in hand or at the timeout.
    netpeers::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    // No answer, or a late one, gives false.
    return answer.startsWith("HTTP/1.1 200") && answer.endsWith("ok");
}

QByteArray clientHello(quint16 version)
{
    const QByteArray suites = QByteArray::fromHex("c02fc013c014002f0035000a");
    QByteArray body;
    body.append(char(version >> 8)).append(char(version & 0xff));
    body.append(QByteArray(32, '\x5a'));
    body.append('\0');
    // Session id length 0, then the suite list's two-byte length: 12 bytes, six suites.
    body.append('\0').append(char(suites.size())).append(suites);
    body.append('\x01').append('\0');
    QByteArray handshake("\x01", 1);
    // Handshake type 1, client hello, with a three-byte length whose top byte is 0.
    handshake.append('\0').append(char(body.size() >> 8)).append(char(body.size() & 0xff)).append(body);
    QByteArray record("\x16", 1);
    record.append(char(version >> 8)).append(char(version & 0xff));
    // Content type 22, handshake, then version and two-byte length; here the body is 51 bytes, the
    // handshake 55 and the record 60.
    record.append(char(handshake.size() >> 8)).append(char(handshake.size() & 0xff));
    return record + handshake;
}

Desktop::Desktop(const QString &scheme, int port, const QString &token)
{
    QObject::connect(&socket, &QWebSocket::connected, &socket,
                     [this] { socket.sendTextMessage(QString::fromUtf8(relaytext::registerHost)); });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                     [this](const QString &text) { texts.append(text); });
    socket.open(QUrl(QStringLiteral("%1://127.0.0.1:%2/?%3=%4")
                         .arg(scheme)
                         .arg(port)
                         .arg(QLatin1String(relaytext::hostTokenParameter), token)));
}

std::optional<QString> Desktop::waitForCode(int timeoutMs)
{
    const QString prefix = QString::fromUtf8(relaytext::hostRegisteredPrefix);
    // No answer in time, or a first text without the prefix, gives nullopt.
    if (!netpeers::waitUntil([&] { return !texts.isEmpty(); }, timeoutMs)
        || !texts.first().startsWith(prefix))
        return std::nullopt;
    return texts.first().mid(prefix.size(), PairingRegistry::codeLength);
}

Phone::Phone(const QString &scheme, int port, const QString &code)
{
    // code is captured by value since the parameter is gone when the socket connects.
    QObject::connect(&socket, &QWebSocket::connected, &socket, [this, code] {
        socket.sendTextMessage(QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(code));
    });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                     [this](const QString &text) { texts.append(text); });
    socket.open(QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(port)));
}

bool Phone::waitForPaired(int timeoutMs)
{
    // Only the first text counts, so any other first answer gives false.
    return netpeers::waitUntil([&] { return !texts.isEmpty(); }, timeoutMs)
        && texts.first().toUtf8() == relaytext::paired;
}

RoleLessHolder::RoleLessHolder(quint16 port, const QHostAddress &from) : m_port(port), m_from(from)
{
    QObject::connect(&m_socket, &QTcpSocket::connected, &m_socket,
                     [this] { m_socket.write(netpeers::upgradeRequest("/")); });
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] {
        const QByteArray got = m_socket.readAll();
        // A 101 response sets the flag, which stays set until the next open clears it.
        m_upgraded = m_upgraded || got.startsWith("HTTP/1.1 101");
    });
    QObject::connect(&m_socket, &QTcpSocket::stateChanged, &m_socket,
                     [this](QAbstractSocket::SocketState state) {
        // Any close, by the relay or a failed connect, schedules a reconnect.
        if (state == QAbstractSocket::UnconnectedState)
            reopen();
    });
    open();
}

RoleLessHolder::~RoleLessHolder()
{
    // Set before abort, whose fall to UnconnectedState would otherwise schedule a reopen of an
    // object being destroyed.
    m_ending = true;
    m_socket.abort();
}

void RoleLessHolder::open()
{
    m_reopening = false;
    m_upgraded = false;
    m_socket.bind(m_from);
    m_socket.connectToHost(QHostAddress::LocalHost, m_port);
}

void RoleLessHolder::reopen()
{
    // m_reopening stops a second scheduling before the deferred open runs.
    if (m_ending || m_reopening)
        return;
    m_reopening = true;
    // Counts every close, failed connects included.
    ++m_cuts;
    // Not from within the socket's own signal.
    QTimer::singleShot(0, &m_socket, [this] { open(); });
}

} // namespace wendlark::test
