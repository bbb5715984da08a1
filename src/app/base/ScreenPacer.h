#pragma once

#include <QtGlobal>

#include <optional>

namespace wendlark {

// When a screen that keeps changing is shown again. The first change after a quiet spell is
// shown at once, so a typed key's echo never waits; while changes keep arriving closer together
// than the quiet spell (a flood), at most one screen goes per interval, and the screen that ends
// a flood's wait holds every change before it, so the last state always goes. The quiet spell is
// at most the interval. Pure: the caller brings the clock and the timer.
class ScreenPacer {
public:
    ScreenPacer(qint64 intervalMs, qint64 quietMs);

    // A change at nowMs: 0 when its screen is to go now; the milliseconds until the screen that
    // will hold it, for the caller to wait and then send; nothing when a screen already waits
    // and will hold it.
    std::optional<qint64> changed(qint64 nowMs);
    // A screen went at nowMs (it holds every change so far; a waiting one is no longer due).
    void sent(qint64 nowMs);
    bool waiting() const { return m_waiting; }

private:
    qint64 m_intervalMs;
    qint64 m_quietMs;
    qint64 m_lastSentMs = -1;
    qint64 m_lastChangeMs = -1;
    bool m_waiting = false;
};

} // namespace wendlark
