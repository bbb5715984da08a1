// How long a text between a paired desktop and phone takes through the relay while silent
// connections from one address reconnect as soon as the relay cuts them, beside the same with no
// churn, over TLS and plain. The relay runs on a thread of its own, as in its own process; the
// churn on another; the desktop and the phone on the main thread. The churning address is held to
// its own share, as an address from the network is.
#include "NetPeers.h"
#include "RelayAbusePeers.h"
#include "RelayOnThread.h"
#include "SilentChurn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace wendlark;
using namespace wendlark::test;

namespace {

constexpr int kTextsEachWay = 500;
constexpr int kPaceMs = 10;
constexpr int kWaitMs = 30'000;
constexpr int kChurnAt[] = {0, 70, 200};

struct Figures {
    double medianMs = 0;
    double p99Ms = 0;
    double worstMs = 0;
    int lost = 0;
    double cutsPerSecond = 0;
    bool ok = false;
};

double at(std::vector<double> sorted, double share)
{
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[size_t(share * double(sorted.size() - 1))];
}

// Texts carry the time they were sent; each side notes how long each took to reach it.
Figures measure(const std::optional<QSslConfiguration> &tls, int churners)
{
    RelayServer::Options options;
    options.tls = tls;
    options.limits.http.loopbackIsOnePeer = true;
    RelayOnThread relay(options);
    Figures figures;
    if (relay.port() == 0)
        return figures;
    const QString scheme = tls ? QStringLiteral("wss") : QStringLiteral("ws");
    Desktop desktop(scheme, relay.port(), relay.hostToken());
    const std::optional<QString> code = desktop.waitForCode(kWaitMs);
    if (!code)
        return figures;
    Phone phone(scheme, relay.port(), *code);
    if (!phone.waitForPaired(kWaitMs)
        || !netpeers::waitUntil([&] { return desktop.texts.size() == 2; }, kWaitMs))
        return figures;

    std::unique_ptr<netpeers::SilentChurn> churn;
    if (churners > 0) {
        churn = std::make_unique<netpeers::SilentChurn>(relay.port(), churners,
                                                        QHostAddress(QStringLiteral("127.0.0.2")));
        if (!netpeers::waitUntil([&] { return churn->cuts() >= churners; }, kWaitMs))
            return figures;
    }
    QElapsedTimer clock;
    clock.start();
    std::vector<double> delays;
    const auto take = [&](const QString &text) {
        delays.push_back(double(clock.nsecsElapsed() - text.toLongLong()) / 1e6);
    };
    QObject::connect(&desktop.socket, &QWebSocket::textMessageReceived, &desktop.socket, take);
    QObject::connect(&phone.socket, &QWebSocket::textMessageReceived, &phone.socket, take);
    const qint64 cutsBefore = churn ? churn->cuts() : 0;
    int sent = 0;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, &pace, [&] {
        const QString now = QString::number(clock.nsecsElapsed());
        desktop.socket.sendTextMessage(now);
        phone.socket.sendTextMessage(now);
        if (++sent == kTextsEachWay)
            pace.stop();
    });
    pace.start(kPaceMs);
    netpeers::waitUntil([&] { return int(delays.size()) == 2 * kTextsEachWay; },
                        kTextsEachWay * kPaceMs + kWaitMs);
    if (churn)
        figures.cutsPerSecond = double(churn->cuts() - cutsBefore) * 1000.0 / double(clock.elapsed());
    figures.lost = 2 * kTextsEachWay - int(delays.size());
    figures.medianMs = at(delays, 0.5);
    figures.p99Ms = at(delays, 0.99);
    figures.worstMs = delays.empty() ? 0 : *std::max_element(delays.cbegin(), delays.cend());
    figures.ok = true;
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The relay's own lines (its refusals among them) would break up the table.
    QLoggingCategory::setFilterRules(QStringLiteral("com.wendlark.*.info=false"));
    QTemporaryDir dir;
    QString error;
    const auto tls = netpeers::trustedServerTls(dir.path(), &error);
    if (!tls) {
        std::fprintf(stderr, "bench-relay: no certificate: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("A text each way every %d ms, %d each way, between a paired desktop and phone;\n"
                "silent connections from one other address churned against the relay.\n\n",
                kPaceMs, kTextsEachWay);
    std::printf("%-6s %-10s %12s %10s %10s %10s %6s %12s\n", "", "churners", "cuts/s", "median", "p99",
                "worst", "lost", "worst ratio");
    int status = 0;
    for (const bool overTls : {true, false}) {
        double calmWorst = 0;
        for (const int churners : kChurnAt) {
            const Figures figures = measure(overTls ? tls : std::nullopt, churners);
            if (!figures.ok) {
                std::printf("%-6s %-10d the desktop and the phone could not pair\n",
                            overTls ? "TLS" : "plain", churners);
                status = 1;
                continue;
            }
            if (churners == 0)
                calmWorst = figures.worstMs;
            std::printf("%-6s %-10d %12.0f %8.2f ms %7.2f ms %7.2f ms %6d %11.2fx\n",
                        overTls ? "TLS" : "plain", churners, figures.cutsPerSecond, figures.medianMs,
                        figures.p99Ms, figures.worstMs, figures.lost,
                        calmWorst > 0 ? figures.worstMs / calmWorst : 0.0);
            std::fflush(stdout);
        }
    }
    std::printf("\nTarget: the worst delay under the churn of 70 within 3x the one without churn.\n");
    return status;
}
