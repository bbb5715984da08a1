#include "Log.h"
#include "Server.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <linux/close_range.h>
#include <unistd.h>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: wendlarkd -socket PATH\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || std::strcmp(argv[1], "-socket") != 0 || argv[2][0] == '\0')
        return usage();

    // Its own session, so no terminal hangup or job-control signal meant for whoever started it
    // reaches it. Fails harmlessly when it already leads a process group.
    if (::getsid(0) != ::getpid())
        ::setsid();
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // Whatever the starter left open beyond stdio must not reach the shells.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);

    wendlark::Server server{QByteArray(argv[2])};
    if (!server.start())
        return 1;
    server.run();
    return 0;
}
