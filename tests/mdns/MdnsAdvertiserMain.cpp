// Publishes the local remote server's advertisement for a given host name and port, and reports on
// stdout: "published <name>" each time the service is on the network, "stopped" after a "stop" line
// on stdin. It ends when stdin closes.

#include "platform/BonjourAdvertiser.h"
#include "platform/BonjourService.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

using namespace wendlark;

namespace {

void report(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: %s <host name> <port>\n", argv[0]);
        return 2;
    }
    BonjourAdvertiser advertiser;
    QObject::connect(&advertiser, &BonjourAdvertiser::published,
                     [](const QString &name) { report("published " + name.toUtf8()); });

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            if (pending.left(end) == "stop") {
                advertiser.stop();
                report("stopped");
            }
        }
    });

    advertiser.start(BonjourService::remoteServer(quint16(args[2].toUInt()), args[1]));
    return app.exec();
}
