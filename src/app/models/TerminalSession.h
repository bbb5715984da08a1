#pragma once

#include "base/LarkStateTypes.h"
#include "models/AttentionPrompt.h"
#include "models/QuestionWatch.h"
#include "models/TabAttachment.h"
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
#include <utility>

class QTimer;

namespace wendlark {

class DaemonClient;
struct DaemonSessionInfo;

// One terminal tab: its identity, title, directory and status, and its terminal engine; its
// shell's life in the daemon is its attachment's. The tab runs without any view: its shell starts
// when the tab is made, and every chunk of output reaches its engine whether or not a view shows
// it. A view attaches to engine() to draw it and take keys. The tab keeps its own status: it
// reads its screen again whenever what the status rule reads changes, and never while nothing
// does.
class TerminalSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool isCustomTitle READ isCustomTitle WRITE setIsCustomTitle NOTIFY isCustomTitleChanged)
    Q_PROPERTY(bool isAlive READ isAlive NOTIFY isAliveChanged)
    Q_PROPERTY(wendlark::SessionStatus status READ status NOTIFY statusChanged)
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
        // The id the tab had before (kept with its snapshot); a new one when none.
        std::optional<QUuid> id;
    };

    // The smallest size a shell starts at: a tab too small to use still formats sensibly.
    static constexpr TerminalGridSize minimumStartSize{20, 5};
    // The status rule runs at most once in this time for a tab: a burst of output is read once
    // when it begins and once more per interval while it lasts, the last of it always.
    static constexpr int statusIntervalMs = 400;
    // A restored tab's screen counts as the one it had before the restart this long after its
    // first output.
    static constexpr int restoredScreenMs = 3000;

    explicit TerminalSession(const Options &options, QObject *parent = nullptr);
    ~TerminalSession() override;

    QUuid id() const { return m_id; }
    // The id as the daemon and phones see it: the UUID's upper-case canonical text.
    QString idText() const;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool isCustomTitle() const { return m_isCustomTitle; }
    void setIsCustomTitle(bool custom);
    // Starting or attached: not ended, and not waiting for a lost connection to come back.
    bool isAlive() const;
    // Derived from the tab's inputs (its screen, its foreground program, its shell's life); never
    // set from outside.
    SessionStatus status() const { return m_status; }
    // Whether the user has typed into the tab since it was made; kept for what was typed, it no
    // longer says whether anything runs (the daemon's foreground program does).
    bool hasTyped() const { return m_hasTyped; }
    // Attached to a shell in the daemon.
    bool processStarted() const;
    TabAttachment &attachment() { return *m_attachment; }
    const TabAttachment &attachment() const { return *m_attachment; }
    DaemonClient *daemonClient() const { return m_attachment->client(); }
    std::optional<QString> daemonSessionID() const { return m_attachment->sessionID(); }
    // TabAttachment::lastSessionID: the shell the next start adopts into this tab.
    std::optional<QString> lastDaemonSessionID() const { return m_attachment->lastSessionID(); }
    Appearance currentAppearance() const { return m_currentAppearance; }
    std::optional<QString> currentDirectory() const { return m_currentDirectory; }
    // Also set by the start-up restore: a stored directory stays the tab's own until the shell
    // reports another.
    void setCurrentDirectory(const std::optional<QString> &directory);
    std::optional<QString> restoreDirectory() const { return m_attachment->restoreDirectory(); }
    void setRestoreDirectory(const std::optional<QString> &directory);
    // The program in the tab's foreground, as the daemon last told it; empty while the shell
    // itself is in the foreground, or before the daemon said.
    QString foregroundProgram() const { return m_foregroundProgram; }
    // Something other than the shell runs in the foreground: the tab is busy.
    bool isBusy() const { return !m_foregroundProgram.isEmpty(); }
    // Whether the program reading the terminal shows what is typed (off at a password prompt).
    bool echoesInput() const { return m_echo; }
    // Closing the tab would end a program or leave a question unanswered: its close asks first.
    // Read from the facts as they stand now, not from the last reading of the status.
    bool closeNeedsQuestion() const;
    bool attnAcknowledged() const { return m_attnAcknowledged; }
    void setAttnAcknowledged(bool acknowledged);
    // Whether every question the tab showed had been seen, for its snapshot; a restored tab takes
    // it back before its screen returns, so a question answered before a restart raises no mark.
    bool questionsSeen() const;
    void restoreQuestionsSeen(bool seen);
    SessionStatus effectiveStatus() const;
    // What the program asks, read from the rows the status is read from; meaningful while the
    // tab waits.
    AttentionPrompt::Reading waitingPrompt() const;
    // How many questions the tab has shown: a new one, even where the last one stood, counts.
    qint64 questionsAsked() const { return m_questionsAsked; }
    // The daemon connection ended without being asked to: the tab shows dead while its
    // attachment tries to come back to the shell, and Restart tries at once.
    bool connectionLost() const;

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
    // What the daemon's listing says of the tab's session (start-up adoption): its foreground.
    void takeListedFacts(const DaemonSessionInfo &listed);

    // Starts, adopts or restores the tab's daemon session; the tab's owner calls it once the tab
    // has its title and directory.
    void startProcessIfNeeded();
    // Back to the shell while the daemon still has it (a lost connection); a new shell in the
    // tab's directory for one that ended.
    void restart();
    void terminate();
    void disconnectFromDaemon();
    // The daemon is ready (again): a tab without a connection tries now.
    void reattachNow();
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
    // The daemon's word on the foreground changed: the program, or whether it echoes what is
    // typed (echoesInput).
    void foregroundChanged();
    // The program took the answer to the question the tab showed (its line changed, or another
    // program came to the foreground, or a question below it replaced it), told once the status
    // has been read again: a phone's banner for it may go, or show the next question.
    void questionTaken();
    void fontChanged();
    // The grid the shell was told about changed.
    void sizeChanged();
    // Every chunk of the tab's terminal output, adopted tabs included, once, in arrival order, on
    // the main thread, as the program wrote it: after it was counted and before the engine takes it.
    void onOutput(const QByteArray &chunk);

