#pragma once

#include <QByteArrayView>

#include <dirent.h>
#include <optional>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace wendlark {

// Finds processes by terminal session through /proc, and signals one only while it still belongs
// to the session it was found in. It keeps /proc open and a descriptor in reserve, so a daemon
// whose table is full can still end the jobs of a session it closes.
class ProcessScan {
public:
    struct Stat {
        char state = '?';
        pid_t group = 0;
        pid_t session = 0;
    };
    // The fields of a /proc/<pid>/stat text that matter here; empty when it does not parse.
    static std::optional<Stat> parseStat(QByteArrayView text);

    ProcessScan();
    ~ProcessScan();
    ProcessScan(const ProcessScan &) = delete;
    ProcessScan &operator=(const ProcessScan &) = delete;

    // The processes that are not zombies, by session id, for the sessions asked about; false
    // when /proc cannot be read (the map is then incomplete).
    bool collect(const std::unordered_set<pid_t> &sessions,
                 std::unordered_map<pid_t, std::vector<pid_t>> &members);
    // Sends `signal` to `pid` if it is then still a process of session `session`. The check and
    // the signal name the same process (a pidfd), so a pid reused in between is never hit.
    void signalMember(pid_t pid, pid_t session, int signal);

private:
    std::optional<Stat> readStat(pid_t pid);
    // Runs `open` again with the reserve given up when the table is full.
    template<typename Open>
    int withReserve(Open open);
    void restoreReserve();

    DIR *m_proc = nullptr;
    int m_reserve[2] = {-1, -1}; // a pidfd and a stat file at once
};

} // namespace wendlark
