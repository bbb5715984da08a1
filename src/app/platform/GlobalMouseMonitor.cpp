#include "platform/GlobalMouseMonitor.h"

#include "platform/MotionRecorder.h"
#include "platform/QtScreens.h"

#include <QLoggingCategory>
#include <QTimerEvent>

#include "platform/X11Support.h"

namespace wendlark {

namespace {

Q_LOGGING_CATEGORY(lcMouseMonitor, "com.wendlark.GlobalMouseMonitor", QtInfoMsg)

bool loggedNoDisplay = false;
bool loggedNoRecord = false;

} // namespace

GlobalMouseMonitor::GlobalMouseMonitor(QObject *parent)
    : GlobalMouseMonitor(Source::record, parent)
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
    : QObject(parent), m_preferred(preferred)
{
}

GlobalMouseMonitor::~GlobalMouseMonitor() = default;

void GlobalMouseMonitor::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    if (!enabled) {
        m_enabled = false;
        m_pollTimer.stop();
        if (m_recorder)
            m_recorder->setRecording(false);
        m_last.reset();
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
    const std::optional<X11Support::PointerState> pointer =
        X11Support::queryPointer(m_pollConnection->display);
    if (!pointer || pointer->position == m_last)
        return;
    m_last = pointer->position;
    report(pointer->position, pointer->buttonHeld);
}

void GlobalMouseMonitor::report(QPoint rootPosition, bool buttonHeld)
{
    // A drag is no mouse move: where it ends counts as seen, and the next move is reported.
    if (!m_enabled || buttonHeld)
        return;
    emit pointerMoved(QtScreens::pointerFromNative(rootPosition));
}

} // namespace wendlark
