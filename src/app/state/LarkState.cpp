#include "state/LarkState.h"

#include "access/PhoneAccess.h"
#include "geometry/PanelGeometry.h"
#include "models/NotesStore.h"
#include "models/TerminalSession.h"
#include "platform/SystemMonospaceFont.h"
#include "relay/RelayAddress.h"

#include <QElapsedTimer>

namespace wendlark {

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
    m_preferences =
        new PreferencesStore(*m_env.settings, {systemMonospaceFamily, isReadableRelayAddress}, this);
    m_notes = new NotesStore(*m_preferences, m_env.now, this);
    m_access = new PhoneAccess({m_preferences, m_env.localAddress, m_env.remoteLoopbackOnly,
                                m_env.relayServerOptions, m_env.relayClientOptions},
                               *this, this);
    // Before any view's own reaction to the same change, which leaves a hidden tab's size alone.
    connect(this, &LarkState::isExpandedChanged, m_access, &PhoneAccess::fitPhoneTab);
    connect(this, &LarkState::activeSessionIDChanged, m_access, &PhoneAccess::fitPhoneTab);
    m_snapshotSaveTimer.setSingleShot(true);
    m_snapshotSaveTimer.setInterval(snapshotSaveDelayMs);
    connect(&m_snapshotSaveTimer, &QTimer::timeout, this, &LarkState::saveSessionSnapshots);
    connect(this, &LarkState::sessionsChanged, this, &LarkState::scheduleSessionSnapshotSave);
    connect(this, &LarkState::activeSessionIDChanged, this, &LarkState::scheduleSessionSnapshotSave);
    connectPreferences();
    startUp();
}

LarkState::~LarkState() = default;

void LarkState::startUp()
{

    const auto screen = m_env.screens().mainOrFirst();
    if (!screen) {
        m_panelPosition = QPointF(0, 0);
        return;
    }
    const ScreenRect visible = screen->visibleFrame;
    const PanelGeometry::DockedPill dock = PanelGeometry::startupDock(visible);
    m_dockedEdge = dock.edge;
    m_pillEdgeOffset = dock.offset;
    m_pillCorner = dock.corner;
    m_panelPosition = QPointF(0, 0);

    restoreSettings();
    setPanelPosition(QPointF(visible.minX(), visible.maxY() - m_expandedSize.height()));
    setPillCorner(derivePillCorner(m_dockedEdge, m_pillEdgeOffset, visible));
    m_access->restoreSettings();
    restoreSessionSnapshots();
    if (m_sessions.isEmpty())
        createSession();
}

qint64 LarkState::nowMs() const
{
    return m_env.nowMs();
}

} // namespace wendlark
