#pragma once

#include "access/PhoneTabs.h"
#include "models/TerminalCellSize.h"
#include "protocol/DaemonSessionInfo.h"
#include "state/SelectedContent.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace wendlark {

class DaemonClient;
class TerminalSession;
struct SessionSnapshot;

// The tabs: the terminal sessions in tab order, whether the notes tab is open, and the one thing
// the panel's content shows (a terminal tab, the notes or the help). Also the stored form of the
// tabs, saved a moment after any change to it. Main thread only.
class TabList : public QObject, public PhoneTabs {
    Q_OBJECT
    Q_PROPERTY(QList<wendlark::TerminalSession *> sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(wendlark::SelectedContent selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(std::optional<QUuid> activeSessionID READ activeSessionID NOTIFY activeSessionIDChanged)
    Q_PROPERTY(bool notesTabOpen READ notesTabOpen NOTIFY notesTabOpenChanged)

public:
    static constexpr int maxTabs = 20;
    // The tabs are saved at most this long after the list, the selected tab, a title, a
    // directory or a tab's daemon session changed.
    static constexpr int snapshotSaveDelayMs = 250;

    struct Options {
        // Makes a tab's session, not yet started: at its stored size, else at the size the
        // panel's terminal area gives it.
        std::function<TerminalSession *(const std::optional<QUuid> &id,
                                        const std::optional<QString> &daemonSessionID,
                                        std::optional<TerminalGridSize> gridSize, QObject *parent)>
            makeSession;
        // Where the tabs' shells live, for the start-up listing.
        QString socketPath;
        // The stored tabs (nothing when none are stored), and where they go.
        std::function<std::optional<QByteArray>()> readSnapshots;
        std::function<void(const QByteArray &)> writeSnapshots;
        // The stored tabs could not be read: they are kept aside before anything replaces them.
        std::function<void()> keepUnreadableSnapshots;
        // Whether a new tab starts in the active tab's directory.
        std::function<bool()> newTabsInActiveDirectory = [] { return false; };
    };

    // What a new tab is asked to be: its directory (else the usual one) and its title (else a
    // name no other tab has).
    struct NewTab {
        std::optional<QString> directory;
        QString title;
    };

    explicit TabList(Options options, QObject *parent = nullptr);
    ~TabList() override;

    // Brings back the stored tabs, adopting every live shell the daemon lists; one new tab when
    // there is nothing to bring back.
    void restore();

    QList<TerminalSession *> sessions() const override { return m_sessions; }
    TerminalSession *session(const QUuid &id) const override;

    // What the panel's content shows. The one way to change it is select() and the operations
    // below, so two things are never selected at once.
    SelectedContent selected() const { return m_selected; }
    void select(const SelectedContent &content);
    bool notesTabActive() const { return m_selected.isNotes(); }
    bool helpTabActive() const { return m_selected.isHelp(); }
    // The terminal tab in front: the selected one, else the one the panel goes back to when the
    // notes or the help close (commands from the help go there too).
    std::optional<QUuid> activeSessionID() const { return m_activeSessionID; }
    TerminalSession *activeSession() const override;

    // Whether the user may open another tab (the tab cap); a phone's tabs are not held to it.
    bool canCreateSession() const { return m_sessions.size() < maxTabs; }
    TerminalSession *createSession() override { return createSession(NewTab{}); }
    TerminalSession *createSession(const NewTab &tab);
    void closeSession(const QUuid &id) override;
    // Selects the tab and acknowledges its attention mark.
    void switchToSession(const QUuid &id) override;
    void reorderSessions(const QUuid &fromID, const QUuid &toID);

    bool notesTabOpen() const { return m_notesTabOpen; }
    void openNotesTab();
    // Closes the notes tab; the terminal in front is shown when the notes were.
    void closeNotesTab();
    // The start brings the notes tab back as it was left: open beside the tabs, or shown.
    void reopenNotesTab(bool shown);
    void openHelpTab();
    void closeHelpTab();
    // The keys' way: shows the notes (or the help), or closes them when they are shown.
    void toggleNotesTab();
    void toggleHelpTab();

    // Something was typed into the terminal in front from elsewhere (the command-line help):
    // that terminal is shown, and takes the keys that follow.
    void showActiveTerminal();

    // The panel is to show something: the terminal in front, or the first tab when none is.
    void selectSomethingToShow();
    // Whether the desktop shows the tab: set by whoever knows whether the panel is open.
    std::function<bool()> panelShown = [] { return false; };
    bool desktopShows(const TerminalSession &tab) const override;

    // `title`, or where another tab has it, the same name with the next free number:
    // "Terminal 10" beside a "Terminal 10" becomes "Terminal 11".
    static QString unusedTitle(const QString &title, const QStringList &taken);

    // Stores the tabs at once (the termination does, and every change a moment later).
    void saveSessionSnapshots();
    void recoverSessionsAfterDaemonRestart();

signals:
    void sessionsChanged();
    void selectedChanged();
    void activeSessionIDChanged();
    void notesTabOpenChanged();
    // A tab's session was made (new, restored or adopted), before it starts.
    void sessionMade(wendlark::TerminalSession *session);
    // The terminal in front is to take the keyboard.
    void activeTerminalFocusRequested();
    // A tab was opened by the user or a phone (not restored).
    void sessionCreated(wendlark::TerminalSession *session);
    // A tab is closing; its session is deleted later.
    void sessionClosing(wendlark::TerminalSession *session);

private:
    struct DaemonListing {
        std::unique_ptr<DaemonClient> client;
        QList<DaemonSessionInfo> alive;
    };
    // `id`: the one the tab had before the restart; a new one when none, or when another tab has
    // it already.
    TerminalSession *makeSession(const std::optional<QString> &daemonSessionID,
                                 std::optional<TerminalGridSize> gridSize = std::nullopt,
                                 std::optional<QUuid> id = std::nullopt);
    void setSelected(const SelectedContent &content);
    void setActiveSessionID(const std::optional<QUuid> &id);
    void setNotesTabOpen(bool open);
    DaemonListing listAliveDaemonSessions() const;
    QList<SessionSnapshot> readSessionSnapshots();
    // `listed`: the live shell the tab adopts, if any.
    TerminalSession *appendStoredTab(const SessionSnapshot &snapshot, const DaemonSessionInfo *listed);
    void handOverListingClient(std::unique_ptr<DaemonClient> client,
                               const QList<TerminalSession *> &adopted, TerminalSession *active);
    void scheduleSessionSnapshotSave();

    Options m_options;
    QList<TerminalSession *> m_sessions;
    SelectedContent m_selected;
    std::optional<QUuid> m_activeSessionID;
    bool m_notesTabOpen = false;
    QTimer m_snapshotSaveTimer;
    QByteArray m_savedSnapshots;
};

} // namespace wendlark
