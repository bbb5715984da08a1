/*
 * Reads what runs in the foreground of one pty. `read` takes the terminal's modes, asks for its
 * foreground group and names that group's program from /proc. It names none when the group is the
 * shell's own and the shell still runs its executable, or the daemon's before exec. Naming tries
 * argv[0] from cmdline, then comm for a process that is neither zombie nor dead. When the group's
 * leader has no name, `programOfGroup` scans /proc for another member of the same group and
 * session. That result is cached per group, so it runs once until a named look resets it.
 */
#include "ForegroundReader.h"

#include "ProcessScan.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace wendlark {

namespace {

// argv[0] comes first in a command line; the rest (which may be long) is never needed.
constexpr qsizetype kCommandLineBytes = 4096;

// Reads from the start up to `limit` bytes, looping because a /proc file may return less per read.
// A failed open gives an empty array, and a failed read keeps what came before it.
QByteArray readStart(const char *path, qsizetype limit)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text(limit, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, text.data() + got, size_t(limit - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    text.truncate(got);
    return text;
}

} // namespace

ForegroundReader::ForegroundReader(const QByteArray &shellPath) : m_shell(idOf(shellPath.constData()))
{
}

// A file is identified by device and inode; `known` stays false when stat fails.
ForegroundReader::FileId ForegroundReader::idOf(const char *path)
{
    struct stat info {};
    if (::stat(path, &info) != 0)
        return {};
    return {info.st_dev, info.st_ino, true};
}

QString ForegroundReader::nameOf(pid_t pid)
{
    // Room for "/proc/", any pid's digits and the longest suffix used here.
    char path[40];
    std::snprintf(path, sizeof(path), "/proc/%d/cmdline", int(pid));
    const QByteArray commandLine = readStart(path, kCommandLineBytes);
    if (!commandLine.isEmpty())
        return programName(commandLine, {});
    // A process without a command line: a zombie, or one that blanked it.
    std::snprintf(path, sizeof(path), "/proc/%d/stat", int(pid));
    const auto stat = ProcessScan::parseStat(readStart(path, 1024));
    // A zombie or dead process yields an empty name rather than its comm.
    if (!stat || stat->state == 'Z' || stat->state == 'X')
        return {};
    std::snprintf(path, sizeof(path), "/proc/%d/comm", int(pid));
    return programName({}, readStart(path, 64));
}

QString ForegroundReader::programName(QByteArrayView commandLine, QByteArrayView comm)
{
    QByteArrayView first = commandLine;
    // argv[0] ends at the first NUL of the command line.
    if (const qsizetype end = first.indexOf('\0'); end >= 0)
        first = first.first(end);
    // lastIndexOf gives -1 without a '/', so sliced(0) keeps everything. For example,
    // "/usr/bin/vim" becomes "vim".
    first = first.sliced(first.lastIndexOf('/') + 1);
    // A login shell's mark, not part of its name.
    if (first.startsWith('-'))
        first = first.sliced(1);
    // An empty argv[0], or a bare "-", falls back to comm, trimmed of its line feed.
    if (!first.isEmpty())
        return QString::fromUtf8(first);
    return QString::fromUtf8(comm).trimmed();
}

bool ForegroundReader::echoes(const termios &mode)
{
    // Canonical with ECHO off, as when reading a password, gives false; non-canonical gives true
    // whatever ECHO says.
    return (mode.c_lflag & ECHO) || !(mode.c_lflag & ICANON);
}

bool ForegroundReader::runsShell(pid_t shell) const
{
    // Between its fork and its exec the shell's process still runs the daemon.
    static const FileId daemon = idOf("/proc/self/exe");
    char path[40];
    std::snprintf(path, sizeof(path), "/proc/%d/exe", int(shell));
    const FileId running = idOf(path);
    // When either identity cannot be read, the shell is assumed to be itself, so the terminal
    // reads as idle rather than busy.
    if (!running.known || !m_shell.known)
        return true;
    return running == m_shell || running == daemon;
}

QString ForegroundReader::programOfGroup(pid_t group, pid_t session)
{
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return {};
    QString program;
    while (const dirent *entry = ::readdir(proc)) {
        // atoi gives 0 for "." and ".." and other non-numeric entries, which are skipped.
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        char path[40];
        std::snprintf(path, sizeof(path), "/proc/%d/stat", int(pid));
        const auto stat = ProcessScan::parseStat(readStart(path, 1024));
        // The session check keeps out processes of other terminals whose group id happens to
        // match.
        if (!stat || stat->group != group || stat->session != session || stat->state == 'Z')
            continue;
        program = nameOf(pid);
        if (!program.isEmpty())
            break;
    }
    ::closedir(proc);
    return program;
}

ForegroundReader::Facts ForegroundReader::read(int master, pid_t shell)
{
    Facts facts;
    termios mode{};
    if (::tcgetattr(master, &mode) == 0) {
        facts.echo = echoes(mode);
        facts.canonical = (mode.c_lflag & ICANON) != 0;
    }
    const pid_t group = ::tcgetpgrp(master);
    // tcgetpgrp returns -1 on failure, which counts as the shell being in front.
    facts.pid = group > 0 ? group : shell;
    // The shell itself in front: `program` stays empty.
    if (facts.pid == shell && runsShell(shell))
        return facts;
    facts.program = nameOf(facts.pid);
    if (!facts.program.isEmpty()) {
        // Cleared so that a leaderless group later seen with the same id is searched again.
        m_searchedGroup = 0;
    } else {
        // Each new leaderless group is searched once; repeated looks at it reuse
        // m_searchedProgram.
        if (facts.pid != m_searchedGroup) {
            m_searchedGroup = facts.pid;
            // The shell leads the terminal's session: its pid is the session's id.
            m_searchedProgram = programOfGroup(facts.pid, shell);
        }
        facts.program = m_searchedProgram;
    }
    return facts;
}

} // namespace wendlark
