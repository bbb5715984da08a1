#pragma once

#include "net/HttpRequest.h"
#include "net/HttpServerLimits.h"
#include "net/OutboundQueue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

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

    // A connection its user has not yet given a part (the relay's, before it registers or
    // pairs) only holds a slot: at the server's cap it is among the first to give way to a
    // newcomer. Connections are not waiting unless their user says so.
    void setWaiting(bool waiting) { m_waiting = waiting; }
    bool isWaiting() const { return m_waiting; }

    // Starts the close handshake; a peer that does not answer within the close time-out is cut off.
    void close();
    // Drops what waits, sends this one text and starts the close handshake, all handed to the
    // system at once, so the peer reads it even when the server is closed right after.
    void closeWithLastWord(const QByteArray &utf8);
    // Ends the connection at once, without a close handshake; disconnected() follows.
    void abort();
    // The peer sent a frame a client must not (unmasked) after `messagesBefore` whole messages:
    // those are still taken and answered, nothing after them is, and the connection is then
    // closed with a protocol error (1002).
    void refuseUnmaskedFrame(quint64 messagesBefore);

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
    // Whether a message that just arrived is taken; closes once the last one to take is in.
    bool takeMessage();
    void closeForProtocolError();

    QPointer<QWebSocket> m_socket;
    HttpRequest m_request;
    HttpServerLimits m_limits;
    OutboundQueue m_queue;
    QTimer m_pingTimer;
    QTimer m_closeTimer;
    bool m_ended = false;
    bool m_waiting = false;
    bool m_errorReported = false;
    // Messages taken so far, and how many are taken in all once an unmasked frame was seen.
    quint64 m_messagesIn = 0;
    std::optional<quint64> m_messagesAllowed;
};

} // namespace wendlark
