#include "DaemonCommandLine.h"
#include "Log.h"
#include "protocol/DaemonPaths.h"
#include "Server.h"

#include <QFile>

#include <climits>
#include <csignal>
#include <cstdio>
#include <linux/close_range.h>
#include <malloc.h>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using wendlark::DaemonPaths;

constexpr int kLargeAllocation = 1024 * 1024;

int print(std::FILE *stream, const QString &text, int status)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    return status;
}

// The socket named on the command line, else the user's own (the rule the app follows too).
// Empty when neither can be used, after saying why.
QByteArray socketPathFrom(const QByteArray &named)
{
    if (!named.isEmpty()) {
        if (DaemonPaths::socketPathFits(named))
            return named;
        wendlark::log::line("%s", qPrintable(DaemonPaths::socketPathTooLong(named)));
        return QByteArray();
    }
    const DaemonPaths paths = DaemonPaths::forCurrentUser();
    if (!paths.isUsable()) {
        wendlark::log::line("%s", qPrintable(paths.error));
        return QByteArray();
    }
    return QFile::encodeName(paths.socketPath);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    using wendlark::DaemonCommandLine;
    const DaemonCommandLine command = DaemonCommandLine::parse(arguments);
    switch (command.action) {
    case DaemonCommandLine::Action::help:
        return print(stdout, DaemonCommandLine::usage(), DaemonCommandLine::answeredStatus);
    case DaemonCommandLine::Action::version:
        return print(stdout, DaemonCommandLine::versionText(), DaemonCommandLine::answeredStatus);
    case DaemonCommandLine::Action::error:
        return print(stderr, command.errorText(), DaemonCommandLine::misusedStatus);
    case DaemonCommandLine::Action::run: break;
    }
    QByteArray socketPath = socketPathFrom(command.socketPath);
    if (socketPath.isEmpty())
        return 1;

    // Its own session, so no terminal hangup or job-control signal meant for whoever started it
    // reaches it. Fails harmlessly when it already leads a process group.
    if (::getsid(0) != ::getpid())
        ::setsid();
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // Whatever the starter left open beyond stdio must not reach the shells.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);

    // Every client and every session holds a descriptor: take all the system allows. The
    // shells get back the limit that was given.
    std::optional<rlim_t> shellLimit;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        shellLimit = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            shellLimit.reset();
    }

    // The socket path is kept for the whole run, so it must not depend on the folder.
    if (!socketPath.startsWith('/')) {
        char here[PATH_MAX];
        if (!::getcwd(here, sizeof(here)))
            return 1;
        socketPath = QByteArray(here) + '/' + socketPath;
        if (!DaemonPaths::socketPathFits(socketPath)) {
            wendlark::log::line("%s", qPrintable(DaemonPaths::socketPathTooLong(socketPath)));
            return 1;
        }
    }
    // No folder of whoever started it stays busy (an unmount, a removed folder) for as long as
    // the daemon runs.
    if (::chdir("/") != 0)
        return 1;

    // Large buffers (a long request line, a paste waiting for its program) come from and go back
    // to the system whole, so what a closed hoarder held does not stay with the daemon.
    ::mallopt(M_MMAP_THRESHOLD, kLargeAllocation);

    wendlark::Server server{socketPath, shellLimit};
    if (!server.start())
        return 1;
    server.run();
    return 0;
}
