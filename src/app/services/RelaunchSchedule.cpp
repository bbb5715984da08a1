/*
 * Hands out restart waits: started() records when a run began, and ended() returns the pending
 * wait and doubles the next one, up to the cap.
 */
#include "services/RelaunchSchedule.h"

#include <algorithm>

namespace wendlark {

RelaunchSchedule::RelaunchSchedule(std::chrono::nanoseconds first, std::chrono::nanoseconds most,
                                   std::chrono::nanoseconds stableAfter)
    : m_first(first)
    , m_most(std::max(first, most))
    , m_stableAfter(stableAfter)
    , m_next(first)
{
}

void RelaunchSchedule::started(TimePoint at)
{
    m_startedAt = at;
}

std::chrono::nanoseconds RelaunchSchedule::ended(TimePoint at)
{
    if (at - m_startedAt >= m_stableAfter)
        m_next = m_first;
    const std::chrono::nanoseconds wait = m_next;
    // For example, with first 1 s and most 5 s, runs that keep dying early get waits of 1, 2, 4,
    // 5, 5 s.
    m_next = std::min(wait * 2, m_most);
    return wait;
}

} // namespace wendlark
