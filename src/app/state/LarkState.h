#pragma once

#include "base/LarkStateTypes.h"
#include "geometry/ScreenRect.h"
#include "models/Note.h"
#include "models/PreferencesStore.h"
#include "models/TerminalCellSize.h"
#include "protocol/DaemonSessionInfo.h"
#include "services/UpdateCheck.h"
#include "state/LarkStateEnvironment.h"
#include "state/PanelStore.h"
#include "state/TabList.h"
#include "style/LarkTheme.h"
#include "terminal/TerminalFontSize.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace wendlark {

class DaemonClient;
class NotesStore;
class PhoneAccess;
class TerminalSession;
struct SessionSnapshot;

// The application's state: it owns the stores (the panel, the tabs, the settings), the notes and
// the phone access, and wires what one store's change means for another. Main thread only.
class LarkState : public QObject {
    Q_OBJECT
    Q_PROPERTY(wendlark::UpdateState updateState READ updateState WRITE setUpdateState NOTIFY
                   updateStateChanged)

public:
    using ScreenEdge = wendlark::ScreenEdge;
    using PillCorner = wendlark::PillCorner;
    using TransitionPhase = wendlark::TransitionPhase;
    using Appearance = wendlark::Appearance;
    using TabLayout = wendlark::TabLayout;
    using UpdateState = wendlark::UpdateState;
    using SessionStatus = wendlark::SessionStatus;

    static constexpr int updateCheckInterval = UpdateCheck::intervalSeconds;

    // Runs the start-up: screen, dock, settings, panel position, the phone access's settings,
    // sessions.
    explicit LarkState(LarkStateEnvironment environment, QObject *parent = nullptr);
    ~LarkState() override;

    // The stores: what the panel does, and the tabs.
    PanelStore &panel() const { return *m_panel; }
    TabList &tabs() const { return *m_tabs; }

    // Opens the panel on something to show, and acknowledges the attention mark of the tab it
    // shows.
    void expand();
    void quitApp();

    // ---- the preferences, whose changes of font and appearance reach every tab
    // (LarkStateSettings.cpp)
    PreferencesStore &preferences() const { return *m_preferences; }
    // Resizes an expanded panel to the layout's width too.
    void setTabLayout(TabLayout v);
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool enabled);
    // Writes the settings file now, with what every store handed over (the quit does; each
    // change reaches the disk on its own a turn later).
    void saveSettings();
    // Makes `chord` the global hot key: grabbed first, then kept in the preferences; a chord that
    // cannot be grabbed leaves the one held and the preferences as they are.
    HotKey::Grab chooseHotKey(const HotKey::Chord &chord);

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
    // The notes, their draft and their view mode, kept in the user defaults.
    NotesStore &notesStore() const { return *m_notes; }

    // Where the feedback form keeps what the user writes.
    const FeedbackStore &feedbackStore() const { return m_env.feedback; }

    const LarkStateEnvironment &environment() const { return m_env; }

signals:
    void updateStateChanged();

private:
    // Each change of the preferences' font or appearance reaches every tab.
    void connectPreferences();
    // LarkStateSettings.cpp: the notes tab as the last run left it, and kept for the next.
    void restoreNotesTab();
    void applyFontToAllSessions();
    void applyAppearanceToAllSessions();
    void startUp();
    void restoreSettings();
    // A tab's session at its stored size, else at the size the panel's terminal area gives it.
    TerminalSession *makeSession(const std::optional<QUuid> &id,
                                 const std::optional<QString> &daemonSessionID,
                                 std::optional<TerminalGridSize> gridSize, QObject *parent);
    qint64 nowMs() const;

    LarkStateEnvironment m_env;

    UpdateState m_updateState;
    // On the monotonic clock: when the last check that passed the throttle started.
    std::optional<qint64> m_lastUpdateCheck;
    QNetworkAccessManager *m_network = nullptr;
    NotesStore *m_notes = nullptr;
    qint64 m_sessionCounter = 0;
    PanelStore *m_panel = nullptr;
    TabList *m_tabs = nullptr;
    PhoneAccess *m_access = nullptr;
    PreferencesStore *m_preferences = nullptr;
};

} // namespace wendlark
