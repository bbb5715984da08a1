#include "state/LarkState.h"

#include "geometry/PanelGeometry.h"
#include "remote/RemoteServer.h"
#include "remote/SessionEventLog.h"
#include "remote/SessionViewport.h"
#include "state/SettingsFile.h"
#include "models/TerminalSession.h"

#include <QElapsedTimer>
#include <QSettings>

namespace wendlark {

LarkState::LarkState(LarkStateEnvironment environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment)),
      m_eventLog(new SessionEventLog(eventLogCapacity, SessionEventLog::kMaxPayloadBytes, this))
{
    m_screenClock.start();
    Q_ASSERT(m_env.settings);
    if (!m_env.nowMs) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        m_env.nowMs = [clock] { return clock->elapsed(); };
    }
    if (!m_env.now)
        m_env.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_snapshotSaveTimer.setSingleShot(true);
    m_snapshotSaveTimer.setInterval(snapshotSaveDelayMs);
    connect(&m_snapshotSaveTimer, &QTimer::timeout, this, &LarkState::saveSessionSnapshots);
    connect(this, &LarkState::sessionsChanged, this, &LarkState::scheduleSessionSnapshotSave);
    connect(this, &LarkState::activeSessionIDChanged, this, &LarkState::scheduleSessionSnapshotSave);
    startUp();
}

LarkState::~LarkState() = default;

void LarkState::startUp()
{
    QSettings &settings = *m_env.settings;
    loadNotes();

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
    setRelayServerURL(settings.value(QStringLiteral("Wendlark.relayServerURL")).toString());
    setTunnelURL(settings.value(QStringLiteral("Wendlark.tunnelURL")).toString());
    setRelayEnabled(settings.value(QStringLiteral("Wendlark.relayEnabled"), false).toBool());
    restoreSessionSnapshots();
    if (m_sessions.isEmpty())
        createSession();
}

void LarkState::keepUnreadable(const QString &key)
{
    QSettings &settings = *m_env.settings;
    const QVariant value = settings.value(key);
    if (value.isValid()) {
        settings.setValue(key + QStringLiteral(".unreadable"), value);
        return;
    }
    // QSettings would write a value it cannot load as its invalid placeholder: the text is kept.
    settings.setValue(key + QStringLiteral(".unreadable"),
                      SettingsFile::rawValue(settings.fileName(), key).value_or(QString()));
    settings.remove(key);
}

qint64 LarkState::nowMs() const
{
    return m_env.nowMs();
}

} // namespace wendlark
