#pragma once

#include "relayserver/RelayServer.h"

#include <QMetaObject>
#include <QThread>

#include <utility>

namespace wendlark::test {

// A relay on a thread of its own, so that its peers in the caller's thread meet it as they would
// a relay in another process: a relay that stops turning its event loop holds up itself alone, and
// what a peer measures is the relay's delay, not its own. Header only, so a build of the relay
// with the sanitizers runs its own.
class RelayOnThread {
public:
    explicit RelayOnThread(RelayServer::Options options)
    {
        m_thread.start();
        m_home.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_home,
            [this, &options] {
            m_relay = new RelayServer(std::move(options));
            m_port = quint16(m_relay->start().value_or(0));
            m_hostToken = m_relay->hostToken();
            },
            Qt::BlockingQueuedConnection);
    }
    ~RelayOnThread()
    {
        QMetaObject::invokeMethod(
            &m_home, [this] { delete m_relay; }, Qt::BlockingQueuedConnection);
        // What the relay left to be deleted later goes as the thread ends.
        m_thread.quit();
        m_thread.wait();
    }
    RelayOnThread(const RelayOnThread &) = delete;
    RelayOnThread &operator=(const RelayOnThread &) = delete;

    // 0 when the relay did not start.
    quint16 port() const { return m_port; }
    const QString &hostToken() const { return m_hostToken; }

private:
    QThread m_thread;
    QObject m_home;
    RelayServer *m_relay = nullptr;
    quint16 m_port = 0;
    QString m_hostToken;
};

} // namespace wendlark::test
