#pragma once

#include "TestWaits.h"

#include <QProcess>

namespace wendlark::test {

// Waits up to `graceMs` for a process that was told to go, then kills it.
inline void awaitOrKill(QProcess &process, int graceMs)
{
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished();
    }
}

// Ends a process the test started, by its pid: asked to go first, so it can leave its logs,
// then killed if it has not gone within `graceMs`.
inline void endProcess(QProcess &process, int graceMs = waitMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    awaitOrKill(process, graceMs);
}

// Ends a process that reads its orders from its input (the tests' input tools) as it expects:
// its input closes, and it is killed only if it has not gone within `graceMs` after that.
inline void endByClosingInput(QProcess &process, int graceMs = waitMs)
{
    process.closeWriteChannel();
    awaitOrKill(process, graceMs);
}

// A process of the test's own, ended when the test lets it go.
class OwnProcess {
public:
    OwnProcess() = default;
    OwnProcess(const OwnProcess &) = delete;
    OwnProcess &operator=(const OwnProcess &) = delete;
    ~OwnProcess() { stop(); }
    void stop() { endProcess(process); }
    QProcess process;
};

} // namespace wendlark::test
