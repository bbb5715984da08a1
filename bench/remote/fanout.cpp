// What the output fan-out costs a tab, and how quickly a phone's key comes back as a screen: the
// real daemon, real tabs of the central state, and a phone on loopback (Qt's WebSocket client,
// on a thread of its own). The floor is the same output read by a plain DaemonClient.
#include "access/PhoneAccess.h"
#include "models/TerminalSession.h"
#include "PhoneServer.h"
#include "PlainShell.h"
#include "remote/RemoteServer.h"
#include "remote/TerminalResizePayload.h"
#include "remote/TerminalScreenPayload.h"
#include "services/DaemonClient.h"
#include "state/LarkState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace wendlark;

namespace {

constexpr int kFloodLines = 300000; // about 10 MiB of output
constexpr int kRuns = 3;
constexpr int kSamples = 200;
// Keys as a person types them: each after a quiet spell longer than the screen pacing.
constexpr int kKeySpacingMs = 50;

// Pumps the event loop in slices of up to 5 ms until done() holds; returns false once timeoutMs
// has passed, and callers that ignore it just carry on.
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

QMap<QString, QString> shellEnv()
{
    // An empty ENV keeps sh from reading a startup file, so the floor session's shell starts the
    // same way each time.
    return {{"SHELL", "/bin/sh"}, {"PS1", "$ "}, {"ENV", ""}, {"PATH", qEnvironmentVariable("PATH")}};
}

QByteArray floodCommand(int n)
{
    // The marker reads END<n>$((1+1)) as typed, so it matches END<n>2 only in what the shell
    // prints, not in the echoed command. For n = 4 the wait ends on END42.
    return "seq 1 " + QByteArray::number(kFloodLines)
         + " | sed 's/$/ flood line of words to fill it/'; echo END" + QByteArray::number(n)
         + "$((1+1))\r";
}

// The longest gap between the ticks of a 1 ms timer on the main thread while it runs.
struct StallWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    // The first gap runs from construction. Each later gap is the time between two ticks, which
    // grows whenever the main thread is busy between event passes; the value is in nanoseconds.
    StallWatch()
    {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
};

// A phone on a thread of its own, so reading what the server sends does not load the main thread.
class Phone : public QObject {
public:
    std::atomic<quint64> screens{0};
    // The server sends a connecting phone the tab list first.
    std::atomic<bool> listed{false};
    // Created in open(), which runs on the phone thread, so the socket and its signals live there.
    QWebSocket *socket = nullptr;
    QMutex mutex;
    QString wanted;
    // Atomics are written on the phone thread and polled by the main thread; wanted and mirrored
    // are shared only under mutex.
    std::atomic<bool> seen{false};
    // The tabs whose screens have come.
    QSet<QString> mirrored;

    bool hasScreenOf(const QString &sessionID)
    {
        QMutexLocker lock(&mutex);
        return mirrored.contains(sessionID);
    }

    void open(const QUrl &url)
    {
        socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        // The session list only sets listed. Every screen is counted and records its tab. Once a
        // screen line contains wanted, seen is set and wanted is cleared, so later screens cannot
        // set it again.
        connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            const auto event = SessionEvent::decode(text.toUtf8());
            if (event && event->type() == EventType::SessionList)
                listed = true;
            if (!event || event->type() != EventType::TerminalScreen)
                return;
            ++screens;
            QMutexLocker lock(&mutex);
            mirrored.insert(event->sessionID().value_or(QString()));
            if (wanted.isEmpty())
                return;
            const auto screen = TerminalScreenPayload::decode(event->payload());
            for (const ScreenLine &line : screen->lines) {
                if (line.text.contains(wanted)) {
                    seen = true;
                    wanted.clear();
                    return;
                }
            }
        });
        socket->open(url);
    }
    void send(const SessionEvent &event)
    {
        const QString text = QString::fromUtf8(*event.encode());
        // Queued onto the phone thread, because the socket must be used from the thread it lives
        // on.
        QMetaObject::invokeMethod(this, [this, text] { socket->sendTextMessage(text); });
    }
    // Clears seen before setting the new mark, under the lock, so a match for the previous mark
    // cannot count for this one.
    void expect(const QString &text)
    {
        QMutexLocker lock(&mutex);
        seen = false;
        wanted = text;
    }
};

struct Rig : test::PhoneServerRig {
    QThread phoneThread;
    Phone *phone = nullptr;

