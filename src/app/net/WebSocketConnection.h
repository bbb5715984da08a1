#pragma once

#include "net/HttpRequest.h"
#include "net/HttpServerLimits.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>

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
    // with the same key, which is then never sent. Returns false when the connection is closed,
    // or when this message took the waiting output past its bound and the connection was dropped.
    bool sendText(const QByteArray &utf8, const QString &replaceKey = {});
    bool sendText(const QString &text, const QString &replaceKey = {});

    // Bytes waiting in our queue, not yet handed to the socket.
    qint64 queuedBytes() const { return m_queuedBytes; }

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
    struct Outgoing {
        QByteArray utf8;
        QString replaceKey;
    };

    void pump();
    void onSocketDisconnected();

    QPointer<QWebSocket> m_socket;
    HttpRequest m_request;
    HttpServerLimits m_limits;
    std::deque<Outgoing> m_queue;
    qint64 m_queuedBytes = 0;
    QTimer m_pingTimer;
    QTimer m_closeTimer;
    bool m_ended = false;
    bool m_errorReported = false;
};

} // namespace wendlark
