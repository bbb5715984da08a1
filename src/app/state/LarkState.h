#pragma once

#include "access/PhoneTabs.h"
#include "base/LarkStateTypes.h"
#include "geometry/ScreenRect.h"
#include "models/Note.h"
#include "models/PreferencesStore.h"
#include "protocol/DaemonSessionInfo.h"
#include "services/UpdateCheck.h"
#include "state/LarkStateEnvironment.h"
#include "style/LarkTheme.h"
#include "terminal/TerminalCellSize.h"
#include "terminal/TerminalFontSize.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace wendlark {

class DaemonClient;
class NotesStore;
class PhoneAccess;
class TerminalSession;
struct SessionSnapshot;

// The application's state: panel geometry, appearance and settings, the tab list, and the flags of
// every view. It holds the phone access (which reaches the tabs through PhoneTabs) and hands it
// out. Main thread only. Every observed member is a property whose NOTIFY signal fires on every
// write; views read and connect, they never own it.
class LarkState : public QObject, public PhoneTabs {
    Q_OBJECT
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setIsExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(bool isPinned READ isPinned WRITE setIsPinned NOTIFY isPinnedChanged)
    Q_PROPERTY(wendlark::TransitionPhase transitionPhase READ transitionPhase WRITE setTransitionPhase NOTIFY transitionPhaseChanged)
    Q_PROPERTY(QPointF panelPosition READ panelPosition WRITE setPanelPosition NOTIFY panelPositionChanged)
    Q_PROPERTY(double pillEdgeOffset READ pillEdgeOffset WRITE setPillEdgeOffset NOTIFY pillEdgeOffsetChanged)
    Q_PROPERTY(wendlark::PillCorner pillCorner READ pillCorner WRITE setPillCorner NOTIFY pillCornerChanged)
    Q_PROPERTY(QSizeF expandedSize READ expandedSize WRITE setExpandedSize NOTIFY expandedSizeChanged)
    Q_PROPERTY(wendlark::ScreenEdge dockedEdge READ dockedEdge WRITE setDockedEdge NOTIFY dockedEdgeChanged)
    Q_PROPERTY(wendlark::Appearance appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(wendlark::TabLayout tabLayout READ tabLayout WRITE setTabLayout NOTIFY tabLayoutChanged)
    Q_PROPERTY(QString accentHex READ accentHex WRITE setAccentHex NOTIFY accentHexChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName NOTIFY fontNameChanged)
    Q_PROPERTY(QString settingsSaveProblem READ settingsSaveProblem NOTIFY settingsSaveProblemChanged)
    Q_PROPERTY(QString sessionNotice READ sessionNotice WRITE setSessionNotice NOTIFY sessionNoticeChanged)
    Q_PROPERTY(bool isWindowActive READ isWindowActive WRITE setIsWindowActive NOTIFY isWindowActiveChanged)
    Q_PROPERTY(bool isMaximized READ isMaximized WRITE setIsMaximized NOTIFY isMaximizedChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(bool showAbout READ showAbout WRITE setShowAbout NOTIFY showAboutChanged)
    Q_PROPERTY(wendlark::UpdateState updateState READ updateState WRITE setUpdateState NOTIFY updateStateChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool showCommandHelp READ showCommandHelp WRITE setShowCommandHelp NOTIFY showCommandHelpChanged)
    Q_PROPERTY(bool showNotes READ showNotes WRITE setShowNotes NOTIFY showNotesChanged)
    Q_PROPERTY(bool notesTabActive READ notesTabActive WRITE setNotesTabActive NOTIFY notesTabActiveChanged)
    Q_PROPERTY(bool notesTabOpen READ notesTabOpen WRITE setNotesTabOpen NOTIFY notesTabOpenChanged)
    Q_PROPERTY(bool helpTabActive READ helpTabActive WRITE setHelpTabActive NOTIFY helpTabActiveChanged)
    Q_PROPERTY(bool notesMenuCollapsed READ notesMenuCollapsed WRITE setNotesMenuCollapsed NOTIFY notesMenuCollapsedChanged)
    Q_PROPERTY(bool findVisible READ findVisible WRITE setFindVisible NOTIFY findVisibleChanged)
    Q_PROPERTY(QString findQuery READ findQuery WRITE setFindQuery NOTIFY findQueryChanged)
    Q_PROPERTY(QList<wendlark::TerminalSession *> sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(std::optional<QUuid> activeSessionID READ activeSessionID WRITE setActiveSessionID NOTIFY activeSessionIDChanged)

public:
    using ScreenEdge = wendlark::ScreenEdge;
    using PillCorner = wendlark::PillCorner;
    using TransitionPhase = wendlark::TransitionPhase;
    using Appearance = wendlark::Appearance;
    using TabLayout = wendlark::TabLayout;
    using UpdateState = wendlark::UpdateState;
    using SessionStatus = wendlark::SessionStatus;

    static constexpr int maxTabs = 20;
    static constexpr double minFontSize = PreferencesStore::minFontSize;
    static constexpr double maxFontSize = PreferencesStore::maxFontSize;
    static constexpr double fontSizeStep = 2;
        static constexpr int updateCheckInterval = UpdateCheck::intervalSeconds;
    // Seconds a popover stays closed after its dismissal, against a click that both closes it
    // and lands on its trigger.
    static constexpr qint64 popoverDebounceMs = 100;
    static constexpr int reconnectRetryIntervalMs = 500;
    // The session snapshots are saved at most this long after the tab list, the active tab, a
    // title, a directory or a tab's daemon session changed.
    static constexpr int snapshotSaveDelayMs = 250;

    // Runs the start-up: screen, dock, settings, panel position, the phone access's settings,
    // sessions.
    explicit LarkState(LarkStateEnvironment environment, QObject *parent = nullptr);
    ~LarkState() override;

    // ---- panel and view state
    bool isExpanded() const { return m_isExpanded; }
    void setIsExpanded(bool v);
    bool isPinned() const { return m_isPinned; }
    void setIsPinned(bool v);
    TransitionPhase transitionPhase() const { return m_transitionPhase; }
    void setTransitionPhase(TransitionPhase v);
    QPointF panelPosition() const { return m_panelPosition; }
    void setPanelPosition(QPointF v);
    double pillEdgeOffset() const { return m_pillEdgeOffset; }
    void setPillEdgeOffset(double v);
    PillCorner pillCorner() const { return m_pillCorner; }
    void setPillCorner(PillCorner v);
    QSizeF expandedSize() const { return m_expandedSize; }
    void setExpandedSize(QSizeF v);
    ScreenEdge dockedEdge() const { return m_dockedEdge; }
    void setDockedEdge(ScreenEdge v);
    bool isWindowActive() const { return m_isWindowActive; }
    void setIsWindowActive(bool v);
    bool isMaximized() const { return m_isMaximized; }
    void setIsMaximized(bool v);
    bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool v);
    bool showAbout() const { return m_showAbout; }
    void setShowAbout(bool v);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool v);
    bool showCommandHelp() const { return m_showCommandHelp; }
    void setShowCommandHelp(bool v);
    bool helpTabActive() const { return m_helpTabActive; }
    void setHelpTabActive(bool v);
    bool findVisible() const { return m_findVisible; }
    void setFindVisible(bool v);
    QString findQuery() const { return m_findQuery; }
    void setFindQuery(const QString &v);
    // What the desktop session's limits are, said in the panel the first time it opens; empty
    // once dismissed, or once that opening has ended.
    QString sessionNotice() const { return m_sessionNotice; }
    void setSessionNotice(const QString &v);
    bool isVerticalEdge() const;

    void expand();
    void collapse();
    void togglePin();
    void updatePillCorner(const ScreenRect &screenFrame);
    static PillCorner derivePillCorner(ScreenEdge edge, double offset, const ScreenRect &screenFrame);
    void toggleMaxMin();
    // The largest expanded height on the panel's screen (the one its stored frame lies on).
    double maxExpandedHeight() const;
    bool canTogglePopover(const QString &key = QStringLiteral("_global")) const;
    void notePopoverDismissed(const QString &key = QStringLiteral("_global"));
    void openHelpTab();
    void closeHelpTab();
    void quitApp();

    // ---- settings, appearance and fonts: the preferences store's, which reach every tab
    // (LarkStateSettings.cpp)
    PreferencesStore &preferences() const { return *m_preferences; }
    Appearance appearance() const { return m_preferences->appearance(); }
    void setAppearance(Appearance v); // saves
    TabLayout tabLayout() const { return m_preferences->tabLayout(); }
    void setTabLayout(TabLayout v); // resizes an expanded panel
    QString accentHex() const { return m_preferences->accentHex(); }
    void setAccentHex(const QString &v); // saves
    double fontSize() const { return m_preferences->fontSize(); }
    void setFontSize(double v); // saves
    QString fontName() const { return m_preferences->fontName(); }
    void setFontName(const QString &v); // saves
    bool isDark() const { return appearance() == Appearance::dark; }
    QColor accentColor() const;
    LarkTheme theme() const;
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool enabled);

