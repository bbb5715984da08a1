#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

class QTcpServer;
class QTcpSocket;

namespace wendlark::test {

// A small HTTP/1.1 service on 127.0.0.1 that answers each path as the test says, stalls where
// told to, and records every request it receives. One request per connection.
class LocalService : public QObject {
    Q_OBJECT

public:
    struct Answer {
        int status = 200;
        QByteArray body;
        // false: no Content-Length; the body ends when the connection closes.
        bool declareLength = true;
        // true: the request is read and never answered.
        bool stall = false;
    };
    struct Request {
        QByteArray method;
        QByteArray target;
        QString path;
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray header(const QByteArray &name) const;
    };

    explicit LocalService(QObject *parent = nullptr);
    ~LocalService() override;

    bool listen();
    // "http://127.0.0.1:<port>".
    QUrl base() const;
    void answer(const QString &path, const Answer &answer) { m_answers.insert(path, answer); }

    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsFor(const QString &path) const;
    // Asks `path` of this service through `send` and waits until it has arrived: whatever the
    // product sent before it has arrived by then too.
    bool waitForMarker(const std::function<void(const QUrl &)> &send);

signals:
    void requestArrived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer *m_server;
    QHash<QString, Answer> m_answers;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
    int m_markers = 0;
};

} // namespace wendlark::test
