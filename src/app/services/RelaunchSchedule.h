#pragma once

#include <chrono>

namespace wendlark {

// How long the launcher waits before it starts the daemon again: the first delay after a daemon
// that ran a while, doubling up to the most while the daemon keeps dying soon after its start, so
// a daemon that cannot run is not started again and again at once.
class RelaunchSchedule {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `stableAfter`: a daemon that ran this long is no longer dying at its start.
    RelaunchSchedule(std::chrono::nanoseconds first, std::chrono::nanoseconds most,
                     std::chrono::nanoseconds stableAfter);

    // A daemon was started at `at`.
    void started(TimePoint at);
    // The daemon ended at `at`: the wait before the next start.
    std::chrono::nanoseconds ended(TimePoint at);

private:
    std::chrono::nanoseconds m_first;
    std::chrono::nanoseconds m_most;
    std::chrono::nanoseconds m_stableAfter;
    std::chrono::nanoseconds m_next;
    TimePoint m_startedAt;
};

} // namespace wendlark
