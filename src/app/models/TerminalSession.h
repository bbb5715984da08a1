#pragma once

#include "base/LarkStateTypes.h"
#include "models/AttentionPrompt.h"
#include "models/TerminalCellSize.h"
#include "terminal/TerminalEngine.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace wendlark {

class DaemonClient;
class DaemonError;
class DaemonLauncher;

// Where a tab's shell lives: the daemon's socket, and the launcher asked to start the daemon
// when connecting fails. Empty: no daemon (the tab shows dead). Tests give their own.
struct DaemonEndpoint {
    QString socketPath;
    DaemonLauncher *launcher = nullptr;

    // The user's own daemon and the application's launcher; an empty socket path when the
    // user's socket folder cannot be used.
    static DaemonEndpoint standard();
};

// One terminal tab: its identity, title and status, its terminal engine and its shell's life in
// the daemon, through the tab's own DaemonClient. The tab runs without any view: its shell starts
// when the tab is made, and every chunk of output reaches its engine whether or not a view shows
// it. A view attaches to engine() to draw it and take keys. The tab keeps its own status: it
// reads its screen again whenever what the status rule reads changes, and never while nothing
// does.
class TerminalSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool isCustomTitle READ isCustomTitle WRITE setIsCustomTitle NOTIFY isCustomTitleChanged)
    Q_PROPERTY(bool isAlive READ isAlive NOTIFY isAliveChanged)
    Q_PROPERTY(wendlark::SessionStatus status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool hasTyped READ hasTyped NOTIFY hasTypedChanged)
    Q_PROPERTY(bool processStarted READ processStarted NOTIFY processStartedChanged)
    Q_PROPERTY(std::optional<QString> daemonSessionID READ daemonSessionID NOTIFY daemonSessionIDChanged)
    Q_PROPERTY(std::optional<QString> lastDaemonSessionID READ lastDaemonSessionID NOTIFY
                   lastDaemonSessionIDChanged)
    Q_PROPERTY(
        std::optional<QString> currentDirectory READ currentDirectory NOTIFY currentDirectoryChanged)
    Q_PROPERTY(std::optional<QString> restoreDirectory READ restoreDirectory WRITE setRestoreDirectory
                   NOTIFY restoreDirectoryChanged)
    Q_PROPERTY(bool attnAcknowledged READ attnAcknowledged WRITE setAttnAcknowledged NOTIFY
                   attnAcknowledgedChanged)
    Q_PROPERTY(
        wendlark::SessionStatus effectiveStatus READ effectiveStatus NOTIFY effectiveStatusChanged)

