#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>
#include <sys/types.h>

namespace wendlark {

// What a process has cost so far, read from /proc: CPU in clock ticks (utime + stime, threads that
// ended included), CPU in nanoseconds and context switches summed over the threads alive now.
struct ProcessTicks {
    qint64 ticks = 0;
    qint64 runNs = 0;
    qint64 switches = 0; // voluntary and nonvoluntary: each one a wakeup or a preemption
    bool valid = false;
    // Per thread ("tid name"): so a wakeup can be put down to the thread that woke. In a
    // difference, a thread that started or ended in between counts its switches since it began.
    QMap<QString, qint64> threadSwitches;

    static ProcessTicks of(pid_t pid);
    // User and system time so far, in seconds: the ticks alone, read from one file. 0 when the
    // process cannot be read.
    static double cpuSeconds(pid_t pid);
    ProcessTicks operator-(const ProcessTicks &earlier) const;
};

} // namespace wendlark
