#pragma once

#include "net/HttpRequestParser.h"
#include "net/HttpResponse.h"
#include "net/HttpServerLimits.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class QTcpSocket;

namespace wendlark {

// One TCP connection until it is answered or upgraded. Requests are parsed from peeked bytes, so
// an upgrade leaves the socket with its request still unread for the WebSocket handshake. While
// its unsent answers are over the output bound it reads nothing more, and a peer that leaves them
// there too long is cut off: pipelining without reading costs the peer, not our memory.
class HttpConnection : public QObject {
    Q_OBJECT

public:
    // What the server makes of a finished request: an answer, or a hand-over of the socket.
    struct Decision {
        HttpResponse response;
        bool upgrade = false;
        // Our own refusals end the connection; a route's answer may keep it alive.
        bool close = false;
    };
    using Dispatch = std::function<Decision(const HttpRequest &)>;

    HttpConnection(QTcpSocket *socket, const HttpServerLimits &limits, Dispatch dispatch,
                   QObject *parent);

    // Between accepting (or an answer on a kept-alive connection) and a whole request: the
    // state a connection that only holds a slot stays in, and gives up first for a newcomer.
    bool waitsForRequest() const { return m_timer.isActive(); }

    // Ends a connection after what is already written has gone out.
    static void closeAfterWriting(QTcpSocket *socket, std::chrono::milliseconds timeout);

signals:
    // The socket is no longer ours: its parent is unset and its signals no longer reach us.
    void upgradeReady(QTcpSocket *socket, const HttpRequest &request);

private:
    void process();
    void resumeReading();
    bool outputIsOverBound() const;
    void onBytesWritten();
    bool answer(const HttpRequest &request);
    void refuse(int status);
    void finishWriting();
    void onTimeout();

    QPointer<QTcpSocket> m_socket;
    HttpServerLimits m_limits;
    Dispatch m_dispatch;
    HttpRequestParser m_parser;
    QTimer m_timer;
    // Runs while the unsent answers are over the bound.
    QTimer m_stall;
    qsizetype m_fed = 0;
    bool m_done = false;
};

} // namespace wendlark
