#include "DaemonPaths.h"
#include "Log.h"
#include "Server.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <linux/close_range.h>
#include <unistd.h>

namespace {

using wendlark::DaemonPaths;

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
    const QByteArray socketPath = socketPathFrom(argc, argv);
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

    wendlark::Server server{socketPath};
    if (!server.start())
        return 1;
    server.run();
    return 0;
}