public:
    struct Options {
        int index = 1;
        QFont font;
        Appearance appearance = Appearance::dark;
        // The size the shell starts at; never less than minimumStartSize.
        TerminalGridSize gridSize;
        std::optional<QString> existingDaemonSessionID;
        DaemonEndpoint endpoint;
    };

    // The smallest size a shell starts at: a tab too small to use still formats sensibly.
    static constexpr TerminalGridSize minimumStartSize{20, 5};
    // The status rule runs at most once in this time for a tab: a burst of output is read once
    // when it begins and once more per interval while it lasts, the last of it always.
    static constexpr int statusIntervalMs = 400;

    explicit TerminalSession(const Options &options, QObject *parent = nullptr);
    ~TerminalSession() override;

    QUuid id() const { return m_id; }
    // The id as the daemon and phones see it: the UUID's upper-case canonical text.
    QString idText() const;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool isCustomTitle() const { return m_isCustomTitle; }
    void setIsCustomTitle(bool custom);
    bool isAlive() const { return m_isAlive; }
    SessionStatus status() const { return m_status; }
    void setStatus(SessionStatus status);
    bool hasTyped() const { return m_hasTyped; }
    bool processStarted() const { return m_processStarted; }
    DaemonClient *daemonClient() const;
    std::optional<QString> daemonSessionID() const { return m_daemonSessionID; }
    // The daemon session this tab was last attached to (or adopts), kept through a detach such as
    // the quit's: the shell that the next start adopts into this tab. Cleared when the tab leaves
    // that shell for another (restart, recovery) or closes.
    std::optional<QString> lastDaemonSessionID() const { return m_lastDaemonSessionID; }
    Appearance currentAppearance() const { return m_currentAppearance; }
    std::optional<QString> currentDirectory() const { return m_currentDirectory; }
    // Also set by the start-up restore: a stored directory stays the tab's own until the shell
    // reports another.
    void setCurrentDirectory(const std::optional<QString> &directory);
    std::optional<QString> restoreDirectory() const { return m_restoreDirectory; }
    void setRestoreDirectory(const std::optional<QString> &directory);
    // The program in the tab's foreground, as the daemon last named it (asked whenever the status
    // or the title changes); empty while the shell waits for a command, or when not known.
    QString foregroundProgram() const { return m_foregroundProgram; }
    bool attnAcknowledged() const { return m_attnAcknowledged; }
    void setAttnAcknowledged(bool acknowledged);
    SessionStatus effectiveStatus() const;
    // What the program asks, read from the rows the status is read from; meaningful while the
    // tab waits.
    AttentionPrompt::Reading waitingPrompt() const;
    // The daemon connection ended without being asked to; the tab shows dead until recovery
    // reattaches it or the user restarts it.
    bool connectionLost() const { return m_connectionLost; }

    TerminalEngine &engine() { return *m_engine; }
    const TerminalEngine &engine() const { return *m_engine; }
    QFont font() const { return m_font; }
    // Also refits a grid that no view shows, as near to its area as the new cells allow; a view
    // that shows the tab refits it to its own size.
    void setFont(const QFont &font);
    // Chunks of output taken so far.
    qint64 outputCount() const { return m_outputCount; }

    // Hands over a connected client with its session listed by the daemon (start-up adoption).
    // The tab takes ownership and attaches through it when it starts.
    void adoptConnectedClient(DaemonClient *client);

    // Starts, adopts or restores the tab's daemon session; the tab's owner calls it once the tab
    // has its title and directory.
    void startProcessIfNeeded();
    void restart();
    void terminate();
    void disconnectFromDaemon();
    void prepareForReconnect();
    void applyAppearance(Appearance appearance);
    // Text typed into the program as if from the keyboard.
    void send(const QString &text);
    // Bytes for the program exactly as given (a phone's keys), counted as typed by the user.
    void sendInput(const QByteArray &bytes);
    // A command line typed as soon as the tab's new shell is there (after its way into its
    // directory), even when the daemon has yet to start.
    void typeOnceStarted(const QByteArray &line);
    // Empties the screen and the scrollback on our side only; the program is not told.
    void clearScreenAndScrollback();

    static QFont resolveFont(const QString &name, double size);
    // "file://host/path" -> "/path"; other text unchanged.
    static QString normalizeDirectory(const QString &text);
    // `text` as one single-quoted shell word; none when it holds control bytes, which no quoting
    // makes safe to type into a shell.
    static std::optional<QString> shellQuoted(const QString &text);
    // The line that returns a shell to `directory`, or empty when it cannot be typed safely.
    static QByteArray directoryChangeLine(const QString &directory);
    // What the tab says instead of returning its new shell to `directory`: empty when the shell
    // can go there (the folder exists and its name can be typed safely).
    static QString restoreRefusal(const QString &directory);

signals:
    void titleChanged();
    void isCustomTitleChanged();
    void isAliveChanged();
    void statusChanged();
    void hasTypedChanged();
    void processStartedChanged();
    void daemonSessionIDChanged();
    void lastDaemonSessionIDChanged();
    void currentDirectoryChanged();
    void restoreDirectoryChanged();
    void attnAcknowledgedChanged();
    void effectiveStatusChanged();
    void fontChanged();
    // The grid the shell was told about changed.
    void sizeChanged();
    // Every chunk of the tab's terminal output, adopted tabs included, once, in arrival order, on
    // the main thread, as the program wrote it: after it was counted and before the engine takes it.
    void onOutput(const QByteArray &chunk);

