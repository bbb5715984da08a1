#pragma once

#include <QList>
#include <QtGlobal>
#include <QScopeGuard>

#include <csignal>
#include <sys/types.h>

namespace wendlark::test {

// The processes of terminal session `sid` that are not zombies.
QList<pid_t> sessionMembers(pid_t sid);
// The foreground process group of the process's controlling terminal, -1 when none.
pid_t foregroundGroup(pid_t pid);
// What the processes of terminal session `sid` have written so far, from their I/O counters.
qint64 bytesWrittenBySession(pid_t sid);
// Gone or a zombie: a shell orphaned by a stopped daemon waits for whoever adopted it.
bool processGone(pid_t pid, int timeoutMs);
// Polls until no process of terminal session `sid` is left; the processes left at the deadline.
QList<pid_t> membersLeftAfter(pid_t sid, int timeoutMs);

// On every way out of a test, what it started in terminal session `sid` and the daemon failed to
// end is ended by pid.
inline auto endLeftovers(pid_t sid)
{
    return qScopeGuard([sid] {
        for (pid_t pid : sessionMembers(sid))
            ::kill(pid, SIGKILL);
    });
}

} // namespace wendlark::test
