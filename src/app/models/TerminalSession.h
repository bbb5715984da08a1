#pragma once

#include "LarkStateTypes.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace wendlark {

class DaemonClient;
class DaemonError;
class DaemonLauncher;
class SessionCoordinator;
class WendlarkTerminalView;

// Where a tab's shell lives: the daemon's socket, and the launcher asked to start the daemon
// when connecting fails. Empty: no daemon (the tab shows dead). Tests give their own.
struct DaemonEndpoint {
    QString socketPath;
    DaemonLauncher *launcher = nullptr;

    // The user's own daemon and the application's launcher; an empty socket path when the
    // user's socket folder cannot be used.
    static DaemonEndpoint standard();
};

// One terminal tab: its identity, title and status, its terminal view, and the link of that view
// to one daemon session through the tab's own DaemonClient.
class TerminalSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool isCustomTitle READ isCustomTitle WRITE setIsCustomTitle NOTIFY isCustomTitleChanged)
    Q_PROPERTY(bool isAlive READ isAlive NOTIFY isAliveChanged)
    Q_PROPERTY(wendlark::SessionStatus status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool hasTyped READ hasTyped NOTIFY hasTypedChanged)
    Q_PROPERTY(bool processStarted READ processStarted NOTIFY processStartedChanged)
    Q_PROPERTY(std::optional<QString> daemonSessionID READ daemonSessionID NOTIFY daemonSessionIDChanged)
    Q_PROPERTY(std::optional<QString> lastDaemonSessionID READ lastDaemonSessionID
                   NOTIFY lastDaemonSessionIDChanged)
    Q_PROPERTY(std::optional<QString> currentDirectory READ currentDirectory NOTIFY currentDirectoryChanged)
    Q_PROPERTY(std::optional<QString> restoreDirectory READ restoreDirectory WRITE setRestoreDirectory
                   NOTIFY restoreDirectoryChanged)
    Q_PROPERTY(bool attnAcknowledged READ attnAcknowledged WRITE setAttnAcknowledged
                   NOTIFY attnAcknowledgedChanged)
    Q_PROPERTY(wendlark::SessionStatus effectiveStatus READ effectiveStatus NOTIFY effectiveStatusChanged)

public:
    struct Options {
        int index = 1;
        double fontSize = 13;
        QString fontName = QStringLiteral("SF Mono");
        Appearance appearance = Appearance::dark;
        QSizeF initialSize{426, 552};
        std::optional<QString> existingDaemonSessionID;
        DaemonEndpoint endpoint;
    };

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
    int startRetryCount() const { return m_startRetryCount; }
    std::optional<QString> currentDirectory() const { return m_currentDirectory; }
    // Also set by the start-up restore: a stored directory stays the tab's own until the shell
    // reports another.
    void setCurrentDirectory(const std::optional<QString> &directory);
    std::optional<QString> restoreDirectory() const { return m_restoreDirectory; }
    void setRestoreDirectory(const std::optional<QString> &directory);
    bool attnAcknowledged() const { return m_attnAcknowledged; }
    void setAttnAcknowledged(bool acknowledged);
    SessionStatus effectiveStatus() const;
    // The daemon connection ended without being asked to; the tab shows dead until recovery
    // reattaches it or the user restarts it.
    bool connectionLost() const { return m_connectionLost; }

    WendlarkTerminalView *terminalView() const { return m_view.get(); }

    // Hands over a connected client with its session listed by the daemon (start-up adoption).
    // The tab takes ownership; it attaches through it at its first usable layout.
    void adoptConnectedClient(DaemonClient *client);

    void startProcessIfNeeded();
    void restart();
    void terminate();
    void disconnectFromDaemon();
    void prepareForReconnect();
    void applyAppearance(Appearance appearance);
    void markUserInput();
    void send(const QString &text);
    // The attention poll: reads the bottom of the screen and updates the status.
    void refreshStatusFromBuffer();

    static QFont resolveFont(const QString &name, double size);
    // "file://host/path" -> "/path"; other text unchanged.
    static QString normalizeDirectory(const QString &text);
    // The line that returns a shell to `directory`, or empty when it cannot be typed safely.
    static QByteArray directoryChangeLine(const QString &directory);

    // Reports of the terminal, through the coordinator.
    void handleSizeReport(int columns, int rows);
    void handleTitleReport(const QString &title);
    void handleDirectoryReport(const std::optional<QString> &directory);

signals:
    void titleChanged();
    void isCustomTitleChanged();
    void isAliveChanged();
    void statusChanged();
    void hasTypedChanged();
    void processStartedChanged();
    void daemonClientChanged();
    void daemonSessionIDChanged();
    void lastDaemonSessionIDChanged();
    void currentAppearanceChanged();
    void startRetryCountChanged();
    void currentDirectoryChanged();
    void restoreDirectoryChanged();
    void attnAcknowledgedChanged();
    void effectiveStatusChanged();
    // Every chunk of the tab's terminal output, adopted tabs included, once, in arrival order, on
    // the main thread, as the program wrote it: after the view counted it and before it is drawn.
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
    void sendProgramInput(const QByteArray &bytes);
    void connectionEnded();
    void logStartFailure(const char *what, const DaemonError &error);
    void sendCurrentSize();
    void scheduleStartRetry();
    void requestRestoreDirectory();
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
    std::unique_ptr<WendlarkTerminalView> m_view;
    std::unique_ptr<SessionCoordinator> m_coordinator;
    bool m_processStarted = false;
    Appearance m_currentAppearance = Appearance::dark;
    int m_startRetryCount = 0;
    std::optional<QString> m_currentDirectory;
    std::optional<QString> m_restoreDirectory;
    bool m_attnAcknowledged = false;
    bool m_connectionLost = false;
    bool m_startFailureLogged = false;
    // The directory change line waiting for the shell to start: it goes out after a delay, or
    // before the first key the user types, whichever comes first.
    QByteArray m_pendingRestore;
    DaemonEndpoint m_endpoint;
};

} // namespace wendlark