private:
    void setAlive(bool alive);
    void setHasTyped(bool typed);
    void setProcessStarted(bool started);
    void setDaemonSessionID(const std::optional<QString> &id);
    void setLastDaemonSessionID(const std::optional<QString> &id);
    void setClient(DaemonClient *client);
    void setStartRetryCount(int count);
    // Drops the client: its notices are disconnected from the tab first, so nothing it still
    // receives reaches the tab, and it is released on a later turn.
    void releaseClient(bool closeSocket);
    void installClientCallbacks(DaemonClient *client, const QString &sessionID);
    // The one way bytes reach the shell; typed ones mark the tab typed-in as they go.
    void sendProgramInput(const QByteArray &bytes, TerminalEngine::ProgramInput origin);
    void markUserInput();
    // TerminalSessionStatus.cpp: something the status rule reads changed (the screen, the scroll
    // position, the size, the typed flag); the rule runs on the next turn, or once the interval
    // since its last run is over.
    void watchStatusInputs();
    void statusInputChanged();
    void statusIntervalEnded();
    // The bottom rows of the displayed screen, which the status rule reads.
    QStringList statusRows() const;
    // Reads the bottom of the screen and updates the status.
    void refreshStatus();
    void receiveOutput(const QByteArray &chunk);
    void scrollReported(double position);
    // Reports of the engine, each on a later turn than the parse that raised it.
    void titleReported(const QString &title);
    void directoryReported(const QString &directory);
    // The daemon's report of the shell's working directory, read from the system.
    void daemonDirectoryReported(const QString &directory);
    // A line of the tab's own, drawn in its terminal and never sent to the shell.
    void showNotice(const QString &line);
    void connectionEnded();
    void logStartFailure(const char *what, const DaemonError &error);
    // The daemon's answer to whether a shell ran under the tab's id before the tab asked for
    // one: the restore goes only into a new shell, and what was typed meanwhile follows it.
    void runningSessionAnswered(bool running);
    void sendCurrentSize();
    void scheduleStartRetry();
    void requestRestoreDirectory();
    void askForegroundProgram();
    void sendPendingCommand();
    void sendPendingCommandSoon();
    void sendPendingRestore();
    QMap<QString, QString> shellEnvironment() const;

    const QUuid m_id;
    QString m_title;
    bool m_isCustomTitle = false;
    bool m_isAlive = true;
    SessionStatus m_status = SessionStatus::idle;
    bool m_hasTyped = false;
    QPointer<DaemonClient> m_client;
    std::optional<QString> m_daemonSessionID;
    std::optional<QString> m_lastDaemonSessionID;
    TerminalEngine *m_engine;
    QFont m_font;
    qint64 m_outputCount = 0;
    bool m_userScrolledUp = false;
    double m_pinnedScrollPosition = 1.0;
    // The size the daemon was last told, so a burst of resizes sends each size once.
    std::optional<TerminalGridSize> m_sentSize;
    bool m_processStarted = false;
    Appearance m_currentAppearance = Appearance::dark;
    int m_startRetryCount = 0;
    std::optional<QString> m_currentDirectory;
    std::optional<QString> m_restoreDirectory;
    // The shell reports its directory itself (OSC 7): its reports win over the daemon's, which
    // also follow programs that change directory on their own.
    bool m_shellReportsDirectory = false;
    bool m_attnAcknowledged = false;
    QString m_foregroundProgram;
    QByteArray m_pendingCommand;
    bool m_connectionLost = false;
    bool m_startFailureLogged = false;
    // Runs once after each reading of the status, and only then: idle, no timer runs.
    QTimer *m_statusTimer = nullptr;
    bool m_statusInputChanged = false;
    // The directory change line waiting for the shell to start: it goes out after a delay, or
    // before the first key the user types, whichever comes first.
    QByteArray m_pendingRestore;
    // The restore waits for the daemon to say whether the tab's shell still ran; bytes for the
    // program wait with it, so none lands ahead of the way back to the directory.
    bool m_awaitingRunningAnswer = false;
    QByteArray m_heldInput;
    DaemonEndpoint m_endpoint;
};

} // namespace wendlark