    // Stores the panel's expanded size with the preferences.
    void saveSettings();
    // Why the settings file could not be written at the last try, for the user; empty since a
    // write succeeded.
    QString settingsSaveProblem() const { return m_preferences->settingsSaveProblem(); }
    // Writes what the settings hold now; while that fails the notes are kept in a file of their
    // own, which goes once a write succeeds.
    void writeSettingsNow();
    void toggleAppearance();
    void zoomIn();
    void zoomOut();

    // ---- sessions
    QList<TerminalSession *> sessions() const override { return m_sessions; }
    std::optional<QUuid> activeSessionID() const { return m_activeSessionID; }
    void setActiveSessionID(const std::optional<QUuid> &v);
    TerminalSession *activeSession() const override;
    TerminalSession *session(const QUuid &id) const override;

    // Whether the user may open another tab (the tab cap); a phone's tabs are not held to it.
    bool canCreateSession() const { return m_sessions.size() < maxTabs; }
    TerminalSession *createSession() override;
    void closeSession(const QUuid &id);
    void switchToSession(const QUuid &id) override;
    // The expanded panel shows its active tab.
    bool desktopShows(const TerminalSession &tab) const override;
    void reorderSessions(const QUuid &fromID, const QUuid &toID);
    QSizeF terminalContentSize(TabLayout layout) const;
    // Stores the tabs at once (the termination does, and every change a moment later).
    void saveSessionSnapshots();
    void recoverSessionsAfterDaemonRestart();

