// An application that runs the tunnel tool and then dies without stopping it, the way a crash
// does: it starts a manager for the program and port of its arguments, writes the tool's pid on a
// line, and kills itself when a line arrives on its input.
#include "relay/CloudflaredManager.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    wendlark::CloudflaredManager manager(QString::fromLocal8Bit(argv[1]));
    QString error;
    if (!manager.start(QByteArray(argv[2]).toInt(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(manager.processId()));
    std::fflush(stdout);
    std::getchar();
    std::raise(SIGKILL);
    return 0;
}
