#include "Log.h"
#include "protocol/DaemonPaths.h"
#include "Server.h"

#include <QFile>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <linux/close_range.h>
#include <malloc.h>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using wendlark::DaemonPaths;

constexpr int kLargeAllocation = 1024 * 1024;

int usage()
{
    std::fprintf(stderr, "usage: wendlarkd [-socket PATH]\n");
    return 2;
}

// The socket named on the command line, else the user's own (the rule the app follows too).
// Empty when neither can be used, after saying why.
QByteArray socketPathFrom(int argc, char **argv)
{
    if (argc == 3) {
        const QByteArray path(argv[2]);
        if (DaemonPaths::socketPathFits(path))
            return path;
        wendlark::log::line("%s", qPrintable(DaemonPaths::socketPathTooLong(path)));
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
    if (argc != 1 && (argc != 3 || std::strcmp(argv[1], "-socket") != 0 || argv[2][0] == '\0'))
        return usage();
    QByteArray socketPath = socketPathFrom(argc, argv);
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
            return usage();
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
