#include "net/WebSocketConnection.h"

#include <QLoggingCategory>
#include <QWebSocket>

#include <algorithm>

namespace wendlark {

Q_LOGGING_CATEGORY(lcWebSocket, "com.wendlark.WebSocketConnection", QtInfoMsg)

WebSocketConnection::WebSocketConnection(QWebSocket *socket, HttpRequest request,
                                         const HttpServerLimits &limits, QObject *parent)
    : QObject(parent), m_socket(socket), m_request(std::move(request)), m_limits(limits)
{
    socket->setParent(this);
    socket->setOutgoingFrameSize(limits.outgoingFrameBytes);
    socket->setMaxAllowedIncomingFrameSize(limits.maxIncomingFrameBytes);
    socket->setMaxAllowedIncomingMessageSize(limits.maxIncomingMessageBytes);

    connect(socket, &QWebSocket::textMessageReceived, this,
            &WebSocketConnection::textMessageReceived);
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            &WebSocketConnection::binaryMessageReceived);
    connect(socket, &QWebSocket::bytesWritten, this, &WebSocketConnection::pump);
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
    return !m_ended && m_socket && m_socket->state() == QAbstractSocket::ConnectedState
        && !m_closeTimer.isActive();
}

bool WebSocketConnection::sendText(const QString &text, const QString &replaceKey)
{
    return sendText(text.toUtf8(), replaceKey);
}

bool WebSocketConnection::sendText(const QByteArray &utf8, const QString &replaceKey)
{
    if (!isOpen())
        return false;
    if (!replaceKey.isEmpty()) {
        const auto stale = std::find_if(m_queue.begin(), m_queue.end(), [&](const Outgoing &o) {
            return o.replaceKey == replaceKey;
        });
        if (stale != m_queue.end()) {
            m_queuedBytes -= stale->utf8.size();
            m_queue.erase(stale);
        }
    }
    // The newest goes last, so it never overtakes what was queued before it.
    m_queue.push_back({utf8, replaceKey});
    m_queuedBytes += utf8.size();
    if (m_queuedBytes > m_limits.outboundHardCapBytes) {
        qCInfo(lcWebSocket) << "Dropping a connection whose unsent output passed its bound";
        m_queue.clear();
        m_queuedBytes = 0;
        m_socket->abort();
        return false;
    }
    pump();
    return true;
}

void WebSocketConnection::pump()
{
    while (!m_queue.empty() && m_socket
           && m_socket->bytesToWrite() < m_limits.outboundLowWaterBytes) {
        Outgoing next = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= next.utf8.size();
        m_socket->sendTextMessage(QString::fromUtf8(next.utf8));
    }
}

void WebSocketConnection::close()
{
    if (!m_socket || m_ended || m_closeTimer.isActive())
        return;
    m_queue.clear();
    m_queuedBytes = 0;
    m_closeTimer.start();
    m_socket->close(QWebSocketProtocol::CloseCodeNormal);
}

void WebSocketConnection::abort()
{
    if (m_socket && !m_ended)
        m_socket->abort();
}

void WebSocketConnection::onSocketDisconnected()
{
    if (m_ended)
        return;
    m_ended = true;
    m_pingTimer.stop();
    m_closeTimer.stop();
    m_queue.clear();
    m_queuedBytes = 0;
    if (m_socket && !m_errorReported) {
        const auto code = m_socket->closeCode();
        if (code != QWebSocketProtocol::CloseCodeNormal && code != QWebSocketProtocol::CloseCodeGoingAway) {
            m_errorReported = true;
            emit readError(m_socket->closeReason().isEmpty()
                               ? QStringLiteral("closed with code %1").arg(int(code))
                               : m_socket->closeReason());
        }
    }
    emit disconnected();
    deleteLater();
}

} // namespace wendlark
