#pragma once

#include "protocol/DaemonSessionInfo.h"
#include "protocol/LineBuffer.h"
#include "protocol/Protocol.h"
#include "services/DaemonError.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QSocketNotifier;

namespace wendlark {

struct ClientMessage;
struct ServerMessage;

// One connection to wendlarkd. Used on the main thread; only its read loop runs on a thread of
// its own. Owners connect a client once and make a new client for each new connection.
class DaemonClient : public QObject {
    Q_OBJECT

public:
    enum class State { disconnected, connecting, connected };

    struct SessionListResult {
        QList<DaemonSessionInfo> sessions;
        std::optional<DaemonError> error;
    };

    // Longest incoming line; a longer one ends the connection.
    static constexpr qsizetype maxLineLength = protocol::maxLineLength;
    // Most bytes read from the daemon that the main thread has not taken yet. Past it the read
    // loop stops reading (but for a small share now and then, so that the daemon sees a slow
    // window, not a stuck one): the daemon then holds the shell back instead of the app's memory
    // growing.
    static constexpr qsizetype maxUntakenBytes = qsizetype(4) * 1024 * 1024;
    // Most bytes of outgoing lines that may wait for a daemon that does not read: one line as long
    // as the daemon takes (its own line cap) fits whole. Past it the connection counts as lost.
    static constexpr qsizetype maxQueuedBytes = protocol::maxLineLength;
    // The start-up listing waits this long for each read of the daemon's list.
    static constexpr int listingReadTimeoutMs = 2000;

    explicit DaemonClient(QObject *parent = nullptr);
    // Stops the read loop (waiting for its thread) and closes the socket; calls no callback.
    ~DaemonClient() override;

    // Does nothing unless the state is disconnected. Synchronous: never enters `connecting`.
    [[nodiscard]] std::optional<DaemonError> connect(const QString &path, bool startReading = true);
    // The read loop, if one runs, still reports its end once through onDisconnected. Lines still
    // waiting to be sent are dropped.
    void disconnect();

    // Each send either goes out at once or waits, in order, until the socket takes it; a waiting
    // line is not an error and the call never blocks. A line that would take the waiting bytes
    // past maxQueuedBytes is not sent: the connection counts as lost (writeFailed with ENOBUFS,
    // then the end is reported as if the daemon had gone).
    [[nodiscard]] std::optional<DaemonError> sendCreateSession(const QString &id,
                                                               const QMap<QString, QString> &env);
    [[nodiscard]] std::optional<DaemonError> sendResize(const QString &sessionId, qint64 cols,
                                                        qint64 rows);
    [[nodiscard]] std::optional<DaemonError> sendInput(const QString &sessionId, const QByteArray &data);
    [[nodiscard]] std::optional<DaemonError> sendClose(const QString &sessionId);
    // Asks for the daemon's sessions without waiting: the list comes through onSessionList,
    // answered before anything sent after this request is handled.
    [[nodiscard]] std::optional<DaemonError> sendListSessions();

    // Blocks until the daemon's list arrives (at most listingReadTimeoutMs per read): for the
    // start-up listing alone, the one wait on the main thread. Only on a client connected with
    // startReading false; bytes behind the list are kept for the read loop.
    SessionListResult requestSessionList();
    // Starts the read loop on a client connected without reading.
    void startReadLoopIfNeeded();

    State state() const { return m_state; }


signals:
    // Called on the main thread in line order, in a later turn than any call made on the client,
    // as each line is decoded; a receiver may destroy or disconnect the client. onDisconnected
    // comes after the callbacks of every line received before the end.
    void onOutput(const QString &id, const QByteArray &bytes);
    void onSessionClosed(const QString &id, std::optional<qint64> exitCode);
    // The session's working directory as the system reports it, each time it changes.
    void onDirectory(const QString &id, const QString &directory);
    // The session's foreground: its program (empty while the shell itself is in the foreground),
    // the pid of that program (or of the shell), whether the terminal echoes what is typed and
    // whether it hands over whole lines (see DaemonSessionInfo; true when an older daemon does
    // not say). Sent when a client attaches and whenever any of them changes.
    void foregroundChanged(const QString &sessionId, qint64 pid, const QString &program, bool echo,
                           bool canonical);
    // The answer to sendListSessions.
    void onSessionList(const QList<wendlark::DaemonSessionInfo> &sessions);
    void onDisconnected();

private:
    // Shared with the read loop's thread, which may finish after a new connection started.
    struct ReadLoopControl {
        std::atomic<bool> stopReading{false};
        std::atomic<bool> finished{false};
        // What the loop read and the main thread has not taken yet. One drain waits in the event
        // queue at a time, however fast the daemon writes, so another tab's echo never queues
        // behind a flood's chunks.
        std::mutex inboxMutex;
        std::condition_variable inboxShrank;
        std::deque<QByteArray> inbox;
        qsizetype inboxBytes = 0;
        bool drainPosted = false;

        // The oldest chunk not taken yet, waking the loop when that brings the inbox back under
        // its bound; nothing once all is taken, and then no drain counts as posted.
        std::optional<QByteArray> take();
    };

    [[nodiscard]] std::optional<DaemonError> write(const ClientMessage &message);
    // Sends what waits until the socket would block; the errno of a real error, else 0.
    int drainSendQueue();
    // Blocks until nothing waits, for the listing; false when that took too long or failed.
    bool flushSendQueue(int timeoutMs);
    // Like the daemon going away: closed, then the end reported once.
    void loseConnection();
    void startReadLoop();
    // Takes one turn's share of what the loop read; a flood gives way to the rest of the event
    // queue between shares.
    void drainInbox(quint64 connection, const std::shared_ptr<ReadLoopControl> &control);
    void processRead(quint64 connection, const QByteArray &data);
    void dispatch(const ServerMessage &message);
    void endOfStream(quint64 connection);
    void closeSocket();

    State m_state = State::disconnected;
    int m_socketFd = -1;
    std::thread m_readThread;
    std::shared_ptr<ReadLoopControl> m_readControl = std::make_shared<ReadLoopControl>();
    LineBuffer m_readBuffer{maxLineLength};
    // Whole lines not yet taken by the socket; the first may be partly sent already.
    std::deque<QByteArray> m_sendQueue;
    qsizetype m_sentOfFirst = 0;
    qsizetype m_queuedBytes = 0;
    QSocketNotifier *m_writeNotifier = nullptr;
    // Counts connections, so that chunks and notices of an earlier one are never applied to a
    // later one.
    quint64 m_connection = 0;
    // The connection whose end has been reported; one end may be noticed by the read loop and
    // by a failed send alike.
    quint64 m_endReported = 0;
    bool m_overflowed = false;
};

} // namespace wendlark
