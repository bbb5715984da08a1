/*
 * Starts a program apart from this process through SessionSpawn, with the marker variable set to 1
 * in the child's environment alone and its output optionally sent to a new log file, then lets the
 * caller poll whether it has ended. start builds argv and envp from byte arrays that local vectors
 * keep alive until the spawn returns, records the pid or an error text, and clears the log path
 * when the file cannot be opened. hasEnded reaps the child without blocking and remembers the
 * result.
 */
#include "shell/ApartLaunch.h"

#include "base/SessionSpawn.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
        // Any marker already inherited is dropped, so the child sees it exactly once.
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
    // argv[0] is the program path in file-name encoding; the arguments use the local 8-bit
    // encoding.
    std::vector<QByteArray> argumentBytes{programBytes};
    for (const QString &argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    // The pointers stay valid because argumentBytes is not changed after this.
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
    // The mode given to open applies only to a new file and under the umask; fchmod sets 0600 on
    // an existing one too.
    if (logFd >= 0)
        ::fchmod(logFd, 0600);
    else
        m_logPath.clear();

    // A nonzero result is read as an errno value for strerror.
    const int result = SessionSpawn::start(&m_pid, programBytes.constData(), argv.data(), envp.data(),
                                           logFd);
    // Closes only this process's copy of the log descriptor.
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
    // Without a running pid, as before start or after a failed one, or once ended, the stored flag
    // answers.
    if (m_pid <= 0 || m_ended)
        return m_ended;
    pid_t reaped;
    do {
        // WNOHANG returns 0 while the child runs; an interrupted call is retried.
        reaped = ::waitpid(m_pid, nullptr, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    // 0 or any error other than EINTR leaves the flag false, so the next call asks again.
    m_ended = reaped == m_pid;
    return m_ended;
}

} // namespace wendlark
