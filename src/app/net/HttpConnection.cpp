#include "net/HttpConnection.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <memory>

#include <sys/socket.h>

namespace wendlark {

namespace {

// What a peer may still send after our last answer before we stop reading it.
constexpr qint64 kDiscardAfterAnswerBytes = 256 * 1024;

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, const HttpServerLimits &limits, Dispatch dispatch,
                               QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_limits(limits)
    , m_dispatch(std::move(dispatch))
    , m_parser(limits.maxHeaderBytes, limits.maxBodyBytes)
{
    socket->setParent(this);
    // Qt stops reading from the kernel at this size, so a peer that pipelines without end meets
    // TCP's own back-pressure; a request that fits our bounds always fits here.
    socket->setReadBufferSize(limits.maxHeaderBytes + limits.maxBodyBytes + 1024);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_timer.setSingleShot(true);
    m_timer.setInterval(limits.headerTimeout);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
    m_timer.start();
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    m_stall.setSingleShot(true);
    m_stall.setInterval(limits.outputStallTimeout);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        if (m_socket && !m_done) {
            m_done = true;
            m_socket->abort();
        }
    });
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
}

void HttpConnection::process()
{
    while (m_socket && !m_done) {
        if (outputIsOverBound()) {
            // Requests wait in the peer's own buffers until ours drain; the wait for the next
            // request starts again only then.
            m_timer.stop();
            if (!m_stall.isActive())
                m_stall.start();
            return;
        }
        const qint64 available = m_socket->bytesAvailable();
        if (available <= m_fed)
            return;
        const QByteArray data = m_socket->peek(available);
        const HttpRequestParser::State state = m_parser.feed(QByteArrayView(data).sliced(m_fed));
        if (state == HttpRequestParser::State::NeedMore) {
            m_fed = data.size();
            return;
        }
        if (state == HttpRequestParser::State::Failed) {
            refuse(m_parser.errorStatus());
            return;
        }
        HttpRequest request = m_parser.request();
        request.peerAddress = m_socket->peerAddress();
        request.peerPort = m_socket->peerPort();
        if (!answer(request))
            return;
        // Kept alive: the next request starts right behind this one.
        m_socket->skip(m_parser.consumed());
        resumeReading();
        m_parser.reset();
        m_fed = 0;
        m_timer.start();
    }
}

void HttpConnection::resumeReading()
{
    // Qt stops reading from the kernel once its buffer is full and starts again only when the
    // buffer is read empty; a request taken off the front, with part of the next one behind it,
    // would leave the connection waiting for bytes Qt never reads. Setting the size starts it.
    const qint64 size = m_socket->readBufferSize();
    m_socket->setReadBufferSize(0);
    m_socket->setReadBufferSize(size);
}

bool HttpConnection::outputIsOverBound() const
{
    return m_socket->bytesToWrite() > m_limits.outputHighWaterBytes;
}

void HttpConnection::onBytesWritten()
{
    if (m_done || !m_stall.isActive() || outputIsOverBound())
        return;
    m_stall.stop();
    m_timer.start();
    process();
}

bool HttpConnection::answer(const HttpRequest &request)
{
    m_timer.stop();
    const Decision decision = m_dispatch(request);
    if (decision.upgrade && m_socket->bytesAvailable() > m_parser.consumed()) {
        // A client may send frames only after our 101; Qt's handshake would swallow them.
        refuse(400);
        return false;
    }
    if (decision.upgrade) {
        m_done = true;
        QTcpSocket *socket = m_socket;
        disconnect(socket, nullptr, this, nullptr);
        socket->setReadBufferSize(0);
        socket->setParent(nullptr);
        m_socket.clear();
        emit upgradeReady(socket, request);
        deleteLater();
        return false;
    }
    m_socket->write(decision.response.serialize());
    // An answer to an upgrade request leaves the stream behind it unknown, so it ends there.
    if (decision.close || request.upgrade || !m_parser.keepAlive()) {
        finishWriting();
        return false;
    }
    return true;
}

void HttpConnection::refuse(int status)
{
    m_timer.stop();
    m_socket->write(HttpResponse::error(status).serialize());
    finishWriting();
}

void HttpConnection::finishWriting()
{
    m_done = true;
    m_timer.stop();
    m_stall.stop();
    QTcpSocket *socket = m_socket;
    disconnect(socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
    closeAfterWriting(socket, m_limits.headerTimeout);
}

void HttpConnection::closeAfterWriting(QTcpSocket *socket, std::chrono::milliseconds timeout)
{
    // Closing with unread bytes would make the kernel reset the connection, and the peer could
    // lose our answer with it: so we only stop sending once the answer is out, and discard what
    // the peer still sends until it closes too. Only so much, though: past that the peer is not
    // read at all and waits in its own buffers until the wait below ends it.
    socket->setReadBufferSize(0);
    const auto discarded = std::make_shared<qint64>(0);
    const auto discard = [socket, discarded] {
        if (*discarded > kDiscardAfterAnswerBytes) {
            socket->setReadBufferSize(1);
            return;
        }
        *discarded += socket->skip(socket->bytesAvailable());
    };
    connect(socket, &QTcpSocket::readyRead, socket, discard);
    discard();
    // Over TLS the answer is encrypted on a later turn of the event loop and then waits below
    // the socket's own count: it is pushed out now, and its encrypted bytes counted too.
    socket->flush();
    auto *tls = qobject_cast<QSslSocket *>(socket);
    const auto halfClose = [socket, tls] {
        if (socket->bytesToWrite() == 0 && (!tls || tls->encryptedBytesToWrite() == 0)
            && socket->state() == QAbstractSocket::ConnectedState)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, halfClose);
    if (tls)
        connect(tls, &QSslSocket::encryptedBytesWritten, socket, halfClose);
    halfClose();
    // A peer that neither reads the answer nor closes is cut off after the same wait.
    QTimer::singleShot(timeout, socket, [socket] { socket->abort(); });
}

void HttpConnection::onTimeout()
{
    if (!m_socket)
        return;
    if (m_parser.started() || m_socket->bytesAvailable() > 0) {
        refuse(408);
        return;
    }
    m_done = true;
    m_socket->abort();
}

} // namespace wendlark
