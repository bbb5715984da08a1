#include "platform/GlobalMouseMonitor.h"

#include "geometry/ScreenCoordinates.h"
#include "platform/MotionRecorder.h"
#include "platform/QtScreens.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWindow>

#include <algorithm>

#include "platform/X11Support.h"

namespace wendlark {

namespace {

Q_LOGGING_CATEGORY(lcMouseMonitor, "com.wendlark.GlobalMouseMonitor", QtInfoMsg)

bool loggedNoDisplay = false;
bool loggedNoRecord = false;

} // namespace

GlobalMouseMonitor::GlobalMouseMonitor(QObject *parent) : GlobalMouseMonitor(Source::record, parent)
{
}

struct GlobalMouseMonitor::PollConnection {
    Display *display = nullptr;

    ~PollConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

GlobalMouseMonitor::GlobalMouseMonitor(Source preferred, QObject *parent)
    : QObject(parent)
    , m_preferred(preferred)
{
}

GlobalMouseMonitor::~GlobalMouseMonitor() = default;

void GlobalMouseMonitor::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    if (!enabled) {
        m_enabled = false;
        if (m_source == Source::ownWindows)
            qApp->removeEventFilter(this);
        m_pollTimer.stop();
        if (m_recorder)
            m_recorder->setRecording(false);
        m_last.reset();
        return;
    }
    if (m_preferred == Source::ownWindows
        || QGuiApplication::platformName() == QLatin1String("wayland")) {
        m_enabled = true;
        m_source = Source::ownWindows;
        qApp->installEventFilter(this);
        return;
    }
    if (!X11Support::displayOrLogOnce(loggedNoDisplay, lcMouseMonitor(),
                                      "No X11 display: the pointer is not watched"))
        return;
    m_enabled = true;
    if (m_preferred == Source::record && startRecording()) {
        m_source = Source::record;
        return;
    }
    if (!startPolling()) {
        m_enabled = false;
        return;
    }
    m_source = Source::poll;
}

bool GlobalMouseMonitor::startPolling()
{
    if (!m_pollConnection) {
        auto connection = std::make_unique<PollConnection>();
        connection->display = XOpenDisplay(DisplayString(X11Support::qtDisplay()));
        if (!connection->display)
            return false;
        m_pollConnection = std::move(connection);
    }
    // The baseline: only a change from it is a move.
    if (const auto pointer = X11Support::queryPointer(m_pollConnection->display))
        m_last = pointer->position;
    m_pollTimer.start(pollIntervalMs, this);
    return true;
}

bool GlobalMouseMonitor::startRecording()
{
    if (!m_recorder) {
        m_recorder = new MotionRecorder(this);
        connect(m_recorder, &MotionRecorder::moved, this, &GlobalMouseMonitor::report);
    }
    if (!m_recorder->isAvailable()) {
        if (!loggedNoRecord) {
            loggedNoRecord = true;
            qCInfo(lcMouseMonitor, "The X server records no pointer motion for us: the pointer "
                                   "is polled instead");
        }
        return false;
    }
    m_recorder->setRecording(true);
    return true;
}

void GlobalMouseMonitor::watchWindow(QWindow *window)
{
    m_window = window;
    m_lastSeen.reset();
}

bool GlobalMouseMonitor::isEnabled() const
{
    return m_enabled;
}

std::optional<GlobalMouseMonitor::Source> GlobalMouseMonitor::source() const
{
    return m_source;
}

void GlobalMouseMonitor::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_pollTimer.timerId())
        poll();
    else
        QObject::timerEvent(event);
}

void GlobalMouseMonitor::poll()
{
    const std::optional<X11Support::PointerState> pointer = X11Support::queryPointer(
        m_pollConnection->display);
    if (!pointer || pointer->position == m_last)
        return;
    m_last = pointer->position;
    report(pointer->position, pointer->buttonHeld);
}

bool GlobalMouseMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // The window's own events, once each: its widgets get copies of them. Only the watched
    // window's count: another window of ours (the launch splash, pinned by the compositor at the
    // output's corner) reports positions that are not where the pointer is against the pill.
    if (!m_enabled || !watched->isWindowType() || watched != m_window)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        const auto *pointer = static_cast<const QSinglePointEvent *>(event);
        m_lastSeen = pointer->globalPosition();
        QtScreens::setPointerLeftAt(std::nullopt);
        if (pointer->buttons() == Qt::NoButton) {
            emit pointerMoved(
                ScreenCoordinates::pointerFromQt(*m_lastSeen, QtScreens::primaryGeometry()));
        }
    } else if (event->type() == QEvent::Leave && m_lastSeen) {
        const QRectF frame = static_cast<QWindow *>(watched)->geometry();
        const QPointF p = *m_lastSeen;
        if (!frame.contains(p)) {
            // The window shrank away from under a pointer that stood still (the panel closing
            // under it): the pointer is where it was seen, not just past the new, smaller frame,
            // which beside the pill would open the panel again.
            QtScreens::setPointerLeftAt(p);
            emit pointerMoved(ScreenCoordinates::pointerFromQt(p, QtScreens::primaryGeometry()));
            return QObject::eventFilter(watched, event);
        }
        // Nothing tells where it went: it crossed the edge nearest to where it was last seen, and
        // is taken to be just past it, so the panel's leave rule sees it outside.
        const qreal toLeft = p.x() - frame.left(), toRight = frame.right() - p.x();
        const qreal toTop = p.y() - frame.top(), toBottom = frame.bottom() - p.y();
        const qreal nearest = std::min({toLeft, toRight, toTop, toBottom});
        QPointF past = p;
        if (nearest == toLeft)
            past.setX(frame.left() - 1);
        else if (nearest == toRight)
            past.setX(frame.right() + 2);
        else if (nearest == toTop)
            past.setY(frame.top() - 1);
        else
            past.setY(frame.bottom() + 2);
        QtScreens::setPointerLeftAt(past);
        emit pointerMoved(ScreenCoordinates::pointerFromQt(past, QtScreens::primaryGeometry()));
    }
    return QObject::eventFilter(watched, event);
}

void GlobalMouseMonitor::report(QPoint rootPosition, bool buttonHeld)
{
    // A drag is no mouse move: where it ends counts as seen, and the next move is reported.
    if (!m_enabled || buttonHeld)
        return;
    emit pointerMoved(QtScreens::pointerFromNative(rootPosition));
}

} // namespace wendlark