    // The phone's way to the tabs: the local server, the relay and what they send.
    PhoneAccess &phoneAccess() const { return *m_access; }

    // ---- members filled by notes and the release check
    UpdateState updateState() const { return m_updateState; }
    void setUpdateState(const UpdateState &v);
    // LarkStateUpdates.cpp. Asks the product web service for its newest version, at most once per
    // updateCheckInterval, and publishes the outcome in updateState; returns at once. With no
    // service configured nothing is asked and nothing changes.
    void checkForUpdates();
    static QString currentVersion();
    // The product web service (environment, else settings), none when not configured or not an
    // acceptable address.
    std::optional<QUrl> serviceURL() const;
    // Where the state's own outside requests go out (the environment's, else one of its own).
    QNetworkAccessManager *network();
    bool showNotes() const { return m_showNotes; }
    void setShowNotes(bool v);
    bool notesTabActive() const { return m_notesTabActive; }
    void setNotesTabActive(bool v);
    bool notesTabOpen() const { return m_notesTabOpen; }
    void setNotesTabOpen(bool v);
    bool notesMenuCollapsed() const { return m_notesMenuCollapsed; }
    void setNotesMenuCollapsed(bool v);
    // ---- notes (LarkStateNotes.cpp)
    void openNotesTab();
    void closeNotesTab();
    // The notes, their draft and their view mode, kept in the user defaults.
    NotesStore &notesStore() const { return *m_notes; }

    // Where the feedback form keeps what the user writes.
    const FeedbackStore &feedbackStore() const { return m_env.feedback; }

