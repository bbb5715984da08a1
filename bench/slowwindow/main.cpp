// A tab whose window falls behind its shell's output: the real daemon and a real tab of the central
// state, with the main thread held busy on a timer as a slow window would hold it. What is measured
// is what the app keeps meanwhile (its resident memory) and whether the tab lives and loses nothing.
#include "DaemonProcess.h"
#include "models/TerminalSession.h"
#include "PlainShell.h"
#include "protocol/Protocol.h"
#include "ResidentMemory.h"
#include "state/LarkState.h"
#include "StateFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

using namespace wendlark;

namespace {

constexpr int kFloodSeconds = 30;
constexpr int kHeldMs = 200;
constexpr int kEveryMs = 250;
constexpr int kCountedLines = 3'000'000;

bool serveUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Rig {
    test::StateFixture f;
    test::DaemonProcess daemon;
    std::unique_ptr<LarkState> state;

    bool start()
    {
        f.socketPath = f.dir.file(QStringLiteral("d.sock"));
        if (!daemon.start(f.socketPath))
            return false;
        state = f.make();
        return true;
    }
};

// Everything a tab printed since it was watched, kept whole or only its tail.
struct Watch {
    QByteArray seen;
    qsizetype keep = -1;
    QMetaObject::Connection connection;
    Watch(TerminalSession *tab, qsizetype keepBytes) : keep(keepBytes)
    {
        connection = QObject::connect(tab, &TerminalSession::onOutput, tab, [this](const QByteArray &c) {
            seen += c;
            if (keep >= 0 && seen.size() > keep)
                seen = seen.right(keep);
        });
    }
    ~Watch() { QObject::disconnect(connection); }
};

bool answers(TerminalSession *tab, int n)
{
    Watch watch(tab, 4096);
    const QByteArray mark = "al" + QByteArray::number(n) + "ive";
    tab->send(QStringLiteral("echo al\"\"%1ive\r").arg(n));
    return serveUntil([&] { return watch.seen.contains(mark); }, 20000);
}

struct FloodResult {
    qint64 growthKiB = 0;
    bool alive = false;
};

// `yes` for a while, the window held kHeldMs of every kEveryMs or never.
FloodResult floodWhileHeld(TerminalSession *tab, bool held, int n)
{
    QTimer hold;
    hold.setInterval(kEveryMs);
    QObject::connect(&hold, &QTimer::timeout,
                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(kHeldMs)); });
    const qint64 before = test::residentKiB(QCoreApplication::applicationPid());
    qint64 peak = before;
    tab->send(QStringLiteral("yes\r"));
    if (held)
        hold.start();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kFloodSeconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        peak = std::max(peak, test::residentKiB(QCoreApplication::applicationPid()));
    }
    hold.stop();
    tab->send(QStringLiteral("\x03"));
    return {peak - before, answers(tab, n)};
}

struct HoldResult {
    qint64 growthKiB = 0;
    bool complete = false;
    bool alive = false;
};

// A counted flood while the window is held once, past the daemon's patience.
HoldResult countWhileHeldOnce(TerminalSession *tab, int n)
{
    Watch watch(tab, -1);
    tab->send(
        QStringLiteral("echo sta$((0+1))rt; seq 1 %1; echo fin$((2*3))ished\r").arg(kCountedLines));
    const qint64 before = test::residentKiB(QCoreApplication::applicationPid());
    std::this_thread::sleep_for(std::chrono::milliseconds(protocol::stallLimitMs + 1000));
    const qint64 held = test::residentKiB(QCoreApplication::applicationPid()) - before;
    serveUntil([&] { return watch.seen.contains("fin6ished"); }, 120000);
    const QByteArray &out = watch.seen;
    const qsizetype start = out.indexOf("sta1rt\r\n");
    const qsizetype end = out.indexOf("fin6ished");
    bool complete = start >= 0 && end > start;
    qint64 expected = 1;
    if (complete) {
        for (const QByteArray &line : out.mid(start + 8, end - start - 8).split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            if (line.trimmed() != QByteArray::number(expected)) {
                complete = false;
                break;
            }
            ++expected;
        }
    }
    return {held, complete && expected == kCountedLines + 1, answers(tab, n)};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::usePlainShell();
    qputenv("QT_LOGGING_RULES", "com.wendlark.*=false");
    QApplication app(argc, argv);

    Rig rig;
    if (!rig.start()) {
        std::fprintf(stderr, "could not start the daemon\n");
        return 1;
    }
    TerminalSession *tab = rig.state->tabs().createSession();
    tab->startProcessIfNeeded();
    if (!answers(tab, 0)) {
        std::fprintf(stderr, "the shell did not answer\n");
        return 1;
    }
    // The scrollback fills first, so what follows measures what waits, not the history.
    const FloodResult keepingUp = floodWhileHeld(tab, false, 1);
    const FloodResult slow = floodWhileHeld(tab, true, 2);
    const HoldResult once = countWhileHeldOnce(tab, 3);

    std::printf("a tab flooded by `yes` for %d s (resident memory growth, tab alive afterwards)\n",
                kFloodSeconds);
    std::printf("  %-44s %8.1f MiB  %s\n", "window keeping up", keepingUp.growthKiB / 1024.0,
                keepingUp.alive ? "alive" : "DEAD");
    std::printf("  %-44s %8.1f MiB  %s\n", "window held 200 ms of every 250 ms", slow.growthKiB / 1024.0,
                slow.alive ? "alive" : "DEAD");
    std::printf("`seq 1 %d` (22 MiB) while the window is held %lld ms at once\n", kCountedLines,
                static_cast<long long>(protocol::stallLimitMs + 1000));
    std::printf("  %-44s %8.1f MiB  output %s, tab %s\n", "held once past the daemon's stall limit",
                once.growthKiB / 1024.0, once.complete ? "complete" : "INCOMPLETE",
                once.alive ? "alive" : "DEAD");
    return 0;
}
