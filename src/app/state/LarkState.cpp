#include "state/LarkState.h"

#include "access/PhoneAccess.h"
#include "models/NotesStore.h"
#include "models/TerminalSession.h"
#include "services/SettingsFile.h"
#include "terminal/TerminalEngine.h"

#include <QElapsedTimer>
#include <QSettings>

namespace wendlark {

namespace {

const QString snapshotsKey = QStringLiteral("Wendlark.sessionSnapshots");

} // namespace

LarkState::LarkState(LarkStateEnvironment environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment))
{
    Q_ASSERT(m_env.settings);
    if (!m_env.nowMs) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        m_env.nowMs = [clock] { return clock->elapsed(); };
    }
    if (!m_env.now)
        m_env.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_panel = new PanelStore(m_env.screens, m_env.nowMs, this);
    m_notes = new NotesStore(*m_env.settings, m_env.now, this);
    TabList::Options tabOptions;
    tabOptions.makeSession = [this](const std::optional<QString> &daemonSessionID,
                                    std::optional<TerminalGridSize> gridSize, QObject *parent) {
        return makeSession(daemonSessionID, gridSize, parent);
    };
    tabOptions.socketPath = m_env.endpoint.socketPath;
    tabOptions.readSnapshots = [this] {
        const QVariant stored = m_env.settings->value(snapshotsKey);
        return stored.isValid() ? stored.toByteArray() : QByteArray();
    };
    tabOptions.writeSnapshots = [this](const QByteArray &encoded) {
        m_env.settings->setValue(snapshotsKey, encoded);
        // On disk at once: saving before the quit is for the process that never gets to quit.
        writeSettingsNow();
    };
    tabOptions.keepUnreadableSnapshots = [this] { keepUnreadable(snapshotsKey); };
    m_tabs = new TabList(std::move(tabOptions), this);
    m_tabs->panelShown = [this] { return m_panel->isExpanded(); };
    m_access = new PhoneAccess({m_env.settings, m_env.localAddress, m_env.remoteLoopbackOnly,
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
    m_settingsWriteTimer.setSingleShot(true);
    m_settingsWriteTimer.setInterval(0);
    connect(&m_settingsWriteTimer, &QTimer::timeout, this, &LarkState::writeSettingsNow);
    connect(m_notes, &NotesStore::stored, this, &LarkState::writeSettingsSoon);
    connect(m_access, &PhoneAccess::relayEnabledChanged, this, &LarkState::writeSettingsSoon);
    connect(m_access, &PhoneAccess::allowPlainRelayPhonesChanged, this, &LarkState::writeSettingsSoon);
    connect(m_access, &PhoneAccess::relayServerURLChanged, this, &LarkState::writeSettingsSoon);
    connect(m_access, &PhoneAccess::tunnelURLChanged, this, &LarkState::writeSettingsSoon);
    startUp();
    // Notes taken back from a kept file are in the settings now, and that file goes once they
    // are written.
    writeSettingsSoon();
}

LarkState::~LarkState() = default;

void LarkState::startUp()
{
    m_panel->dockAtStartup();
    const auto screen = m_env.screens().mainOrFirst();
    if (!screen)
        return;
    const ScreenRect visible = screen->visibleFrame;
    restoreSettings();
    m_panel->setPanelPosition(QPointF(visible.minX(), visible.maxY() - m_panel->expandedSize().height()));
    m_panel->updatePillCorner(visible);
    m_access->restoreSettings();
    m_tabs->restore();
}

TerminalSession *LarkState::makeSession(const std::optional<QString> &daemonSessionID,
                                        std::optional<TerminalGridSize> gridSize, QObject *parent)
{
    ++m_sessionCounter;
    TerminalSession::Options options;
    options.index = int(m_sessionCounter);
    options.font = TerminalSession::resolveFont(m_fontName, m_fontSize);
    options.appearance = m_appearance;
    options.gridSize = gridSize.value_or(
        terminalGridSize(m_panel->terminalContentSize(m_tabLayout), options.font));
    options.existingDaemonSessionID = daemonSessionID;
    options.endpoint = m_env.endpoint;
    return new TerminalSession(options, parent);
}

void LarkState::expand()
{
    m_tabs->selectSomethingToShow();
    m_panel->setIsExpanded(true);
    if (TerminalSession *session = m_tabs->activeSession())
        session->setAttnAcknowledged(true);
}

void LarkState::quitApp()
{
    if (m_env.quit)
        m_env.quit();
}

void LarkState::setTabLayout(TabLayout v)
{
    if (v == m_tabLayout)
        return;
    m_tabLayout = v;
    emit tabLayoutChanged();
    if (m_panel->isExpanded())
        m_panel->setExpandedSize(QSizeF(v == TabLayout::leftSidebar ? 820 : 720,
                                        m_panel->expandedSize().height()));
    // The user's choice of layout survives a restart, whatever else they change or not.
    saveSettings();
}

void LarkState::setUpdateState(const UpdateState &v)
{
    if (v == m_updateState)
        return;
    m_updateState = v;
    emit updateStateChanged();
}

void LarkState::keepUnreadable(const QString &key)
{
    SettingsFile::keepUnreadable(*m_env.settings, key);
}

qint64 LarkState::nowMs() const
{
    return m_env.nowMs();
}

} // namespace wendlark