    const LarkStateEnvironment &environment() const { return m_env; }

signals:
    void isExpandedChanged();
    void isPinnedChanged();
    void transitionPhaseChanged();
    void panelPositionChanged();
    void pillEdgeOffsetChanged();
    void pillCornerChanged();
    void expandedSizeChanged();
    void dockedEdgeChanged();
    void appearanceChanged();
    void tabLayoutChanged();
    void accentHexChanged();
    void fontSizeChanged();
    void fontNameChanged();
    void isWindowActiveChanged();
    void isMaximizedChanged();
    void showSettingsChanged();
    void showAboutChanged();
    void updateStateChanged();
    void reduceMotionChanged();
    void showCommandHelpChanged();
    void showNotesChanged();
    void notesTabActiveChanged();
    void notesTabOpenChanged();
    void helpTabActiveChanged();
    void notesMenuCollapsedChanged();
    void findVisibleChanged();
    void findQueryChanged();
    void sessionsChanged();
    void activeSessionIDChanged();
    void settingsSaveProblemChanged();
    void sessionNoticeChanged();

private:
    // The store's changes as this state's, each reaching every tab.
    void connectPreferences();
    void applyFontToAllSessions();
    void applyAppearanceToAllSessions();
    void startUp();
    void restoreSettings();
    // The alive sessions a running daemon lists, with the connection that listed them.
    struct DaemonListing {
        std::unique_ptr<DaemonClient> client;
        QList<DaemonSessionInfo> alive;
    };
    void restoreSessionSnapshots();
    DaemonListing listAliveDaemonSessions() const;
    QList<SessionSnapshot> readSessionSnapshots();
    // `listed`: the live shell the tab adopts, if any.
    TerminalSession *appendStoredTab(const SessionSnapshot &snapshot, const DaemonSessionInfo *listed);
    void handOverListingClient(std::unique_ptr<DaemonClient> client,
                               const QList<TerminalSession *> &adopted, TerminalSession *active);
    void scheduleSessionSnapshotSave();
    void startReconnectRetryTimer();
    void tickReconnectRetry();
    // A tab at its stored size, else at the size the panel's terminal area gives it; the caller
    // starts it once it is complete.
    TerminalSession *makeSession(const std::optional<QString> &daemonSessionID,
                                 std::optional<TerminalGridSize> gridSize = std::nullopt);
    qint64 nowMs() const;

    LarkStateEnvironment m_env;

    bool m_isExpanded = false;
    bool m_isPinned = false;
    TransitionPhase m_transitionPhase = TransitionPhase::collapsed;
    QPointF m_panelPosition;
    double m_pillEdgeOffset = 0;
    PillCorner m_pillCorner = PillCorner::topLeading;
    QSizeF m_expandedSize{450, 600};
    ScreenEdge m_dockedEdge = ScreenEdge::top;
    bool m_isWindowActive = true;
    bool m_isMaximized = false;
    bool m_showSettings = false;
    bool m_showAbout = false;
    UpdateState m_updateState;
    // On the monotonic clock: when the last check that passed the throttle started.
    std::optional<qint64> m_lastUpdateCheck;
    QNetworkAccessManager *m_network = nullptr;
    bool m_reduceMotion = false;
    bool m_showCommandHelp = false;
    bool m_showNotes = false;
    bool m_notesTabActive = false;
    bool m_notesTabOpen = false;
    bool m_helpTabActive = false;
    bool m_notesMenuCollapsed = false;
    NotesStore *m_notes = nullptr;
    bool m_findVisible = false;
    QString m_findQuery;
    QHash<QString, qint64> m_lastPopoverDismiss;
    QList<TerminalSession *> m_sessions;
    std::optional<QUuid> m_activeSessionID;
    qint64 m_sessionCounter = 0;
    QTimer m_snapshotSaveTimer;
    QByteArray m_savedSnapshots;
    QSet<QUuid> m_pendingReconnects;
    std::unique_ptr<QTimer> m_reconnectRetryTimer;
    PhoneAccess *m_access = nullptr;
    PreferencesStore *m_preferences = nullptr;
    QString m_sessionNotice;
};

} // namespace wendlark

