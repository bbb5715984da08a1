/*
 * Serves HTTP on a loopback port for tests. Each connection's bytes are buffered per socket until
 * the header block ends, then parsed into a Request, which is recorded and announced with
 * requestArrived and answered from m_answers by path. Only the request line and headers are read.
 * waitForMarker sends a request to a fresh path and blocks until that path has been recorded.
 */
#include "LocalService.h"

#include "net/HttpResponse.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace wendlark::test {

// Header names match case-insensitively; the first match wins, and a missing header gives an empty
// array.
QByteArray LocalService::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

LocalService::LocalService(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LocalService::onNewConnection);
}

LocalService::~LocalService() = default;

bool LocalService::listen()
{
    // Port 0 lets the system pick a free port, which base() reads back.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl LocalService::base() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()));
}

QList<LocalService::Request> LocalService::requestsFor(const QString &path) const
{
    QList<Request> found;
    for (const Request &request : m_requests) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}

bool LocalService::waitForMarker(const std::function<void(const QUrl &)> &send)
{
    // The counter makes each marker path unique, so an older marker cannot satisfy the wait;
    // qWaitFor returns false if the marker is not seen within 10 seconds.
    const QString path = QStringLiteral("/marker-%1").arg(++m_markers);
    QUrl url = base();
    url.setPath(path);
    send(url);
    return QTest::qWaitFor([&] { return !requestsFor(path).isEmpty(); }, 10000);
}

void LocalService::onNewConnection()
{
    // Drains every pending connection, not just one per signal.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Drops the socket's buffer when the socket is destroyed; the pointer is used only as a
        // key.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.remove(socket); });
    }
}

void LocalService::onReadyRead(QTcpSocket *socket)
{
    // A request can arrive in pieces, so bytes collect here until a blank line ends the headers.
    QByteArray &buffer = m_pending[socket];
    buffer.append(socket->readAll());
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // Clearing discards anything after the blank line, a request body included.
    buffer.clear();
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    const QUrl url(QString::fromLatin1(request.target));
    request.path = url.path();
    request.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Trimming strips the '\r' left by splitting on '\n'; lines without a colon, or starting
        // with one, are dropped.
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    m_requests.append(request);
    emit requestArrived();

    // Paths with no answer set get a 404.
    const Answer answer = m_answers.value(request.path, Answer{404, "not here", true, false});
    // A stalled answer leaves the socket open with nothing written.
    if (answer.stall)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' '
                    + HttpResponse::standardReason(answer.status)
                    + "\r\nContent-Type: application/json\r\n" + "Connection: close\r\n";
    // Without Content-Length the client can find the end of the body only when the connection
    // closes, which disconnectFromHost below does.
    if (answer.declareLength)
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    socket->write(head + "\r\n" + answer.body);
    socket->disconnectFromHost();
}

} // namespace wendlark::test