    ~Rig()
    {
        // The phone and its socket are deleted on their own thread, and the main thread blocks
        // until that is done; only then is the thread stopped.
        if (phone) {
            QMetaObject::invokeMethod(
                phone, [p = phone] { delete p; }, Qt::BlockingQueuedConnection);
            phoneThread.quit();
            phoneThread.wait();
        }
    }
    TerminalSession *shell()
    {
        TerminalSession *tab = state->tabs().createSession();
        tab->startProcessIfNeeded();
        // The lambda holds a reference to this local, so the connection is dropped before
        // returning. The disconnect removes every onOutput connection whose context is the tab.
        QByteArray seen;
        QObject::connect(tab, &TerminalSession::onOutput, tab,
                         [&seen](const QByteArray &c) { seen += c; });
        serveUntil([&] { return seen.contains("$ "); });
        QObject::disconnect(tab, &TerminalSession::onOutput, tab, nullptr);
        return tab;
    }
    void connectPhone()
    {
        phoneThread.start();
        phone = new Phone;
        phone->moveToThread(&phoneThread);
        // Opening is queued, so the socket is created after the phone has moved to its thread.
        QMetaObject::invokeMethod(phone, [p = phone, ws = *address] { p->open(ws); });
        serveUntil([&] { return phone->listed.load(); });
        // Screens come only after the phone reports a size; the wait for the first screen confirms
        // the mirror is live.
        phone->send(
            SessionEvent(0, EventType::TerminalResize, TerminalResizePayload{80, 24}.encode(), 0));
        serveUntil([&] { return phone->screens.load() > 0; });
    }
};

struct Flood {
    double seconds = 0;
    double stallMs = 0;
};

Flood floodTab(Rig &rig, TerminalSession *tab, bool hook, int n)
{
    // Without the hook, the central state no longer receives this tab's output; starting the
    // remote server in main puts it back.
    if (!hook)
        QObject::disconnect(tab, &TerminalSession::onOutput, rig.state.get(), nullptr);
    QByteArray tail;
    const QByteArray end = "END" + QByteArray::number(n) + "2";
    QObject::connect(tab, &TerminalSession::onOutput, tab,
                     [&](const QByteArray &c) { tail = tail.right(64) + c; });
    StallWatch stall;
    QElapsedTimer t;
    t.start();
    tab->send(QString::fromLatin1(floodCommand(n)));
    serveUntil([&] { return tail.contains(end); }, 300000);
    Flood result{t.nsecsElapsed() / 1e9, stall.longest / 1e6};
    QObject::disconnect(tab, &TerminalSession::onOutput, tab, nullptr);
    return result;
}

// Reads the same flood straight from the daemon through a session of its own, with no tab
// involved.
Flood floodFloor(const QString &socketPath, int n)
{
    DaemonClient client;
    if (client.connect(socketPath))
        return {};
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QByteArray seen;
    const QByteArray end = "END" + QByteArray::number(n) + "2";
    QObject::connect(&client, &DaemonClient::onOutput, &client,
                     [&](const QString &, const QByteArray &c) { seen = seen.right(64) + c; });
    (void)client.sendCreateSession(id, shellEnv());
    (void)client.sendResize(id, 80, 24);
    serveUntil([&] { return seen.contains("$ "); });
    StallWatch stall;
    QElapsedTimer t;
    t.start();
    (void)client.sendInput(id, floodCommand(n));
    serveUntil([&] { return seen.contains(end); }, 300000);
    Flood result{t.nsecsElapsed() / 1e9, stall.longest / 1e6};
    (void)client.sendClose(id);
    return result;
}

