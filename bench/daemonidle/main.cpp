// Prints what wendlarkd costs while its sessions sit idle: the daemon's CPU (clock ticks, as the
// targets are stated) and wakeups over 30 s (or `seconds`) with 20 idle shells, each attached on a
// connection of its own as the application's tabs are. With `other-wendlarkd`, that build runs
// beside this one in the same window, under the same load: the figure before a change and after.
//
// Usage: bench-daemon-idle [seconds [other-wendlarkd]]

#include "DaemonProcess.h"
#include "ProcessTicks.h"
#include "TestDirs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <vector>

using namespace wendlark;
using namespace wendlark::test;

namespace {

constexpr int kSessions = 20;
constexpr int kDefaultSeconds = 30;
// After the shells' prompts: whatever the daemon does after output (its looks at each session)
// is over well within this.
constexpr int kSettleMs = 3000;

struct Run {
    QString name;
    QString binary;
    DaemonProcess daemon;
    std::vector<std::unique_ptr<DaemonConnection>> clients;
    qint64 messagesWhileIdle = 0;
};

QMap<QString, QString> environment(const QString &home)
{
    return {{QStringLiteral("SHELL"), QStringLiteral("/bin/bash")},
            {QStringLiteral("HOME"), home},
            {QStringLiteral("PATH"), qEnvironmentVariable("PATH")},
            {QStringLiteral("TERM"), QStringLiteral("xterm-256color")},
            {QStringLiteral("LANG"), QStringLiteral("C.UTF-8")}};
}

bool startSessions(Run &run, const TempDir &dir, int index)
{
    const QString socket = dir.file(QStringLiteral("d%1.sock").arg(index));
    run.daemon.setBinary(run.binary);
    if (!run.daemon.start(socket, dir.file(QStringLiteral("d%1.log").arg(index))))
        return false;
    for (int i = 0; i < kSessions; ++i) {
        const QString id = QStringLiteral("idle-%1").arg(i);
        auto client = std::make_unique<DaemonConnection>();
        if (!client->connect(socket)
            || !client->send(ClientMessage::createSession(id, environment(dir.path())))
            || !client->send(ClientMessage::resize(id, 120, 40))
            || !client->send(ClientMessage::input(id, "echo ready$((6*7))\n"))
            || client->waitForOutput(id, "ready42", waitMs).isEmpty())
            return false;
        run.clients.push_back(std::move(client));
    }
    return true;
}

// Reads whatever the daemons send until the deadline, sleeping in poll() meanwhile.
void readUntil(std::vector<Run *> &runs, const QDeadlineTimer &deadline, bool count)
{
    while (!deadline.hasExpired()) {
        std::vector<pollfd> fds;
        std::vector<std::pair<Run *, DaemonConnection *>> owners;
        for (Run *run : runs) {
            for (const auto &client : run->clients) {
                fds.push_back({client->fd(), POLLIN, 0});
                owners.emplace_back(run, client.get());
            }
        }
        if (::poll(fds.data(), fds.size(), int(std::max<qint64>(deadline.remainingTime(), 0))) <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            while (owners[i].second->next(0)) {
                if (count)
                    ++owners[i].first->messagesWhileIdle;
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int seconds = arguments.size() > 1 ? std::max(1, arguments[1].toInt()) : kDefaultSeconds;
    TempDir dir;
    std::vector<std::unique_ptr<Run>> owned;
    owned.push_back(std::make_unique<Run>());
    owned.back()->name = QStringLiteral("this build");
    owned.back()->binary = QStringLiteral(DAEMON_PATH);
    if (arguments.size() > 2) {
        owned.push_back(std::make_unique<Run>());
        owned.back()->name = QStringLiteral("other build");
        owned.back()->binary = arguments[2];
    }
    std::vector<Run *> runs;
    for (size_t i = 0; i < owned.size(); ++i) {
        if (!startSessions(*owned[i], dir, int(i))) {
            std::fprintf(stderr, "cannot start %s with %d sessions\n", qPrintable(owned[i]->binary),
                         kSessions);
            return 1;
        }
        runs.push_back(owned[i].get());
    }
    readUntil(runs, QDeadlineTimer(kSettleMs), false);

    std::vector<ProcessTicks> before;
    for (Run *run : runs)
        before.push_back(ProcessTicks::of(run->daemon.pid()));
    readUntil(runs, QDeadlineTimer(qint64(seconds) * 1000), true);

    std::printf("wendlarkd with %d idle bash sessions, each on a connection of its own, over %d s\n",
                kSessions, seconds);
    for (size_t i = 0; i < runs.size(); ++i) {
        const ProcessTicks cost = ProcessTicks::of(runs[i]->daemon.pid()) - before[i];
        std::printf("  %-11s %4lld ticks  %8.3f ms run  %6.2f wakeups/s  %lld messages  (%s)\n",
                    qPrintable(runs[i]->name), static_cast<long long>(cost.ticks),
                    double(cost.runNs) / 1e6, double(cost.switches) / seconds,
                    static_cast<long long>(runs[i]->messagesWhileIdle), qPrintable(runs[i]->binary));
    }
    for (Run *run : runs) {
        run->clients.clear();
        run->daemon.stop(SIGTERM);
    }
    return 0;
}
