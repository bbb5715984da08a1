/*
 * Holds the level in thousandths of a unit, so a rate of N units a second adds exactly N
 * thousandths each millisecond. levelAt works out the refill since the last paid time without
 * changing anything; after construction, only take moves the stored level and time.
 */
#include "base/RateBudget.h"

#include <algorithm>

namespace wendlark {

RateBudget::RateBudget(qint64 capacity, qint64 perSecond)
    : m_capacityMilli(std::max<qint64>(capacity, 0) * 1000)
    , m_perSecond(std::max<qint64>(perSecond, 0))
    , m_levelMilli(m_capacityMilli)
{
}

qint64 RateBudget::levelAt(qint64 nowMs) const
{
    if (m_atMs < 0 || nowMs <= m_atMs || m_perSecond == 0)
        return m_levelMilli;
    const qint64 elapsed = nowMs - m_atMs;
    // Past the time a refill from empty takes, the budget is full (and the product cannot overflow).
    if (elapsed >= m_capacityMilli / m_perSecond + 1)
        return m_capacityMilli;
    return std::min(m_capacityMilli, m_levelMilli + elapsed * m_perSecond);
}

bool RateBudget::take(qint64 amount, qint64 nowMs)
{
    const qint64 level = levelAt(nowMs);
    m_levelMilli = level;
    m_atMs = std::max(m_atMs, nowMs);
    const qint64 cost = std::max<qint64>(amount, 0) * 1000;
    if (cost > level)
        return false;
    m_levelMilli = level - cost;
    return true;
}

qint64 RateBudget::waitFor(qint64 amount, qint64 nowMs) const
{
    const qint64 cost = std::max<qint64>(amount, 0) * 1000;
    if (cost > m_capacityMilli)
        return -1;
    const qint64 missing = cost - levelAt(nowMs);
    if (missing <= 0)
        return 0;
    if (m_perSecond == 0)
        return -1;
    // Rounded up: 1000 thousandths missing at 3 a second waits 334 ms, not 333.
    return (missing + m_perSecond - 1) / m_perSecond;
}

} // namespace wendlark
