#pragma once

#include <algorithm>
#include <ctime>

// The calling thread's CPU time rather than the wall clock: the figures stay comparable on a
// machine that is busy with other work. Everything a benchmark times with it (painting included)
// runs on that thread.
namespace wendlark::ThreadClock {

inline double seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The best of `runs` runs of `steps` calls of `step(i)`, in seconds of thread CPU time a call:
// the best, since other work on the machine only ever adds. `betweenRuns` runs after each run,
// outside the time.
template<typename Step, typename BetweenRuns>
double bestSecondsPerStep(int runs, int steps, Step step, BetweenRuns betweenRuns)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const double start = seconds();
        for (int i = 0; i < steps; ++i)
            step(i);
        best = std::min(best, (seconds() - start) / steps);
        betweenRuns();
    }
    return best;
}

template<typename Step>
double bestSecondsPerStep(int runs, int steps, Step step)
{
    return bestSecondsPerStep(runs, steps, step, [] {});
}

} // namespace wendlark::ThreadClock
