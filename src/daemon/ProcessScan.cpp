/*
 * Finds processes by their session id through /proc and signals them. `collect` rewinds one /proc
 * directory handle kept open, reads each numeric entry's stat through `readStat`, and groups live
 * pids by session. `signalMember` checks a pid's session again just before signalling, through a
 * pidfd where the kernel has them. Descriptors held open on /dev/null are given up one at a time
 * when an open fails because the descriptor table is full. They are reopened after each scan or
 * signal.
 */
#include "ProcessScan.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

namespace wendlark {

namespace {

bool tableFull(int error)
{
    return error == EMFILE || error == ENFILE;
}

// The whole text must be a number: "" and "12a" both give nullopt.
std::optional<pid_t> number(std::string_view text)
{
    pid_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ProcessScan::Stat> ProcessScan::parseStat(QByteArrayView text)
{
    // The command name in parentheses may hold anything, ')' and spaces included: the fields
    // follow the last ')'. They are: state, parent, process group, session.
    const char *begin = text.data();
    const char *end = begin + text.size();
    const char *p = end;
    // Walks back to the last ')', so a name like "a) b" inside the parentheses does not shift the
    // fields.
    while (p > begin && p[-1] != ')')
        --p;
    // No ')' at all: not a stat line.
    if (p == begin)
        return std::nullopt;
    const auto field = [&]() {
        while (p < end && *p == ' ')
            ++p;
        const char *start = p;
        // Stops at a line feed too, in case a field ends the text.
        while (p < end && *p != ' ' && *p != '\n')
            ++p;
        return std::string_view(start, size_t(p - start));
    };
    const std::string_view state = field();
    field(); // parent
    const std::optional<pid_t> group = number(field());
    const std::optional<pid_t> session = number(field());
    // The state must be exactly one character, and both ids must parse.
    if (state.size() != 1 || !group || !session)
        return std::nullopt;
    return Stat{state.front(), *group, *session};
}

ProcessScan::ProcessScan()
{
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success fdopendir takes over the descriptor; otherwise it is closed here, and m_proc
    // stays null so collect returns false.
    if (proc >= 0 && !(m_proc = ::fdopendir(proc)))
        ::close(proc);
    restoreReserve();
}

ProcessScan::~ProcessScan()
{
    if (m_proc)
        ::closedir(m_proc);
    for (int &fd : m_reserve) {
        if (fd >= 0)
            ::close(fd);
    }
}

template<typename Open>
int ProcessScan::withReserve(Open open)
{
    int fd = open();
    for (int &spare : m_reserve) {
        // Retries only while the table is full, freeing one spare each time; any other error, or
        // running out of spares, returns the failed fd.
        if (fd >= 0 || !tableFull(errno) || spare < 0)
            break;
        ::close(spare);
        spare = -1;
        fd = open();
    }
    return fd;
}

void ProcessScan::restoreReserve()
{
    for (int &fd : m_reserve) {
        if (fd < 0)
            fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
}

std::optional<ProcessScan::Stat> ProcessScan::readStat(pid_t pid)
{
    if (!m_proc)
        return std::nullopt;
    char path[32];
    std::snprintf(path, sizeof(path), "%d/stat", int(pid));
    // Opened relative to the held /proc handle, hence the "%d/stat" path without the "/proc/"
    // prefix.
    const int fd = withReserve([&] { return ::openat(::dirfd(m_proc), path, O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        return std::nullopt;
    char text[1024];
    ssize_t n;
    do {
        n = ::read(fd, text, sizeof(text));
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    return parseStat(QByteArrayView(text, n));
}

bool ProcessScan::collect(const std::unordered_set<pid_t> &sessions,
                          std::unordered_map<pid_t, std::vector<pid_t>> &members)
{
    if (!m_proc)
        return false;
    ::rewinddir(m_proc);
    while (const dirent *entry = ::readdir(m_proc)) {
        const std::optional<pid_t> pid = number(entry->d_name);
        if (!pid)
            continue;
        const std::optional<Stat> stat = readStat(*pid);
        // Zombies and dead processes are left out. A session with no live member gets no key, so
        // `members[leader]` in the caller yields an empty list.
        if (stat && stat->state != 'Z' && stat->state != 'X' && sessions.contains(stat->session))
            members[stat->session].push_back(*pid);
    }
    // Refills any spares given up during the scan.
    restoreReserve();
    return true;
}

void ProcessScan::signalMember(pid_t pid, pid_t session, int signal)
{
    // Never signals pid 1, non-positive pids or the daemon itself.
    if (pid <= 1 || pid == ::getpid())
        return;
    // The pidfd names the process that was checked; if that pid exits and is reused, sending
    // through the pidfd does not reach the newcomer.
    const int pidfd = withReserve([&] { return int(::syscall(SYS_pidfd_open, pid, 0)); });
    // Any other pidfd_open failure, such as the process being gone, sends nothing.
    if (pidfd < 0 && errno == ENOSYS) {
        // A kernel without pidfds: the check and the signal name the pid only.
        if (const auto stat = readStat(pid); stat && stat->session == session)
            ::kill(pid, signal);
    } else if (pidfd >= 0) {
        if (const auto stat = readStat(pid); stat && stat->session == session)
            ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
        ::close(pidfd);
    }
    restoreReserve();
}

} // namespace wendlark
