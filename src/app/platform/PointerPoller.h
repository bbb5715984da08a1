#pragma once

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <optional>

namespace wendlark {

// The global mouse-moved monitor: polls the pointer about 30 times a second while enabled (while
// the panel is collapsed) and reports each new position in the panel's screen space (bottom-left
// origin, y up). Polling, because X11 produces no raw motion for absolute pointer moves (tablets,
// xdotool). Like a mouse-moved event, a report needs a move: the position found on enabling is
// only the baseline. Without an X11 display it logs once and reports nothing.
class PointerPoller : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultIntervalMs = 33;

    explicit PointerPoller(QObject *parent = nullptr);

    void setEnabled(bool enabled);
    bool isEnabled() const;
    void setInterval(int milliseconds);

signals:
    void pointerMoved(QPointF position);

private:
    std::optional<QPointF> currentPosition() const;
    void poll();

    QTimer m_timer;
    std::optional<QPointF> m_last;
};

} // namespace wendlark
