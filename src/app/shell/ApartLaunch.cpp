#include "shell/ApartLaunch.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace wendlark {

namespace {

// The caller's environment with the marker added, for the child alone.
std::vector<QByteArray> markedEnvironment()
{
    std::vector<QByteArray> entries;
    const QByteArray prefix = QByteArray(ApartLaunch::markerVariable) + '=';
    for (char **entry = environ; *entry; ++entry) {
        if (!QByteArray(*entry).startsWith(prefix))
            entries.emplace_back(*entry);
    }
    entries.push_back(prefix + '1');
    return entries;
}

} // namespace

bool ApartLaunch::start(const QString &program, const QStringList &arguments, const QString &logPath)
{
    m_logPath = logPath;
    const QByteArray programBytes = QFile::encodeName(program);
    std::vector<QByteArray> argumentBytes{programBytes};
    for (const QString &argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes = markedEnvironment();
    std::vector<char *> envp;
    for (QByteArray &entry : environmentBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Never written through a link that someone else placed there.
    const int logFd = logPath.isEmpty()
                        ? -1
                        : ::open(QFile::encodeName(logPath).constData(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (logFd >= 0)
        ::fchmod(logFd, 0600);
    else
        m_logPath.clear();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (logFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, logFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // Whatever else the caller holds open (a script's other pipes) is none of the application's.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: a hang-up of the caller's terminal, or a signal to the caller's
    // process group, never reaches it.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    sigfillset(&signalSet);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);

    const int result = posix_spawn(&m_pid, programBytes.constData(), &actions, &attributes, argv.data(),
                                   envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (logFd >= 0)
        ::close(logFd);
    if (result != 0) {
        m_pid = -1;
        m_error = QString::fromLocal8Bit(std::strerror(result));
        return false;
    }
    return true;
}

bool ApartLaunch::hasEnded()
{
    if (m_pid <= 0 || m_ended)
        return m_ended;
    pid_t reaped;
    do {
        reaped = ::waitpid(m_pid, nullptr, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    m_ended = reaped == m_pid;
    return m_ended;
}

} // namespace wendlark
