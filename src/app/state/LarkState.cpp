/*
 * Builds the application's stores in dependency order: the panel, then the preferences, the notes
 * that read them, the tab list whose sessions makeSession builds from the preferences and the
 * panel, and the phone access over the tabs. It then connects them and runs the start-up before
 * the constructor returns. When the environment gives no clock or time source, a monotonic timer
 * and the UTC clock stand in.
 */
#include "state/LarkState.h"

#include "access/PhoneAccess.h"
#include "base/AssignIfChanged.h"
#include "models/NotesStore.h"
#include "models/TerminalSession.h"
#include "platform/SystemMonospaceFont.h"
#include "relay/RelayAddress.h"
#include "terminal/TerminalEngine.h"

#include <QElapsedTimer>

namespace wendlark {

LarkState::LarkState(LarkStateEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    // The settings are required: the preferences store is built on them below.
    Q_ASSERT(m_env.settings);
    if (!m_env.nowMs) {
        // The shared timer lives as long as any copy of the lambda that captures it.
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        m_env.nowMs = [clock] { return clock->elapsed(); };
    }
    if (!m_env.now)
        m_env.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_panel = new PanelStore(m_env.screens, m_env.nowMs, this);
    m_preferences = new PreferencesStore(*m_env.settings,
                                         {systemMonospaceFamily, isReadableRelayAddress}, this);
    m_notes = new NotesStore(*m_preferences, m_env.now, this);
    TabList::Options tabOptions;
    tabOptions.makeSession = [this](const std::optional<QUuid> &id,
                                    const std::optional<QString> &daemonSessionID,
                                    std::optional<TerminalGridSize> gridSize, QObject *owner) {
        return makeSession(id, daemonSessionID, gridSize, owner);
    };
    tabOptions.socketPath = m_env.endpoint.socketPath;
    tabOptions.readSnapshots = [this] { return m_preferences->sessionSnapshots(); };
    tabOptions.writeSnapshots = [this](const QByteArray &encoded) {
        m_preferences->setSessionSnapshots(encoded);
    };
    tabOptions.keepUnreadableSnapshots = [this] { m_preferences->keepUnreadableSessionSnapshots(); };
    tabOptions.newTabsInActiveDirectory = [this] { return m_preferences->newTabsInActiveDirectory(); };
    m_tabs = new TabList(std::move(tabOptions), this);
    m_tabs->panelShown = [this] { return m_panel->isExpanded(); };
    m_access = new PhoneAccess({m_preferences, m_env.localAddress, m_env.remoteLoopbackOnly,
                                m_env.relayServerOptions, m_env.relayClientOptions},
                               *m_tabs, this);
    // Restored and adopted tabs too: their output is logged from the first chunk on.
    connect(m_tabs, &TabList::sessionMade, m_access, &PhoneAccess::watch);
    connect(m_tabs, &TabList::sessionCreated, m_access, &PhoneAccess::announce);
    connect(m_tabs, &TabList::sessionClosing, m_access, &PhoneAccess::forget);
    // Before any view's own reaction to the same change, which leaves a hidden tab's size alone.
    connect(m_panel, &PanelStore::isExpandedChanged, m_access, &PhoneAccess::fitPhoneTab);
    connect(m_tabs, &TabList::activeSessionIDChanged, m_access, &PhoneAccess::fitPhoneTab);
    connect(m_tabs, &TabList::selectedChanged, m_access, &PhoneAccess::fitPhoneTab);
    connect(m_tabs, &TabList::selectedChanged, this, [this] {
        if (m_tabs->notesTabActive())
            m_notes->migrateLegacyNoteIfNeeded();
        // The help's popover makes way for its tab.
        if (m_tabs->helpTabActive())
            m_panel->setShowCommandHelp(false);
    });
    connectPreferences();
    startUp();
}

LarkState::~LarkState() = default;

void LarkState::startUp()
{
    m_panel->dockAtStartup();
    // Without any screen only the dock step runs: settings, the phone access's settings, tabs and
    // the notes tab are left unrestored.
    if (!m_env.screens().mainOrFirst())
        return;
    restoreSettings();
    m_access->restoreSettings();
    m_tabs->restore();
    restoreNotesTab();
}

TerminalSession *LarkState::makeSession(const std::optional<QUuid> &id,
                                        const std::optional<QString> &daemonSessionID,
                                        std::optional<TerminalGridSize> gridSize, QObject *parent)
{
    // Counts every session made in this run, restored ones included, so the first gets index 1.
    ++m_sessionCounter;
    TerminalSession::Options options;
    options.index = int(m_sessionCounter);
    options.font = TerminalSession::resolveFont(m_preferences->fontName(), m_preferences->fontSize());
    options.appearance = m_preferences->appearance();
    // A stored grid size wins; otherwise the size is derived from the panel's terminal area for
    // the current tab layout and the chosen font.
    options.gridSize = gridSize.value_or(
        terminalGridSize(m_panel->terminalContentSize(m_preferences->tabLayout()), options.font));
    options.existingDaemonSessionID = daemonSessionID;
    options.endpoint = m_env.endpoint;
    options.id = id;
    return new TerminalSession(options, parent);
}

void LarkState::expand()
{
    // Selection comes before expanding, so the attention mark acknowledged below belongs to the
    // tab the panel opens on.
    m_tabs->selectSomethingToShow();
    m_panel->setIsExpanded(true);
    if (TerminalSession *session = m_tabs->activeSession())
        session->setAttnAcknowledged(true);
}

void LarkState::quitApp()
{
    // Without a quit callback in the environment this does nothing.
    if (m_env.quit)
        m_env.quit();
}

void LarkState::setTabLayout(TabLayout v)
{
    // An unchanged layout neither writes the preference nor resizes the panel.
    if (v == m_preferences->tabLayout())
        return;
    m_preferences->setTabLayout(v);
    // Only the width changes, to 820 for the left sidebar and 720 otherwise: an expanded 720 × 500
    // panel switched to the sidebar becomes 820 × 500, while a collapsed panel keeps its size.
    if (m_panel->isExpanded())
        m_panel->setExpandedSize(
            QSizeF(v == TabLayout::leftSidebar ? 820 : 720, m_panel->expandedSize().height()));
}

void LarkState::setUpdateState(const UpdateState &v)
{
    assignIfChanged(this, m_updateState, v, &LarkState::updateStateChanged);
}

qint64 LarkState::nowMs() const
{
    return m_env.nowMs();
}

} // namespace wendlark
