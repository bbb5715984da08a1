#include "JobReaper.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <sys/wait.h>

namespace wendlark {

namespace {

// How soon a session is looked at again after SIGKILL, until nothing of it is left.
constexpr qint64 kRecheckMs = 50;

} // namespace

void JobReaper::close(pid_t leader, qint64 now)
{
    m_entries.push_back({leader, Phase::HangUp, now + kKillGraceMs, now});
}

bool JobReaper::hasJobs(pid_t leader)
{
    std::unordered_map<pid_t, std::vector<pid_t>> members;
    if (!m_scan.collect({leader}, members))
        return true;
    const std::vector<pid_t> &found = members[leader];
    return std::any_of(found.begin(), found.end(), [&](pid_t pid) { return pid != leader; });
}

void JobReaper::run(qint64 now)
{
    std::unordered_set<pid_t> due;
    for (const Entry &entry : m_entries) {
        if (now >= entry.nextCheck || (m_checkEarly && entry.phase == Phase::Grace))
            due.insert(entry.leader);
    }
    m_checkEarly = false;
    if (due.empty())
        return;
    // One pass over /proc for every session due, however many were closed at once.
    std::unordered_map<pid_t, std::vector<pid_t>> members;
    const bool scanned = m_scan.collect(due, members);
    std::erase_if(m_entries, [&](Entry &entry) {
        if (!due.contains(entry.leader))
            return false;
        return scanned ? advance(entry, members[entry.leader], now) : advanceBlind(entry, now);
    });
}

bool JobReaper::advance(Entry &entry, const std::vector<pid_t> &members, qint64 now)
{
    if (entry.phase == Phase::HangUp) {
        signalAll(entry.leader, members, SIGHUP);
        signalAll(entry.leader, members, SIGCONT);
        entry.phase = Phase::Grace;
        entry.nextCheck = entry.killAt;
        return members.empty() && reap(entry, now);
    }
    if (members.empty())
        return reap(entry, now);
    if (now < entry.killAt)
        return false; // looked at early: jobs are still there
    signalAll(entry.leader, members, SIGKILL);
    entry.phase = Phase::Killing;
    entry.nextCheck = now + kRecheckMs;
    return false;
}

bool JobReaper::advanceBlind(Entry &entry, qint64 now)
{
    // Without /proc only the shell's own process group can be reached. The shell is unreaped, so
    // its group id is still its own.
    const int signal = now >= entry.killAt ? SIGKILL : SIGHUP;
    ::kill(-entry.leader, signal);
    ::kill(entry.leader, signal);
    if (signal == SIGHUP) {
        entry.phase = Phase::Grace;
        entry.nextCheck = entry.killAt;
        return false;
    }
    entry.phase = Phase::Killing;
    return reap(entry, now);
}

void JobReaper::signalAll(pid_t leader, const std::vector<pid_t> &members, int signal)
{
    for (pid_t pid : members)
        m_scan.signalMember(pid, leader, signal);
}

bool JobReaper::reap(Entry &entry, qint64 now)
{
    int status = 0;
    if (::waitpid(entry.leader, &status, WNOHANG) != 0)
        return true; // reaped, or not a child of ours
    entry.nextCheck = now + kRecheckMs; // still on its way out
    return false;
}

qint64 JobReaper::nextDeadline() const
{
    qint64 next = LLONG_MAX;
    for (const Entry &entry : m_entries)
        next = std::min(next, entry.nextCheck);
    return next;
}

void JobReaper::stop(const std::unordered_set<pid_t> &leaders)
{
    std::unordered_set<pid_t> all = leaders;
    for (const Entry &entry : m_entries)
        all.insert(entry.leader);
    std::unordered_map<pid_t, std::vector<pid_t>> members;
    const bool scanned = m_scan.collect(all, members);
    for (pid_t leader : all) {
        const int signal = leaders.contains(leader) ? SIGHUP : SIGKILL;
        if (!scanned) {
            ::kill(-leader, signal);
            ::kill(leader, signal);
            continue;
        }
        signalAll(leader, members[leader], signal);
        if (signal == SIGHUP)
            signalAll(leader, members[leader], SIGCONT);
    }
    m_entries.clear();
}

} // namespace wendlark
