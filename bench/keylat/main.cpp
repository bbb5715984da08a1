// Prints, in one run, the time from a key pressed with XTest to the typed cell's pixels on the
// screen, for xterm and for the application on an Xvfb and openbox of the run's own. Behind each
// terminal runs this program as a reader (see runReader), so that each key's time splits into the
// way to the pty and the echo's way back to the screen.

#include "AppRig.h"
#include "KeyProbe.h"
#include "XServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <numeric>
#include <optional>
#include <unistd.h>

#include <X11/keysym.h>

using namespace wendlark;

namespace {

constexpr int defaultKeys = 200;
constexpr int waitMs = 20000;
// Per key: the longest wait for its echo, and the quiet spell after it, so that every key meets an
// idle terminal (no frame or timer already under way).
constexpr int echoTimeoutMs = 2000;
constexpr int quietMs = 50;
// Keys per line before a Return, well inside either terminal's width.
constexpr int keysPerLine = 25;
// xterm: a fixed bitmap font and size, clear of the panel at the left edge.
const QStringList xtermArguments = {QStringLiteral("-name"),     QStringLiteral("keylat"),
                                    QStringLiteral("-fn"),       QStringLiteral("fixed"),
                                    QStringLiteral("-geometry"), QStringLiteral("80x24+900+400"),
                                    QStringLiteral("-e")};

struct Figures {
    QList<double> ms;
    // Press to the byte's arrival at the program behind the terminal, per counted key.
    QList<double> toPtyMs;
    // The rest of each of those keys' time: the echo through the terminal to the screen.
    QList<double> fromPtyMs;
    int missed = 0;
    long polls = 0;
};

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The program behind each terminal in place of `cat`: the terminal's line discipline still echoes
// each key (the tty is non-canonical so that each byte is read at once), and this logs the moment
// each byte arrives, one line a byte.
int runReader(const char *logPath)
{
    const int log = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log < 0)
        return 1;
    char bytes[256];
    ssize_t n = 0;
    while ((n = ::read(0, bytes, sizeof bytes)) > 0) {
        const QByteArray line = QByteArray::number(monotonicNs()) + '\n';
        for (ssize_t i = 0; i < n; ++i) {
            if (::write(log, line.constData(), size_t(line.size())) != line.size())
                return 1;
        }
    }
    ::close(log);
    return 0;
}

QString readerCommand(const QString &logPath)
{
    return QStringLiteral("stty -icanon; exec '%1' --reader '%2'")
        .arg(QCoreApplication::applicationFilePath(), logPath);
}

// Matches the presses with the reader's log, byte by byte.
void addArrivals(Figures &figures, const QList<long long> &presses, const QList<int> &counted,
                 const QString &logPath)
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype key = 0; key < counted.size(); ++key) {
        const int index = counted.at(key);
        if (index >= lines.size() || lines.at(index).isEmpty())
            continue;
        const double toPty = double(lines.at(index).toLongLong() - presses.at(index)) / 1e6;
        figures.toPtyMs.append(toPty);
        figures.fromPtyMs.append(figures.ms.at(key) - toPty);
    }
    std::sort(figures.toPtyMs.begin(), figures.toPtyMs.end());
    std::sort(figures.fromPtyMs.begin(), figures.fromPtyMs.end());
}

double percentile(const QList<double> &sorted, double p)
{
    return sorted.isEmpty()
             ? 0
             : sorted.at(std::min<qsizetype>(sorted.size() - 1, qsizetype(p * sorted.size())));
}

// Types lines of letters into the focused window at `window` (screen coordinates). The first key
// of a line is watched over the whole window to find the cursor's row, and not counted; the others
// are watched over that row only, so that each grab is short.
Figures measure(KeyProbe &probe, const QRect &window, int keys, const QString &logPath)
{
    Figures figures;
    QList<long long> presses;
    QList<int> counted;
    const auto pressed = [&](const KeyProbe::Result &r) {
        if (r.pressedNs)
            presses.append(r.pressedNs);
    };
    // Whatever reached the reader before the first press (a repeated start-up command) is not
    // one of the presses.
    QFile::resize(logPath, 0);
    int letter = 0;
    const auto next = [&] { return static_cast<unsigned long>(XK_a + (letter++ % 26)); };
    while (figures.ms.size() + figures.missed < keys) {
        const KeyProbe::Result first = probe.press(next(), window, echoTimeoutMs, quietMs);
        pressed(first);
        if (first.changed.isEmpty()) {
            ++figures.missed;
            continue;
        }
        const QRect row(window.x(), first.changed.y(), window.width(), first.changed.height());
        for (int i = 0; i < keysPerLine && figures.ms.size() + figures.missed < keys; ++i) {
            const KeyProbe::Result r = probe.press(next(), row, echoTimeoutMs, quietMs);
            pressed(r);
            figures.polls += r.polls;
            if (r.ms) {
                figures.ms.append(*r.ms);
                counted.append(int(presses.size()) - 1);
            } else {
                ++figures.missed;
            }
        }
        pressed(probe.press(XK_Return, window, echoTimeoutMs, quietMs));
    }
    addArrivals(figures, presses, counted, logPath);
    std::sort(figures.ms.begin(), figures.ms.end());
    return figures;
}

