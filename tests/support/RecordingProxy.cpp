/*
 * ProxyWorker lives on the proxy's own thread, owns the listening server and each pair of app and
 * daemon sockets, and calls back into record and nextConnection, which take the mutex. The test
 * thread reads through the locked accessors. listen, cutConnections and the destructor run worker
 * code on that thread through blocking queued calls, so each returns only after the worker has
 * acted.
 */
#include "RecordingProxy.h"

#include "protocol/LineBuffer.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <memory>

namespace wendlark::test {

class ProxyWorker : public QObject {
public:
    ProxyWorker(RecordingProxy *owner, QString path, QString upstream)
        : m_owner(owner)
        , m_path(std::move(path))
        , m_upstream(std::move(upstream))
    {
    }

    bool listen()
    {
        m_server = new QLocalServer(this);
        // Removes a socket file left at the path, which would otherwise make listen fail.
        QLocalServer::removeServer(m_path);
        QObject::connect(m_server, &QLocalServer::newConnection, this, [this] { accept(); });
        return m_server->listen(m_path);
    }

    // Accepted app sockets are the server's direct children, while each daemon socket is a child
    // of its app socket, so this aborts app ends only.
    void cut()
    {
        // The app's end of each connection goes as a network fault takes it; the daemon's end
        // follows, and the daemon keeps its sessions.
        for (QLocalSocket *app : m_server->findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly))
            app->abort();
    }

private:
    void accept()
    {
        while (QLocalSocket *app = m_server->nextPendingConnection()) {
            // Numbered before the upstream connects, so a connection whose daemon cannot be
            // reached still uses a number; the first accepted connection is 1.
            const int number = m_owner->nextConnection();
            // Parented to the app socket, so deleting the app socket also deletes its daemon
            // socket.
            auto *daemon = new QLocalSocket(app);
            // Shared by the lambda so a partial line survives from one read to the next.
            auto lines = std::make_shared<LineBuffer>();
            daemon->connectToServer(m_upstream);
            // Blocks only the worker thread, for up to 2 s; on failure the app end is closed
            // before any forwarding is connected.
            if (!daemon->waitForConnected(2000)) {
                app->disconnectFromServer();
                app->deleteLater();
                continue;
            }
            // Bytes go on to the daemon unchanged whether or not they decode; only lines that
            // decode as a ClientMessage are recorded.
            QObject::connect(app, &QLocalSocket::readyRead, daemon, [this, app, daemon, lines, number] {
                const QByteArray bytes = app->readAll();
                lines->append(bytes);
                while (auto line = lines->takeLine()) {
                    if (auto message = ClientMessage::decode(*line))
                        m_owner->record(number, *message);
                }
                daemon->write(bytes);
            });
            QObject::connect(daemon, &QLocalSocket::readyRead, app,
                             [app, daemon] { app->write(daemon->readAll()); });
            QObject::connect(app, &QLocalSocket::disconnected, app, [app, daemon] {
                daemon->disconnectFromServer();
                app->deleteLater();
            });
            QObject::connect(daemon, &QLocalSocket::disconnected, app,
                             [app] { app->disconnectFromServer(); });
        }
    }

    RecordingProxy *m_owner;
    QString m_path;
    QString m_upstream;
    QLocalServer *m_server = nullptr;
};

RecordingProxy::RecordingProxy(QObject *parent) : QObject(parent)
{
    m_thread.start();
}

RecordingProxy::~RecordingProxy()
{
    // The worker and its sockets belong to the proxy thread, so it is deleted there, and the
    // blocking call makes the deletion finish before the thread is told to quit.
    if (m_worker)
        QMetaObject::invokeMethod(
            m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool RecordingProxy::listen(const QString &path, const QString &upstreamPath)
{
    // Created without a parent, which moveToThread requires.
    m_worker = new ProxyWorker(this, path, upstreamPath);
    m_worker->moveToThread(&m_thread);
    bool ok = false;
    QMetaObject::invokeMethod(
        m_worker, [this, &ok] { ok = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    return ok;
}

void RecordingProxy::cutConnections()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->cut(); }, Qt::BlockingQueuedConnection);
}

void RecordingProxy::record(int connection, const ClientMessage &message)
{
    QMutexLocker lock(&m_mutex);
    m_records.append({connection, message});
}

int RecordingProxy::nextConnection()
{
    QMutexLocker lock(&m_mutex);
    // Pre-increment, so numbers start at 1 and connectionCount equals the last number given.
    return ++m_connections;
}

QList<RecordingProxy::Record> RecordingProxy::records() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy made under the lock, so callers iterate without holding it.
    return m_records;
}

void RecordingProxy::clear()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
}

int RecordingProxy::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

QList<ClientMessage> RecordingProxy::messages() const
{
    QList<ClientMessage> list;
    // Each call reads one snapshot through records(), so the lists are consistent with each other
    // within one call.
    for (const Record &r : records())
        list.append(r.message);
    return list;
}

QStringList RecordingProxy::types() const
{
    QStringList list;
    for (const Record &r : records())
        list.append(r.message.type);
    return list;
}

} // namespace wendlark::test
