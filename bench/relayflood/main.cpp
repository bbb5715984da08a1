// Prints, in one run, how long the running application takes to answer `--list-tabs` (the
// program started again with a request, as a script starts it), asked again and again for a
// while: first with its relay quiet, then while a hostile relay says "paired" on a paired phone's
// route as fast as the application reads, each time with a hello no phone with the secret sends.
// The worst and the median answer of each, and their ratios.
//
// bench-relay-flood [seconds]: how long each half asks (20 by default).

#include "AppRig.h"
#include "RouteFlood.h"
#include "XServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace wendlark;
using namespace wendlark::test;

namespace {

constexpr int defaultSeconds = 20;

struct Answers {
    std::vector<qint64> ms;
    int unanswered = 0;

    qint64 worst() const { return ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end()); }
    qint64 median() const
    {
        if (ms.empty())
            return -1;
        std::vector<qint64> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

Answers ask(const XServer &server, const AppRig &rig, int seconds)
{
    Answers answers;
    const QDeadlineTimer end(qint64(seconds) * 1000);
    while (!end.hasExpired()) {
        const qint64 ms = listTabsAnswerMs(server, rig);
        if (ms < 0)
            ++answers.unanswered;
        else
            answers.ms.push_back(ms);
    }
    return answers;
}

void print(const char *name, const Answers &answers)
{
    std::printf("%-28s %6zu answers %4d unanswered   median %6lld ms   worst %6lld ms\n", name,
                answers.ms.size(), answers.unanswered, static_cast<long long>(answers.median()),
                static_cast<long long>(answers.worst()));
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : defaultSeconds;
    XServer x;
    if (!x.start({.windowManager = true})) {
        std::fprintf(stderr, "no X server: %s\n", qPrintable(x.errorString()));
        return 1;
    }
    x.useInThisProcess();
    QCoreApplication application(argc, argv);
    RouteFloodRelay relay;
    if (!relay.listen())
        return 1;
    AppRig rig(x, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    if (!rig.daemonStarted())
        return 1;
    useRelayWithPairedPhone(rig, relay.address());
    AppProcess::Options options = rig.options();
    options.errorOutputFile = rig.dir.file(QStringLiteral("app.log"));
    if (!rig.app.launch(options, waitMs)
        || !QTest::qWaitFor([&] { return relay.routesRegistered() == 1; }, waitMs)) {
        std::fprintf(stderr, "the application did not register its route\n%s",
                     qPrintable(fileText(options.errorOutputFile)));
        return 1;
    }
    // Once, so a first start's costs are in neither half.
    listTabsAnswerMs(x, rig);

    std::printf("--list-tabs answered by the running application, %d s each\n\n", seconds);
    const Answers quiet = ask(x, rig, seconds);
    print("relay quiet", quiet);
    relay.setFlooding(true);
    const Answers flooded = ask(x, rig, seconds);
    relay.setFlooding(false);
    print("route flooded with pairings", flooded);
    std::printf("\npairings sent %lld, key exchanges started %lld\n",
                static_cast<long long>(relay.pairedSent()),
                static_cast<long long>(relay.hellosReceived()));
    if (quiet.worst() > 0 && quiet.median() > 0)
        std::printf("worst under flood / worst quiet: %.2f   median: %.2f\n",
                    double(flooded.worst()) / double(quiet.worst()),
                    double(flooded.median()) / double(quiet.median()));
    return 0;
}
