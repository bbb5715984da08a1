/*
 * Wraps a QWebSocket that this object owns. Incoming messages are counted and passed on as
 * signals. Outgoing texts go through an OutboundQueue, which pump drains only while the socket's
 * own write buffer is under the low-water mark; bytesWritten calls pump again. Ending takes three
 * routes: close and closeWithLastWord start a close handshake guarded by a timer that aborts a
 * silent peer, abort cuts the connection at once, and an unmasked frame leads to a protocol-error
 * close once the messages before it are taken. onSocketDisconnected runs the end once, reports an
 * unclean close, and deletes the object.
 */
#include "net/WebSocketConnection.h"

#include <QLoggingCategory>
#include <QWebSocket>

namespace wendlark {

Q_LOGGING_CATEGORY(lcWebSocket, "com.wendlark.WebSocketConnection", QtInfoMsg)

WebSocketConnection::WebSocketConnection(QWebSocket *socket, HttpRequest request,
                                         const HttpServerLimits &limits, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_request(std::move(request))
    , m_limits(limits)
{
    // Parented to this object, so the socket is deleted along with the connection.
    socket->setParent(this);
    socket->setOutgoingFrameSize(limits.outgoingFrameBytes);
    socket->setMaxAllowedIncomingFrameSize(limits.maxIncomingFrameBytes);
    socket->setMaxAllowedIncomingMessageSize(limits.maxIncomingMessageBytes);

    // takeMessage first drops messages that come after an unmasked frame. The call after emit
    // closes the connection once the last allowed message has been delivered, so handlers can
    // answer it before the close.
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &message) {
        if (!takeMessage())
            return;
        emit textMessageReceived(message);
        closeForProtocolError();
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &message) {
        if (!takeMessage())
            return;
        emit binaryMessageReceived(message);
        closeForProtocolError();
    });
    connect(socket, &QWebSocket::bytesWritten, this, &WebSocketConnection::pump);
    // A socket error is reported once; the same flag keeps onSocketDisconnected from reporting the
    // close as a second error.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        if (m_socket && !m_ended && !m_errorReported) {
            m_errorReported = true;
            emit readError(m_socket->errorString());
        }
    });
    connect(socket, &QWebSocket::disconnected, this, &WebSocketConnection::onSocketDisconnected);

    m_pingTimer.setInterval(limits.pingInterval);
    connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        if (m_socket)
            m_socket->ping();
    });
    m_pingTimer.start();

    // Started when a close is sent. If the peer has not finished the handshake by the time-out,
    // the socket is aborted, which still ends in disconnected.
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(limits.closeTimeout);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        if (m_socket)
            m_socket->abort();
    });
}

WebSocketConnection::~WebSocketConnection() = default;

bool WebSocketConnection::isOpen() const
{
    // A connection whose close has begun counts as closed; the running close timer marks that
    // state.
    return !m_ended && m_socket && m_socket->state() == QAbstractSocket::ConnectedState
        && !m_closeTimer.isActive();
}

bool WebSocketConnection::sendText(const QString &text, const QString &replaceKey, const QString &lane)
{
    return sendText(text.toUtf8(), replaceKey, lane);
}

bool WebSocketConnection::sendText(const QByteArray &utf8, const QString &replaceKey,
                                   const QString &lane)
{
    if (!isOpen())
        return false;
    m_queue.push({utf8, lane, replaceKey});
    // The bound is checked after the push, so a message that takes the queued bytes past the hard
    // cap drops the whole connection, not just that message.
    if (m_queue.bytes() > m_limits.outboundHardCapBytes) {
        qCInfo(lcWebSocket) << "Dropping a connection whose unsent output passed its bound";
        m_queue.clear();
        m_socket->abort();
        return false;
    }
    pump();
    return true;
}

void WebSocketConnection::pump()
{
    // Hands messages to the socket only while its unsent bytes are under the low-water mark. The
    // rest wait in the queue, where replacement and lane turns still apply, until bytesWritten
    // calls pump again.
    while (!m_queue.isEmpty() && m_socket && m_socket->bytesToWrite() < m_limits.outboundLowWaterBytes) {
        const auto next = m_queue.pop();
        m_socket->sendTextMessage(QString::fromUtf8(next->utf8));
    }
}

void WebSocketConnection::close()
{
    // Does nothing once a close is under way or the connection has ended; queued messages that
    // were never sent are discarded.
    if (!m_socket || m_ended || m_closeTimer.isActive())
        return;
    m_queue.clear();
    m_closeTimer.start();
    m_socket->close(QWebSocketProtocol::CloseCodeNormal);
}

void WebSocketConnection::closeWithLastWord(const QByteArray &utf8)
{
    if (!isOpen())
        return;
    m_queue.clear();
    // The last text is queued on the socket before the close frame, and both are flushed together.
    m_socket->sendTextMessage(QString::fromUtf8(utf8));
    m_closeTimer.start();
    m_socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    m_socket->flush();
}

void WebSocketConnection::abort()
{
    if (m_socket && !m_ended)
        m_socket->abort();
}

void WebSocketConnection::refuseUnmaskedFrame(quint64 messagesBefore)
{
    // Only the first unmasked frame sets the allowance. If fewer messages are in yet, the close
    // waits for takeMessage's callers to reach the limit.
    if (m_messagesAllowed)
        return;
    m_messagesAllowed = messagesBefore;
    closeForProtocolError();
}

bool WebSocketConnection::takeMessage()
{
    // For example, with messagesBefore 3 and two messages taken, the third is still taken, and the
    // fourth and later are dropped.
    if (m_messagesAllowed && m_messagesIn >= *m_messagesAllowed)
        return false;
    ++m_messagesIn;
    return true;
}

void WebSocketConnection::closeForProtocolError()
{
    // Not before the messages that came ahead of the bad frame have been taken and answered.
    if (!m_messagesAllowed || m_messagesIn < *m_messagesAllowed || !isOpen())
        return;
    if (!m_errorReported) {
        m_errorReported = true;
        emit readError(QStringLiteral("the client sent an unmasked frame"));
    }
    m_closeTimer.start();
    m_socket->close(QWebSocketProtocol::CloseCodeProtocolError,
                    QStringLiteral("client frames must be masked"));
}

void WebSocketConnection::onSocketDisconnected()
{
    // Runs once. Whatever the cause, the timers stop and the queue empties before any signal goes
    // out.
    if (m_ended)
        return;
    m_ended = true;
    m_pingTimer.stop();
    m_closeTimer.stop();
    m_queue.clear();
    if (m_socket && !m_errorReported) {
        const auto code = m_socket->closeCode();
        // Normal and going-away closes are clean. Any other code is reported, with the peer's
        // reason when it gave one.
        if (code != QWebSocketProtocol::CloseCodeNormal
            && code != QWebSocketProtocol::CloseCodeGoingAway) {
            m_errorReported = true;
            emit readError(m_socket->closeReason().isEmpty()
                               ? QStringLiteral("closed with code %1").arg(int(code))
                               : m_socket->closeReason());
        }
    }
    emit disconnected();
    // deleteLater, because this runs inside the socket's signal and listeners of disconnected may
    // still touch the object.
    deleteLater();
}

} // namespace wendlark
