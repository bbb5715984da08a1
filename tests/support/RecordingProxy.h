#pragma once

#include "protocol/ClientMessage.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <memory>

namespace wendlark::test {

class ProxyWorker;

// Sits between the app and the real daemon on a socket path of its own, passing bytes both ways
// untouched and recording every request the app sends, so a test can check the exact sequence.
// It runs on a thread of its own, so the app's blocking start-up listing can pass through it.
class RecordingProxy : public QObject {
    Q_OBJECT

public:
    explicit RecordingProxy(QObject *parent = nullptr);
    ~RecordingProxy() override;

    bool listen(const QString &path, const QString &upstreamPath);

    // Requests as the app sent them, in order, over all connections; `connection` numbers them
    // from 1 in the order they were accepted.
    struct Record {
        int connection;
        ClientMessage message;
    };
    QList<Record> records() const;
    QList<ClientMessage> messages() const;
    // "type" of each request, in order.
    QStringList types() const;
    void clear();
    int connectionCount() const;
    // Ends every connection open now, as if it were lost; the daemon goes on running.
    void cutConnections();

private:
    friend class ProxyWorker;
    void record(int connection, const ClientMessage &message);
    int nextConnection();

    mutable QMutex m_mutex;
    QList<Record> m_records;
    int m_connections = 0;
    QThread m_thread;
    ProxyWorker *m_worker = nullptr;
};

} // namespace wendlark::test
