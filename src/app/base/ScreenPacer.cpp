#include "base/ScreenPacer.h"

#include <algorithm>

namespace wendlark {

ScreenPacer::ScreenPacer(qint64 intervalMs, qint64 quietMs)
    : m_intervalMs(intervalMs)
    , m_quietMs(std::min(quietMs, intervalMs))
{
}

std::optional<qint64> ScreenPacer::changed(qint64 nowMs)
{
    const bool afterQuietSpell = m_lastChangeMs < 0 || nowMs - m_lastChangeMs >= m_quietMs;
    m_lastChangeMs = nowMs;
    if (m_waiting)
        return std::nullopt;
    // Measured from the last change, not the last screen: a screen that ended a flood's wait a
    // moment ago does not hold back a key typed after the flood stopped.
    if (m_lastSentMs < 0 || afterQuietSpell || nowMs - m_lastSentMs >= m_intervalMs)
        return 0;
    m_waiting = true;
    return m_lastSentMs + m_intervalMs - nowMs;
}

void ScreenPacer::sent(qint64 nowMs)
{
    m_lastSentMs = nowMs;
    m_waiting = false;
}

} // namespace wendlark
