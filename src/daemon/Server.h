#pragma once

#include "Connection.h"
#include "JobReaper.h"
#include "ScreenKeeper.h"
#include "SessionTable.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/types.h>

namespace wendlark {

// The daemon: the listening socket and the one epoll loop that serves every connection and every
// session. Nothing blocks the loop: sockets and pty masters are non-blocking, and what cannot be
// written at once waits in a queue until its descriptor is writable.
//
// Split by concern: Server.cpp (socket, loop, signals, timers), ServerAccept.cpp (new clients,
// and refusing them when descriptors run out), ServerRequests.cpp (what clients ask for),
// ServerOutput.cpp (pty output, session ends, read interest), ServerForeground.cpp (what runs in
// each terminal's foreground, told to its clients), ServerConnections.cpp (writing, flow control
// and the bounds every connection is held to).
class Server {
public:
    // Raw bytes per "session_output" line.
    static constexpr qsizetype kOutputChunkSize = 16 * 1024;

    // `shellDescriptorLimit`: the soft descriptor limit shells start with, when not the daemon's.
    Server(QByteArray socketPath, std::optional<rlim_t> shellDescriptorLimit = std::nullopt);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Takes the socket path and readies the loop; false (logged) when another daemon answers
    // there or the socket cannot be made.
    bool start();
    // Serves until SIGTERM or SIGINT, then lets go of the socket path and every pty.
    void run();

private:
    // After the shell exited, output of processes that still hold its terminal is awaited this
    // long after the last byte.
    static constexpr qint64 kDrainGraceMs = 200;
    // Out of descriptors, clients waiting to connect are turned away at most this often, and
    // failures to come are not logged again until there were none for the quiet time.
    static constexpr qint64 kRefuseIntervalMs = 100;
    static constexpr qint64 kExhaustionQuietMs = 10000;

    enum class Source : std::uint64_t { Listener = 1, Signals, Connection, Session };

    // Server.cpp
    bool bindSocket();
    void removeSocketIfOurs();
    void dispatch(std::uint64_t tag, std::uint32_t events);
    void handleConnectionEvent(Connection &connection, std::uint32_t events);
    void handleSignals();
    void reapChildren();
    void runTimers();
    int nextTimeout() const;
    void shutdown();

    // ServerAccept.cpp
    void acceptConnections();
    void refuseWaitingClients();
    void pauseListener();
    void watchListener(bool watch);
    void resumeListenerIfDue();
    int heldDescriptors() const;
    // Logs the first failure of a burst for want of descriptors.
    void noteExhaustion();

    // ServerRequests.cpp
    void handleLine(Connection &connection, QByteArrayView line);
    void createSession(Connection &connection, const QString &id, const QMap<QString, QString> &env);
    void closeSession(Connection &closer, const QString &id);
    void listSessions(Connection &connection);
    void sendInput(const QString &id, const QByteArray &bytes);
    // Queues what draws the session as it stands, in output lines, to a client that attaches.
    void sendReplay(Connection &connection, const QString &id);
    // Tells the connections that named the session, but the one that ended it, that it ended.
    void tellOthersClosed(const Connection &closer, const Session &session,
                          std::optional<qint64> exitCode);
    // A closed or replaced incarnation: no output and no end is ever reported for it, and every
    // process of its terminal is ended.
    void retire(std::unique_ptr<Session> session);

    // ServerOutput.cpp
    void handleSessionEvent(Session &session, std::uint32_t events);
    void pumpOutput(Session &session);
    bool hasTargets(const Session &session) const;
    // Asks the system where the shells that printed this turn are, once the output went out.
    void sampleDirectories();
    // Queues the line on every connection that receives the session; true when one of them is
    // now too far behind to take more.
    bool deliver(const Session &session, const QByteArray &line);
    bool targetThrottling(const Session &session) const;
    void finishIfDone(Session &session);
    void finishSession(Session &session);
    void watchSession(Session &session);
    void unwatchSession(Session &session);
    void updateReadInterest();

    // ServerForeground.cpp
    void lookAtDueForegrounds();
    // Reads the session's foreground now and tells its clients when it changed; true then.
    bool lookAtForeground(Session &session);
    // To a client that attaches: the foreground as it stands.
    void sendForeground(Connection &connection, const QString &id);
    // When the next look of any session is due; LLONG_MAX for none.
    qint64 nextForegroundLook() const;

    // ServerConnections.cpp
    // Queues a line, ahead of queued output or behind it, and closes a connection it leaves too
    // far behind.
    void queue(Connection &connection, const QByteArray &line, bool ahead = false);
    void judgeBacklog(Connection &connection);
    void judgeStalledConnections();
    void flushConnections();
    void flushConnection(Connection &connection);
    void watchConnection(Connection &connection);
    // Brings the totals up to date with what the connection holds, then enforces them.
    void countHoldings(Connection &connection);
    void enforceTotals();
    void dropConnection(Connection &connection, const char *reason);
    void removeDroppedConnections();

    static std::uint64_t tag(Source source, std::uint64_t serial);

    QByteArray m_socketPath;
    std::optional<rlim_t> m_shellDescriptorLimit;
    // Before the sessions, so it outlives every screen it may still be feeding.
    ScreenKeeper m_screens;
    SessionTable m_sessions;
    std::set<std::uint64_t> m_directoryDue; // sessions that printed this turn, by serial
    JobReaper m_reaper;
    std::map<std::uint64_t, std::unique_ptr<Connection>> m_connections;
    std::unique_ptr<char[]> m_scratch;
    qint64 m_now = 0; // monotonic milliseconds at the start of the loop turn
    std::uint64_t m_nextSerial = 1;
    qsizetype m_totalPartial = 0; // Connection::partialBytes() over all connections
    qsizetype m_totalIds = 0; // Connection::usedCount() over all connections
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    int m_listenFd = -1;
    int m_epollFd = -1;
    int m_signalFd = -1;
    int m_spareFd = -1; // given up to accept and close a client when descriptors run out
    // While out of descriptors the listener is not watched: until one is given back, or until
    // the next round of refusals.
    bool m_listenerWatched = false;
    bool m_listenerReady = false;
    int m_heldAtPause = 0;
    qint64 m_refuseAgainAt = 0;
    qint64 m_lastExhaustion = LLONG_MIN / 2;
    bool m_readInterestStale = false;
    bool m_stopping = false;
};

} // namespace wendlark