void printPart(const char *name, const QList<double> &sorted)
{
    std::printf("  %-30s p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%lld keys)\n", name,
                percentile(sorted, 0.5), percentile(sorted, 0.99),
                sorted.isEmpty() ? 0.0 : sorted.last(), qlonglong(sorted.size()));
}

void printRow(const char *name, const Figures &f)
{
    const double sum = std::accumulate(f.ms.begin(), f.ms.end(), 0.0);
    std::printf("  %-30s p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%lld keys, %d missed, "
                "one grab every %.3f ms)\n",
                name, percentile(f.ms, 0.5), percentile(f.ms, 0.99), f.ms.isEmpty() ? 0.0 : f.ms.last(),
                qlonglong(f.ms.size()), f.missed, f.polls > 0 ? sum / double(f.polls) : 0.0);
    printPart("  key to the pty's reader", f.toPtyMs);
    printPart("  the reader to the pixel", f.fromPtyMs);
}

QProcessEnvironment ownEnvironment(const test::XServer &x, const test::TempDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.file(QStringLiteral("xdg")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

std::optional<Figures> measureXterm(test::XServer &x, KeyProbe &probe, int keys)
{
    test::TempDir dir;
    const QString log = dir.file(QStringLiteral("arrivals"));
    QProcess xterm;
    xterm.setProcessEnvironment(ownEnvironment(x, dir));
    xterm.start(QStringLiteral("xterm"),
                xtermArguments
                    + QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), readerCommand(log)});
    if (!xterm.waitForStarted(waitMs)) {
        std::fprintf(stderr, "xterm did not start (scripts/install-deps installs it)\n");
        return {};
    }
    const std::optional<QByteArray> ids = x.run(QStringLiteral("xdotool"),
                                                {QStringLiteral("search"), QStringLiteral("--sync"),
                                                 QStringLiteral("--classname"),
                                                 QStringLiteral("keylat")},
                                                waitMs);
    const quint64 window = ids ? ids->split('\n').first().toULongLong() : 0;
    std::optional<Figures> figures;
    if (window && x.activate(window)) {
        QThread::msleep(500);
        figures = measure(probe, probe.windowRect(window), keys, log);
    } else {
        std::fprintf(stderr, "xterm's window did not appear\n");
    }
    xterm.terminate();
    if (!xterm.waitForFinished(waitMs))
        xterm.kill();
    return figures;
}

std::optional<Figures> measureApp(test::XServer &x, KeyProbe &probe, int keys, const QString &app)
{
    test::AppRig rig(x, app, QStringLiteral(DAEMON_PATH));
    test::AppProcess::Options options = rig.options();
    options.errorOutputFile = rig.dir.file(QStringLiteral("app.log"));
    if (!rig.daemonStarted() || !rig.app.launch(options, waitMs) || !rig.app.openPanel(waitMs)) {
        std::fprintf(stderr, "the application's panel did not open\n");
        return {};
    }
    // The marker proves the tab's shell is attached and has started the reader.
    const QString marker = rig.dir.file(QStringLiteral("reader-started"));
    const QString log = rig.dir.file(QStringLiteral("arrivals"));
    if (!rig.app.typeUntil(QStringLiteral("touch ") + marker + QStringLiteral("; ") + readerCommand(log),
                           [&] { return QFile::exists(marker); })) {
        std::fprintf(stderr, "the tab's shell did not answer\n");
        return {};
    }
    QThread::msleep(500);
    return measure(probe, rig.app.panelGeometry() & probe.screenRect(), keys, log);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--reader") == 0)
        return runReader(argv[2]);
    QCoreApplication application(argc, argv);
    // bench-keylat [keys [application]]: another build of the application, to compare.
    const int keys = argc > 1 ? std::max(1, atoi(argv[1])) : defaultKeys;
    const QString app = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(APP_PATH);
    test::XServer x;
    if (!x.start({.windowManager = true})) {
        std::fprintf(stderr, "no X server: %s\n", qPrintable(x.errorString()));
        return 1;
    }
    KeyProbe probe(x.display());
    if (!probe.isOpen())
        return 1;
    const std::optional<Figures> xterm = measureXterm(x, probe, keys);
    const std::optional<Figures> wendlark = xterm ? measureApp(x, probe, keys, app) : std::nullopt;
    if (!xterm || !wendlark)
        return 1;

    std::printf("key to pixel: an XTest key press to the first changed pixel of the typed cell's "
                "row (XGetImage), %d keys each, %d ms apart; the pty's line discipline echoes them\n",
                keys, quietMs);
    printRow("xterm (-fn fixed)", *xterm);
    printRow("wendlark (a tab of the panel)", *wendlark);
    const double p50 = percentile(wendlark->ms, 0.5) / percentile(xterm->ms, 0.5);
    const double p99 = percentile(wendlark->ms, 0.99) / percentile(xterm->ms, 0.99);
    std::printf("  %-30s p50 %6.2fx       p99 %6.2fx\n", "wendlark against xterm", p50, p99);
    std::printf("target (p50 and p99 no worse than xterm's): %s\n",
                p50 <= 1.0 && p99 <= 1.0 && !wendlark->missed ? "met" : "NOT met");
    return 0;
}
