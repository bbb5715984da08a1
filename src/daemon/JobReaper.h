#pragma once

#include "ProcessScan.h"

#include <QtGlobal>

#include <sys/types.h>
#include <unordered_set>
#include <vector>

namespace wendlark {

// Ends every process of a closed session's terminal: every process whose session id is the
// shell's, whatever its process group, gets SIGHUP (and SIGCONT, so a stopped job hears it), and
// what is left after the grace gets SIGKILL, again until nothing is left. Only then is the shell
// reaped: until it is, its pid, and so the session id, cannot pass to another process, so
// nothing outside the session is ever signalled.
class JobReaper {
public:
    // What a closed session's processes get between SIGHUP and SIGKILL.
    static constexpr qint64 kKillGraceMs = 2000;

    // `leader` is the shell of a closed session, alive or exited but not reaped; from now on it is
    // the reaper's to reap.
    void close(pid_t leader, qint64 now);
    // Whether a process other than the exited, unreaped `leader` is still in its session. True
    // when that cannot be told.
    bool hasJobs(pid_t leader);
    // A child exited: the sessions in their grace may be empty already.
    void childExited() { m_checkEarly = true; }
    void run(qint64 now);
    // Monotonic milliseconds of the next work; LLONG_MAX when there is none.
    qint64 nextDeadline() const;

    // At shutdown: SIGHUP to the sessions of these unreaped shells, with no grace to follow,
    // and SIGKILL to what is left of the sessions closed before.
    void stop(const std::unordered_set<pid_t> &leaders);

private:
    enum class Phase { HangUp, Grace, Killing };
    struct Entry {
        pid_t leader;
        Phase phase;
        qint64 killAt;
        qint64 nextCheck;
    };
    // True when the entry is done.
    bool advance(Entry &entry, const std::vector<pid_t> &members, qint64 now);
    bool advanceBlind(Entry &entry, qint64 now);
    void signalAll(pid_t leader, const std::vector<pid_t> &members, int signal);
    // True when the leader is reaped (or was not ours to reap).
    bool reap(Entry &entry, qint64 now);

    ProcessScan m_scan;
    std::vector<Entry> m_entries;
    bool m_checkEarly = false;
};

} // namespace wendlark
