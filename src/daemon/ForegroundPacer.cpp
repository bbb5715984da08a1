#include "ForegroundPacer.h"

#include <algorithm>

namespace wendlark {

void ForegroundPacer::moved(qint64 now)
{
    m_lastMove = now;
    m_followedUp = false;
    if (!m_pending) {
        m_pending = true;
        m_due = std::max(now + kSettleMs, m_lastLook + kIntervalMs);
    }
}

std::optional<qint64> ForegroundPacer::due() const
{
    return m_pending ? std::optional<qint64>(m_due) : std::nullopt;
}

void ForegroundPacer::looked(qint64 now, bool changed)
{
    m_lastLook = now;
    // A movement less than the settling time before this look may not show in it yet.
    const bool uncovered = m_lastMove > now - kSettleMs;
    const bool followUp = changed && !m_followedUp;
    m_followedUp = m_followedUp || followUp;
    m_pending = uncovered || followUp;
    m_due = now + kIntervalMs;
}

} // namespace wendlark
