#pragma once

#include "net/HttpRequest.h"
#include "net/HttpServerLimits.h"
#include "net/OutboundQueue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWebSocket;

namespace wendlark {

// One upgraded connection as a route's user sees it: whole messages in, text messages out through
// a bounded queue, and one disconnected() at the end, after which the object deletes itself.
class WebSocketConnection : public QObject {
    Q_OBJECT

public:
    // Takes ownership of the socket.
    WebSocketConnection(QWebSocket *socket, HttpRequest request, const HttpServerLimits &limits,
                        QObject *parent = nullptr);
    ~WebSocketConnection() override;

    // The upgrade request: path, query and headers as the route saw them.
    const HttpRequest &request() const { return m_request; }
    bool isOpen() const;

    // Queues one text message. A message with a replace key takes the place of a waiting message
    // with the same key, which is then never sent. Messages of one lane leave in order, and a lane
    // with much waiting does not hold up another's; a message without a lane leaves after
    // everything queued before it and before everything after it (see OutboundQueue). Returns
    // false when the connection is closed, or when this message took the waiting output past its
    // bound and the connection was dropped.
    bool sendText(const QByteArray &utf8, const QString &replaceKey = {}, const QString &lane = {});
    bool sendText(const QString &text, const QString &replaceKey = {}, const QString &lane = {});

    // Bytes waiting in our queue, not yet handed to the socket.
    qint64 queuedBytes() const { return m_queue.bytes(); }

    // Starts the close handshake; a peer that does not answer within the close time-out is cut off.
    void close();
    // Ends the connection at once, without a close handshake; disconnected() follows.
    void abort();

signals:
    void textMessageReceived(const QString &message);
    void binaryMessageReceived(const QByteArray &message);
    // The connection failed rather than closed cleanly: a socket error, or a close we sent for a
    // message or frame the peer should not have sent (too big, not text). Comes before
    // disconnected().
    void readError(const QString &description);
    void disconnected();

private:
    void pump();
    void onSocketDisconnected();

    QPointer<QWebSocket> m_socket;
    HttpRequest m_request;
    HttpServerLimits m_limits;
    OutboundQueue m_queue;
    QTimer m_pingTimer;
    QTimer m_closeTimer;
    bool m_ended = false;
    bool m_errorReported = false;
};

} // namespace wendlark
