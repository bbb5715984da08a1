#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QWindow>

#include <memory>
#include <optional>

namespace wendlark {

class MotionRecorder;

// The global mouse-moved monitor: while enabled it reports each
// move of the pointer, wherever it goes, in the panel's screen space (bottom-left origin, y up).
// The moves are the X server's own record of them (MotionRecorder), as they happen, so nothing
// runs while the pointer rests. Where the server records nothing, the pointer is polled every
// pollIntervalMs instead, on a connection of its own (asking on Qt's would wake Qt's reader
// thread too); the poll's timer events go to the monitor itself. Like a mouse-moved event, a
// report needs a move (for the poll, the position found on enabling is only the baseline), and a
// move with a mouse button held is a drag, not reported. Without an X11 display it logs once and
// reports nothing, but on native Wayland it reports the moves over the one window of ours it is
// told to watch (the pill's and panel's).
class GlobalMouseMonitor : public QObject {
    Q_OBJECT

public:
    enum class Source {
        record, // the server's record of every motion
        poll, // the pointer, asked of the server every pollIntervalMs
        // On native Wayland, where no client sees the pointer elsewhere: the moves over the
        // watched window of ours (the pill's strip is ours), from Qt's events. Preferred, it is
        // used on any platform (for tests without a display).
        ownWindows,
    };
    // Well inside the hover delay a user notices (150 ms).
    static constexpr int pollIntervalMs = 50;

    explicit GlobalMouseMonitor(QObject *parent = nullptr);
    // `preferred` poll polls even where the server records (for tests of the fallback).
    explicit GlobalMouseMonitor(Source preferred, QObject *parent = nullptr);
    ~GlobalMouseMonitor() override;

    void setEnabled(bool enabled);
    // The window whose pointer events count where the source is ownWindows; none counts before.
    void watchWindow(QWindow *window);
    bool isEnabled() const;
    // Where the moves come from; nothing before the first enabling on X11.
    std::optional<Source> source() const;

signals:
    void pointerMoved(QPointF position);

protected:
    void timerEvent(QTimerEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct PollConnection;

    bool startRecording();
    bool startPolling();
    void poll();
    void report(QPoint rootPosition, bool buttonHeld);

    Source m_preferred;
    QPointer<QWindow> m_window;
    // On native Wayland: where the pointer was last seen over our windows, in Qt's global space.
    std::optional<QPointF> m_lastSeen;
    std::optional<Source> m_source;
    MotionRecorder *m_recorder = nullptr;
    std::unique_ptr<PollConnection> m_pollConnection;
    QBasicTimer m_pollTimer;
    bool m_enabled = false;
    std::optional<QPoint> m_last; // the poll's last position, in root window coordinates
};

} // namespace wendlark