private:
    void setStatus(SessionStatus status);
    void setHasTyped(bool typed);
    // The status and the seen mark as one change: each signal once, the effective status's only
    // when what the views draw changed.
    void applyStatus(SessionStatus status, bool acknowledged);
    // The attachment's word on the shell: the tab's alive and started flags and its status.
    void attachmentStateChanged();
    // The daemon's word on the tab's foreground: the program (empty for the shell itself),
    // whether it echoes what is typed and whether the terminal hands over whole lines. Reaches the
    // status rule on its next reading.
    void foregroundReported(const QString &program, bool echo, bool canonical);
    // The one way bytes reach the shell; typed ones mark the tab typed-in as they go.
    void sendProgramInput(const QByteArray &bytes, TerminalEngine::ProgramInput origin);
    void markUserInput();
    // The first output arrived: a restored tab's screen is on its way back.
    void screenBeginsToReturn();
    // TerminalSessionStatus.cpp: something the status rule reads changed (the screen, the scroll
    // position, the size, the foreground program); the rule runs on the next turn, or once the
    // interval since its last run is over.
    void watchStatusInputs();
    void statusInputChanged();
    void statusIntervalEnded();
    // Reads the screen where the cursor stands and updates the status.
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
    QMap<QString, QString> shellEnvironment() const;

    const QUuid m_id;
    QString m_title;
    bool m_isCustomTitle = false;
    // As last told to observers, so each change is told once.
    bool m_isAlive = true;
    bool m_processStarted = false;
    SessionStatus m_status = SessionStatus::idle;
    bool m_hasTyped = false;
    TerminalEngine *m_engine;
    TabAttachment *m_attachment;
    QFont m_font;
    qint64 m_outputCount = 0;
    bool m_userScrolledUp = false;
    double m_pinnedScrollPosition = 1.0;
    Appearance m_currentAppearance = Appearance::dark;
    std::optional<QString> m_currentDirectory;
    // The shell reports its directory itself (OSC 7): its reports win over the daemon's, which
    // also follow programs that change directory on their own.
    bool m_shellReportsDirectory = false;
    bool m_attnAcknowledged = false;
    QString m_foregroundProgram;
    bool m_echo = true;
    // The terminal hands over whole lines: a shell reading with `read`, not its line editor.
    bool m_canonical = true;
    QuestionWatch m_questions;
    qint64 m_questionsAsked = 0;
    // Restored as seen: a question on the screen the restored tab gets back was seen before the
    // restart. Holds until the user types or the screen has been back for a while.
    bool m_seenBeforeStart = false;
    // Runs once after each reading of the status, and only then: idle, no timer runs.
    QTimer *m_statusTimer = nullptr;
    bool m_statusInputChanged = false;
};

} // namespace wendlark
