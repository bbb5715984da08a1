/*
 * Two fake relays for tests of the host side, plus the frame helpers one of them needs.
 * ScriptedRelay runs on QWebSocketServer: each accepted socket gets one index into three parallel
 * lists (socket, requested URL, texts received), and it answers register_host from the public
 * script fields as they stand when that text arrives. StallingRelay speaks the protocol over a
 * bare QTcpServer. It upgrades the connection by hand, parses masked client frames with
 * takeClientFrame and writes its own frames with serverTextFrame. After registering and pairing
 * the host it stops reading until resume() is called.
 */
#include "RelayClientPeers.h"

#include "relayserver/ControlMessage.h"
#include "remote/SessionEvent.h"

#include <QCryptographicHash>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QtEndian>

namespace wendlark::test {

// The server name is empty. The mode chosen here decides whether address() gives a ws or a wss
// address.
ScriptedRelay::ScriptedRelay(QWebSocketServer::SslMode mode) : m_server(QString(), mode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &ScriptedRelay::onConnection);
}

bool ScriptedRelay::listen(quint16 port)
{
    // Port 0 lets the system pick a free port.
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    // The actual port is kept here, so port() and address() report it. Before a successful listen
    // it stays 0.
    m_port = m_server.serverPort();
    return true;
}

void ScriptedRelay::setSslConfiguration(const QSslConfiguration &configuration)
{
    m_server.setSslConfiguration(configuration);
}

QString ScriptedRelay::address() const
{
    // A certificate names a host, not an address.
    if (m_server.secureMode() == QWebSocketServer::SecureMode)
        return QStringLiteral("wss://localhost:%1").arg(m_port);
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_port);
}

void ScriptedRelay::onConnection()
{
    // The loop drains every pending connection, because one newConnection signal can stand for
    // several.
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        // The relay deletes the socket when the relay goes. The QPointer in m_sockets turns null
        // if the socket is deleted sooner.
        socket->setParent(this);
        // All three lists grow together, so this one index addresses the same connection in each.
        const qsizetype index = m_sockets.size();
        m_sockets.append(socket);
        m_urls.append(socket->request().url());
        m_received.append(QList<QByteArray>());
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket, index](const QString &text) {
            // Every text is kept before the check, including register_host itself.
            m_received[index].append(text.toUtf8());
            // Only the exact register_host bytes start the script, and a repeated register_host
            // runs it again.
            if (text.toUtf8() != relaytext::registerHost)
                return;
            switch (answer) {
            case Answer::code:
                socket->sendTextMessage(QString::fromUtf8(relaytext::hostRegistered(code)));
                // With scriptFirstConnectionOnly set, the second connection (index 1) gets only
                // the registration answer and none of afterRegistration.
                if (index > 0 && scriptFirstConnectionOnly)
                    break;
                for (const QByteArray &message : std::as_const(afterRegistration))
                    socket->sendTextMessage(QString::fromUtf8(message));
                break;
            case Answer::text: socket->sendTextMessage(QString::fromUtf8(answerText)); break;
            case Answer::nothing: break;
            }
        });
    }
}

StallingRelay::StallingRelay()
{
    // The system picks the port, and port() reads it back from the server.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &StallingRelay::onConnection);
}

QString StallingRelay::address() const
{
    return QStringLiteral("ws://127.0.0.1:%1").arg(port());
}

void StallingRelay::onConnection()
{
    QTcpSocket *socket = m_server.nextPendingConnection();
    // Only the first connection is served. Any later one, or a null from an empty queue, is
    // deleted at once.
    if (!socket || m_socket) {
        delete socket;
        return;
    }
    socket->setParent(this);
    m_socket = socket;
    connect(socket, &QTcpSocket::readyRead, this, &StallingRelay::readMore);
    // The connection counts as closed after either a disconnect or a socket error.
    connect(socket, &QTcpSocket::disconnected, this, [this] { m_closed = true; });
    connect(socket, &QTcpSocket::errorOccurred, this, [this] { m_closed = true; });
    // Bytes may already be waiting before readyRead was connected, so they are read now.
    readMore();
}

void StallingRelay::resume()
{
    m_stalled = false;
    if (m_socket) {
        // A read buffer size of 0 means no limit. The call below then drains everything that
        // backed up.
        m_socket->setReadBufferSize(0);
        readMore();
    }
}