// Key to screen: a phone types into a tab running cat, a key every kKeySpacingMs, and waits for
// the screen that shows it.
QList<double> keyToScreen(Rig &rig, TerminalSession *tab, int samples)
{
    QList<double> ms;
    QElapsedTimer spacing;
    spacing.start();
    for (int i = 0; i < samples; ++i) {
        // The closing q keeps one mark from matching a longer one: k1q is not inside k10q or k19q.
        const QString mark = QStringLiteral("k%1q").arg(i);
        rig.phone->expect(mark);
        // Waits out the spacing before starting the clock, so the measured time is from send to
        // screen only.
        while (spacing.elapsed() < kKeySpacingMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        spacing.restart();
        QElapsedTimer t;
        t.start();
        rig.phone->send(SessionEvent(0, EventType::TerminalInput, mark.toUtf8(), 0, tab->idText()));
        // A key not shown within 10 s ends the series, so fewer than samples values can come back.
        if (!serveUntil([&] { return rig.phone->seen.load(); }, 10000))
            break;
        ms.append(t.nsecsElapsed() / 1e6);
        // Every 20 keys a carriage return goes to the tab directly, so cat's line stops growing.
        if (i % 20 == 19)
            tab->send(QStringLiteral("\r"));
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

double percentile(const QList<double> &sorted, double p)
{
    // Takes the index p * size, clamped to the last element: with 200 samples p = 0.99 gives index
    // 198 and p = 0.5 gives 100. An empty list yields 0.
    return sorted.isEmpty()
             ? 0
             : sorted.at(std::min<qsizetype>(sorted.size() - 1, qsizetype(p * sorted.size())));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::usePlainShell();
    qputenv("QT_LOGGING_RULES", "com.wendlark.*=false");
    QApplication app(argc, argv);

    Rig rig;
    if (!rig.address) {
        std::fprintf(stderr, "could not start the daemon or the server\n");
        return 1;
    }
    TerminalSession *tab = rig.shell();
    // Seconds start at 1e9 so the first run always replaces them; best keeps the shortest time but
    // the longest stall over all runs.
    Flood floor{1e9, 0}, off{1e9, 0}, none{1e9, 0}, one{1e9, 0};
    // Incremented for every flood, so each run waits for its own marker and cannot match output
    // left by an earlier one.
    int n = 0;
    const auto best = [](Flood &into, const Flood &run) {
        if (run.seconds < into.seconds)
            into.seconds = run.seconds;
        into.stallMs = std::max(into.stallMs, run.stallMs);
    };
    for (int run = 0; run < kRuns; ++run) {
        best(floor, floodFloor(rig.f.socketPath, ++n));
        best(off, floodTab(rig, tab, false, ++n));
        rig.state->phoneAccess().startRemoteServer(); // a running server: the hook back on every tab
        best(none, floodTab(rig, tab, true, ++n));
    }
    rig.connectPhone();
    for (int run = 0; run < kRuns; ++run)
        best(one, floodTab(rig, tab, true, ++n));

    std::printf("fan-out throughput (best of %d, %d lines of flood output)\n", kRuns, kFloodLines);
    std::printf("  %-34s %8.3f s  longest main-thread stall %6.1f ms\n", "plain DaemonClient (floor)",
                floor.seconds, floor.stallMs);
    std::printf("  %-34s %8.3f s  longest main-thread stall %6.1f ms\n", "tab, output hook off",
                off.seconds, off.stallMs);
    // The ratio is hook-off time over this time: 2.0 s off and 2.5 s on gives 0.80, below 1 when
    // the hook slows the tab.
    std::printf("  %-34s %8.3f s  longest main-thread stall %6.1f ms  ratio to hook off %.3f\n",
                "tab, hook on, no phone", none.seconds, none.stallMs, off.seconds / none.seconds);
    std::printf("  %-34s %8.3f s  longest main-thread stall %6.1f ms  ratio to hook off %.3f\n",
                "tab, hook on, one phone", one.seconds, one.stallMs, off.seconds / one.seconds);

    // Latency: a cat in a tab of its own, idle and while another tab floods.
    TerminalSession *typing = rig.shell();
    // cat keeps the line on the screen, so the typed marks appear in the phone's screens.
    typing->send(QStringLiteral("cat\r"));
    // The phone reports its size again, so the new tab's screens go to it.
    rig.phone->send(
        SessionEvent(0, EventType::TerminalResize, TerminalResizePayload{80, 24}.encode(), 0));
    // Latency sampling waits until the phone has received a screen of the new tab.
    serveUntil([&] { return rig.phone->hasScreenOf(typing->idText()); });
    const QList<double> idle = keyToScreen(rig, typing, kSamples);
    // The loop never ends on its own; the later Ctrl-C, the byte 0x03, stops it.
    tab->send(QStringLiteral("while :; do seq 1 100000; done\r"));
    const QList<double> busy = keyToScreen(rig, typing, kSamples);
    tab->send(QStringLiteral("\x03"));
    std::printf("phone key to screen (%lld samples each)\n", (long long)kSamples);
    std::printf("  %-34s p50 %6.2f ms  p99 %6.2f ms\n", "idle", percentile(idle, 0.5),
                percentile(idle, 0.99));
    std::printf("  %-34s p50 %6.2f ms  p99 %6.2f ms\n", "while another tab floods",
                percentile(busy, 0.5), percentile(busy, 0.99));
    return 0;
}
