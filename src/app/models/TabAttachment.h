#pragma once

#include "models/TerminalCellSize.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace wendlark {

class DaemonClient;
class DaemonError;
class DaemonLauncher;
struct DaemonSessionInfo;

// Where a tab's shell lives: the daemon's socket, and the launcher asked to start the daemon
// when connecting fails. Empty: no daemon (the tab shows dead). Tests give their own.
struct DaemonEndpoint {
    QString socketPath;
    DaemonLauncher *launcher = nullptr;

    // The user's own daemon and the application's launcher; an empty socket path when the
    // user's socket folder cannot be used.
    static DaemonEndpoint standard();
};

// A tab's hold on its shell in the daemon: the one connection it has, the one loop that tries
// again when there is none, the way back to the tab's directory in a new shell, and what the
// daemon says of the shell (its output, its directory, its foreground program). A dropped
// connection is attached again to the same shell while the daemon still has it; a new shell is
// started only for one the daemon no longer has.
class TabAttachment : public QObject {
    Q_OBJECT

public:
    enum class State {
        // Not attached yet: the first attempt is to come or under way.
        starting,
        // A shell is named on a live connection (its answer may still be on the way).
        attached,
        // No connection (it dropped, or could not be made): attempts go on, each later than the
        // last, and any time the daemon is known to be ready.
        reconnecting,
        // The shell ended, or the tab let it go: only a restart brings one back.
        ended,
    };
    Q_ENUM(State)

    struct Options {
        DaemonEndpoint endpoint;
        // The daemon session to adopt at the first start; else the tab's own id names its shell.
        std::optional<QString> adoptedSessionID;
        QString ownSessionID;
        // The grid the shell is told about, read when it attaches.
        std::function<TerminalGridSize()> size;
        // The environment a new shell starts with, read when one is made.
        std::function<QMap<QString, QString>()> environment;
        // For the log: which tab fails to start.
        std::function<QString()> name;
    };

    // The first retry waits this long; each one after waits twice as long, up to the longest.
    static constexpr int firstRetryMs = 800;
    static constexpr int longestRetryMs = 30000;
    // A new shell is typed its way back, or a waiting command, after this long: typed into a shell
    // that has not set up its line editor yet, a line would show twice.
    static constexpr int restoreDelayMs = 600;

    explicit TabAttachment(Options options, QObject *parent = nullptr);
    ~TabAttachment() override;

    State state() const { return m_state; }
    DaemonClient *client() const;
    // The daemon session named on the current connection.
    std::optional<QString> sessionID() const { return m_sessionID; }
    // The daemon session the tab was last attached to (or adopts), kept through a detach such as
    // the quit's: the shell the next start adopts and a lost connection returns to. Cleared when
    // the tab leaves that shell for another (restart of an ended shell) or closes.
    std::optional<QString> lastSessionID() const { return m_lastSessionID; }
    std::optional<QString> restoreDirectory() const { return m_restoreDirectory; }
    void setRestoreDirectory(const std::optional<QString> &directory);

    // Hands over a connected client with the session listed by the daemon (start-up adoption).
    void adoptConnectedClient(DaemonClient *client);
    // The first attempt; nothing once one was made.
    void start();
    // Back to the shell while the daemon has it; a new one for a shell that ended.
    void restart();
    // Attempts again at once when no connection is up (the daemon is known to be ready).
    void reattachNow();
    // Ends the shell and lets it go.
    void terminate();
    // Lets the shell go on without the tab (the quit's detach).
    void detach();
    // Bytes for the program; dropped while nothing is attached.
    void send(const QByteArray &bytes);
    // Tells the daemon the grid's size when it changed; true when it was sent.
    bool sendSize();
    // A command line typed as soon as a new shell is there (after its way into its directory).
    void typeOnceStarted(const QByteArray &line);

signals:
    void stateChanged();
    void sessionIDChanged();
    void lastSessionIDChanged();
    void restoreDirectoryChanged();
    void output(const QByteArray &chunk);
    // The shell's working directory as the system reports it; not while a new shell waits to be
    // taken back to the tab's.
    void directoryReported(const QString &directory);
    void foregroundReported(const QString &program, bool echo, bool canonical);
    // The daemon still has the shell and is about to show its screen again: the tab's copy goes.
    void screenReturns();
    // A line of the tab's own, for its terminal only.
    void notice(const QString &line);
    // An attempt could not reach the daemon.
    void attemptFailed();
    // The size reached the daemon.
    void sizeSent();

private:
    void setState(State state);
    void setSessionID(const std::optional<QString> &id);
    void setLastSessionID(const std::optional<QString> &id);
    void attempt();
    void attemptFailedWith(const DaemonError &error);
    void scheduleRetry();
    void installCallbacks(DaemonClient *client, const QString &sessionID);
    void connectionEnded();
    // Drops the client: its notices are disconnected first, so nothing it still receives reaches
    // the tab, and it is released on a later turn.
    void releaseClient(bool closeSocket);
    // The daemon's answer to whether the shell still ran before the tab named it: the restore
    // goes only into a new shell, and what was typed meanwhile follows it.
    void runningAnswered(bool running);
    void requestRestoreDirectory();
    void sendPendingRestore();
    void sendPendingCommand();
    void sendPendingCommandSoon();
    void logFailure(const char *what, const DaemonError &error);

    Options m_options;
    State m_state = State::starting;
    QPointer<DaemonClient> m_client;
    std::optional<QString> m_sessionID;
    std::optional<QString> m_lastSessionID;
    std::optional<QString> m_restoreDirectory;
    // Attempts since the last attach: the next retry's delay.
    int m_attempts = 0;
    QTimer m_retryTimer;
    QElapsedTimer m_attachedFor;
    bool m_failureLogged = false;
    // The size the daemon was last told, so a burst of resizes sends each size once.
    std::optional<TerminalGridSize> m_sentSize;
    // The way back to the directory, waiting for the new shell to start: it goes out after a
    // delay, or before the first bytes typed, whichever comes first.
    QByteArray m_pendingRestore;
    QByteArray m_pendingCommand;
    // While the daemon has yet to say whether the shell still ran, typed bytes wait with the
    // restore, so none lands ahead of the way back to the directory.
    bool m_awaitingAnswer = false;
    QByteArray m_heldInput;
};

} // namespace wendlark