void StallingRelay::readMore()
{
    // While stalled, nothing is taken from the socket, so its small buffer fills and the host's
    // sends stop there.
    if (!m_socket || m_stalled)
        return;
    m_buffer += m_socket->readAll();
    if (!m_upgraded) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        // The request is not complete until the blank line arrives, so the code waits for more
        // bytes.
        if (end < 0)
            return;
        QByteArray key;
        // Header names are matched in lower case, and the value is whatever follows the first
        // colon, trimmed.
        for (const QByteArray &line : m_buffer.left(end).split('\n')) {
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(line.indexOf(':') + 1).trimmed();
        }
        // The request and its four-byte terminator are removed, so any frames that followed stay
        // for the loop below.
        m_buffer.remove(0, end + 4);
        // The accept value is the base64 SHA-1 of the client key joined with the protocol's fixed
        // GUID, as the opening handshake requires.
        const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                           QCryptographicHash::Sha1)
                                      .toBase64();
        m_socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                        "Connection: Upgrade\r\nSec-WebSocket-Accept: "
                        + accept + "\r\n\r\n");
        m_upgraded = true;
    }
    // Each pass takes one whole frame. An incomplete tail stays in m_buffer for the next
    // readyRead.
    while (auto frame = takeClientFrame(m_buffer)) {
        // Control frames, including close, are dropped without any reply.
        if (frame->opcode >= 0x8)
            continue;
        // Fragments are joined until the frame that has fin set.
        m_partial += frame->payload;
        if (!frame->fin)
            continue;
        const QByteArray message = std::exchange(m_partial, {});
        // Only the first register_host gets this reply. Any other whole message is kept, in
        // arrival order.
        if (!m_registered && message == relaytext::registerHost) {
            m_registered = true;
            m_socket->write(serverTextFrame(relaytext::hostRegistered(QStringLiteral("K7M2QX"))));
            m_socket->write(serverTextFrame(relaytext::paired.toByteArray()));
            m_socket->write(serverTextFrame(plainPhoneText()));
            // From here on only a small buffer is read and nothing is taken from it, so what the
            // host sends stays in the system's buffers and then in its own.
            m_stalled = true;
            m_socket->setReadBufferSize(4096);
            // Returning here leaves any frames still in m_buffer. resume() goes on from them.
            return;
        }
        m_messages.append(message);
    }
}

QByteArray plainPhoneText()
{
    // A Ping event numbered 1 with an empty body, stamped with the current time.
    return *SessionEvent(1, EventType::Ping, {}, SessionEvent::timestampNow()).encode();
}

QByteArray serverTextFrame(const QByteArray &payload)
{
    QByteArray frame;
    // 0x81 sets fin with the text opcode. The mask bit in the next byte is never set.
    frame.append(char(0x81));
    // A 300-byte payload is sent as 0x81, 126, 0x01, 0x2C and then the payload. Payloads of 65536
    // bytes or more use 127 followed by eight big-endian bytes.
    if (payload.size() < 126) {
        frame.append(char(payload.size()));
    } else if (payload.size() < 65536) {
        frame.append(char(126));
        frame.append(char(payload.size() >> 8));
        frame.append(char(payload.size() & 0xff));
    } else {
        frame.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((quint64(payload.size()) >> shift) & 0xff));
    }
    return frame + payload;
}

std::optional<ClientFrame> takeClientFrame(QByteArray &buffer)
{
    // Whenever the frame is incomplete, nullopt comes back and the buffer is left untouched.
    if (buffer.size() < 2)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uchar *>(buffer.constData());
    qsizetype header = 2;
    // The low seven bits hold the length, and the values 126 and 127 select the 2-byte or 8-byte
    // extended length.
    quint64 length = bytes[1] & 0x7f;
    if (length == 126) {
        header += 2;
        if (buffer.size() < header)
            return std::nullopt;
        length = qFromBigEndian<quint16>(bytes + 2);
    } else if (length == 127) {
        header += 8;
        if (buffer.size() < header)
            return std::nullopt;
        length = qFromBigEndian<quint64>(bytes + 2);
    }
    // The four mask bytes follow the length field, so the payload starts four bytes later.
    const bool masked = bytes[1] & 0x80;
    const qsizetype maskAt = header;
    if (masked)
        header += 4;
    if (quint64(buffer.size()) < header + length)
        return std::nullopt;
    ClientFrame frame;
    frame.fin = bytes[0] & 0x80;
    frame.opcode = bytes[0] & 0x0f;
    frame.payload = buffer.mid(header, qsizetype(length));
    if (masked) {
        // Each payload byte is XORed with mask byte i % 4.
        for (qsizetype i = 0; i < frame.payload.size(); ++i)
            frame.payload[i] = char(frame.payload[i] ^ bytes[maskAt + (i % 4)]);
    }
    // Exactly one frame is removed from the front of the buffer.
    buffer.remove(0, header + qsizetype(length));
    return frame;
}

} // namespace wendlark::test
