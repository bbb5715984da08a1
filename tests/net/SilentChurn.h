#pragma once

#include <QHostAddress>

#include <atomic>
#include <thread>

namespace netpeers {

// Connections from one address that connect, say nothing, and connect again as soon as the
// server cuts them: the churn that once kept a server's accept loop from ever returning. They run
// on a thread of their own with plain sockets, so they go on whatever the server's thread does.
class SilentChurn {
public:
    // `from` is an IPv4 loopback address other than the one the peers under test use (127.0.0.2,
    // 127.0.0.3, ...: loopback answers to all of 127/8), so the server sees a client of its own.
    SilentChurn(quint16 port, int count, const QHostAddress &from);
    ~SilentChurn();
    SilentChurn(const SilentChurn &) = delete;
    SilentChurn &operator=(const SilentChurn &) = delete;

    // Connections the server has cut so far.
    qint64 cuts() const { return m_cuts.load(); }
    void stop();

private:
    void run(quint16 port, int count, quint32 from);

    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_cuts{0};
    std::thread m_thread;
};

} // namespace netpeers
