#pragma once

#include "Connection.h"
#include "SessionTable.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <sys/types.h>
#include <unordered_map>

namespace wendlark {

// The daemon: the listening socket and the one epoll loop that serves every connection and every
// session. Nothing blocks the loop: sockets and pty masters are non-blocking, and what cannot be
// written at once waits in a queue until its descriptor is writable.
//
// Split by concern: Server.cpp (socket, loop, signals, timers), ServerRequests.cpp (what clients
// ask for), ServerOutput.cpp (pty output, session ends, writing and flow control).
class Server {
public:
    explicit Server(QByteArray socketPath);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Takes the socket path and readies the loop; false (logged) when another daemon answers
    // there or the socket cannot be made.
    bool start();
    // Serves until SIGTERM or SIGINT, then lets go of the socket path and every pty.
    void run();

private:
    // After the shell is reaped, output of processes that still hold its terminal is awaited
    // this long after the last byte.
    static constexpr qint64 kDrainGraceMs = 200;
    // A closed session's processes get this long to go after SIGHUP before SIGKILL.
    static constexpr qint64 kKillGraceMs = 2000;

    enum class Source : std::uint64_t { Listener = 1, Signals, Connection, Session };

    // Server.cpp
    bool bindSocket();
    void removeSocketIfOurs();
    void dispatch(std::uint64_t tag, std::uint32_t events);
    void acceptConnections();
    void handleConnectionEvent(Connection &connection, std::uint32_t events);
    void handleSignals();
    void reapChildren();
    void runTimers();
    int nextTimeout() const;
    void shutdown();

    // ServerRequests.cpp
    void handleLine(Connection &connection, QByteArrayView line);
    void createSession(Connection &connection, const QString &id,
                       const QMap<QString, QString> &env);
    void closeSession(const QString &id);
    void listSessions(Connection &connection);
    void sendInput(const QString &id, const QByteArray &bytes);
    // A closed or replaced incarnation: no output and no end is ever reported for it.
    void retire(std::unique_ptr<Session> session);

    // ServerOutput.cpp
    void handleSessionEvent(Session &session, std::uint32_t events);
    void pumpOutput(Session &session);
    bool hasTargets(const Session &session) const;
    // Queues the line on every connection that receives the session; true when one of them is
    // now too far behind to take more.
    bool deliver(const Session &session, const QByteArray &line);
    bool targetThrottling(const Session &session) const;
    void finishIfDone(Session &session);
    void finishSession(Session &session);
    void watchSession(Session &session);
    void unwatchSession(Session &session);
    void updateReadInterest();
    void flushConnections();
    void flushConnection(Connection &connection);
    void watchConnection(Connection &connection);
    void dropConnection(Connection &connection, const char *reason);
    void removeDroppedConnections();

    static std::uint64_t tag(Source source, std::uint64_t serial);

    QByteArray m_socketPath;
    SessionTable m_sessions;
    std::map<std::uint64_t, std::unique_ptr<Connection>> m_connections;
    // Closed incarnations still to be reaped, with when they get SIGKILL.
    std::unordered_map<pid_t, qint64> m_hungUp;
    std::unique_ptr<char[]> m_scratch;
    qint64 m_now = 0; // monotonic milliseconds at the start of the loop turn
    std::uint64_t m_nextSerial = 1;
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    int m_listenFd = -1;
    int m_epollFd = -1;
    int m_signalFd = -1;
    int m_spareFd = -1; // given up to accept and close a client when descriptors run out
    bool m_readInterestStale = false;
    bool m_stopping = false;
};

} // namespace wendlark
