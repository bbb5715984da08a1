// Prints, in one run, what the application costs while it sits collapsed and idle (its CPU share
// and wakeups a second, beside an idle xterm on the same display), and the hover delay: from the
// pointer's arrival in the hover strip to the panel's expanded frame on the screen.

#include "DaemonProcess.h"
#include "ProcessTicks.h"
#include "TestDirs.h"
#include "XServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

using namespace wendlark;

namespace {

constexpr int defaultIdleSeconds = 30;
constexpr int hoverTrials = 10;
constexpr int waitMs = 20000;
// After the last expansion: the collapse, the first tab's shell, Qt's worker threads (they end 30 s
// after their last job, painting the expanded panel among them) and Qt's font cache (it lets go of
// unused fonts in 10 s steps, about 40 s after the last text was drawn, then stops) settle.
constexpr int settleMs = 50000;
// Between a trial's set-up move and the move into the strip: the application is idle again.
constexpr int restMs = 400;
// How often the pointer and the panel's geometry are read while a trial runs.
constexpr int pollUs = 250;

// The pill docks at the left edge, 48 points below the top, on a first start: the strip is the
// 20 points from the edge along the pill's 128.
constexpr int stripY = 112;
constexpr int besideStripX = 40;
constexpr int inStripX = 10;
const QPoint away(720, 450);

struct Geometry {
    QRect rect;
    bool viewable = false;
};

class XConnection {
public:
    explicit XConnection(const QString &name) : m_display(XOpenDisplay(name.toLocal8Bit().constData()))
    {
        // A window may go away between two reads: that read fails, the run goes on.
        XSetErrorHandler([](::Display *, XErrorEvent *) { return 0; });
    }
    ~XConnection()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    Geometry geometry(unsigned long window) const
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return {};
        return {QRect(attributes.x, attributes.y, attributes.width, attributes.height),
                attributes.map_state == IsViewable};
    }

    QPoint pointer() const
    {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &x, &y,
                      &mask);
        return QPoint(rootX, rootY);
    }

private:
    ::Display *m_display;
};

bool isPill(const QSize &size)
{
    return size == QSize(9, 128) || size == QSize(128, 9);
}

bool isExpanded(const QSize &size)
{
    return size.width() >= 300 && size.height() >= 300;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs, int stepUs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::usleep(stepUs);
    }
    return true;
}

class Bench {
public:
    // Starts the application `app` (with the daemon beside this build's).
    bool start(const QString &app);
    void measureHover(const char *name, const QStringList &setUp, const QStringList &move);
    bool settleCollapsed();
    void measureIdle(int seconds);
    void stop();

private:
    bool xdotool(const QStringList &arguments) const
    {
        return m_x.run(QStringLiteral("xdotool"), arguments).has_value();
    }
    bool warp(QPoint p) const
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    }
    unsigned long findPanel() const;
    Geometry panel() const { return m_display->geometry(m_panel); }
    pid_t daemonPid() const;

    test::XServer m_x;
    test::TempDir m_dir;
    std::unique_ptr<XConnection> m_display;
    QProcess m_app;
    QProcess m_xterm;
    QProcess m_bus;
    unsigned long m_panel = 0;
};

bool Bench::start(const QString &app)
{
    if (!m_x.start({.windowManager = true})) {
        std::fprintf(stderr, "no X server: %s\n", qPrintable(m_x.errorString()));
        return false;
    }
    m_display = std::make_unique<XConnection>(m_x.display());
    if (!m_display->isOpen())
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_x.display());
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.file(QStringLiteral("xdg")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_xterm.setProcessEnvironment(env);
    m_xterm.start(QStringLiteral("xterm"), {});
    if (!m_xterm.waitForStarted(waitMs)) {
        std::fprintf(stderr, "xterm did not start (scripts/install-deps installs it)\n");
        return false;
    }

    // A desktop always has a system bus, where the phone's mDNS advertiser waits for the Avahi
    // daemon without waking; a machine without one would have the advertiser retry the bus. So
    // the application gets a bus of its own as its system bus.
    const QString bus = m_dir.file(QStringLiteral("system_bus"));
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                 QStringLiteral("--address=unix:path=") + bus});
    if (!m_bus.waitForStarted(waitMs) || !test::waitForSocket(bus, waitMs)) {
        std::fprintf(stderr, "dbus-daemon did not start (scripts/install-deps installs it)\n");
        return false;
    }
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + bus);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("WENDLARK_SOCKET"), m_dir.file(QStringLiteral("s.sock")));
    env.insert(QStringLiteral("WENDLARK_DAEMON"), QStringLiteral(DAEMON_PATH));
    env.insert(QStringLiteral("WENDLARK_DAEMON_LOG"), m_dir.file(QStringLiteral("d.log")));
    env.insert(QStringLiteral("WENDLARK_SETTINGS_DIR"), m_dir.file(QStringLiteral("config")));
    m_app.setProcessEnvironment(env);
    m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!warp(away))
        return false;
    m_app.start(app, {});
    if (!m_app.waitForStarted(waitMs))
        return false;
    if (!waitFor([&] { return (m_panel = findPanel()) != 0; }, waitMs, 50000)
        || !test::waitForSocket(m_dir.file(QStringLiteral("s.sock")), waitMs)) {
        std::fprintf(stderr, "the pill did not appear\n");
        return false;
    }
    return true;
}

bool Bench::settleCollapsed()
{
    if (!warp(away) || !waitFor([&] { return isPill(panel().rect.size()); }, waitMs))
        return false;
    QThread::msleep(settleMs);
    return isPill(panel().rect.size());
}

unsigned long Bench::findPanel() const
{
    const std::optional<QByteArray> ids = m_x.run(
        QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(m_app.processId())});
    if (!ids)
        return 0;
    for (const QByteArray &id : ids->split('\n')) {
        if (id.isEmpty())
            continue;
        const Geometry g = m_display->geometry(id.toULong());
        if (g.viewable && isPill(g.rect.size()))
            return id.toULong();
    }
    return 0;
}

pid_t Bench::daemonPid() const
{
    return test::daemonPidAt(m_dir.file(QStringLiteral("s.sock")));
}

double share(qint64 ticks, int seconds)
{
    return 100.0 * double(ticks) / double(sysconf(_SC_CLK_TCK)) / seconds;
}

void printIdleRow(const char *name, const ProcessTicks &d, int seconds)
{
    std::printf("| %s | %lld | %.3f%% | %.3f%% | %.2f |\n", name, qlonglong(d.ticks),
                share(d.ticks, seconds), 100.0 * double(d.runNs) / 1e9 / seconds,
                double(d.switches) / seconds);
}

void printWokenThreads(const char *name, const ProcessTicks &d)
{
    if (d.threadSwitches.isEmpty())
        return;
    std::printf("%s threads that woke or ended:", name);
    for (auto it = d.threadSwitches.begin(); it != d.threadSwitches.end(); ++it)
        std::printf(" [%s: %lld]", qPrintable(it.key()), qlonglong(it.value()));
    std::printf("\n");
}

QString ratio(qint64 app, qint64 xterm)
{
    if (xterm <= 0)
        return QStringLiteral("xterm none");
    return QString::number(double(app) / double(xterm), 'f', 1) + QStringLiteral("x xterm's");
}

void Bench::measureIdle(int seconds)
{
    const pid_t app = pid_t(m_app.processId());
    const pid_t xterm = pid_t(m_xterm.processId());
    const pid_t daemon = daemonPid();
    const ProcessTicks app0 = ProcessTicks::of(app);
    const ProcessTicks xterm0 = ProcessTicks::of(xterm);
    const ProcessTicks daemon0 = ProcessTicks::of(daemon);
    QThread::sleep(seconds);
    const ProcessTicks appD = ProcessTicks::of(app) - app0;
    const ProcessTicks xtermD = ProcessTicks::of(xterm) - xterm0;
    const ProcessTicks daemonD = ProcessTicks::of(daemon) - daemon0;
    const bool stayedCollapsed = isPill(panel().rect.size());

    std::printf("\nCollapsed and idle for %d s%s (CPU from utime+stime in clock ticks; exact: "
                "from schedstat)\n\n",
                seconds, stayedCollapsed ? "" : " (the panel did NOT stay collapsed)");
    std::printf("| process | ticks | CPU | CPU (exact) | wakeups/s |\n|---|---|---|---|---|\n");
    printIdleRow("wendlark", appD, seconds);
    printIdleRow("xterm (idle)", xtermD, seconds);
    if (daemon > 0)
        printIdleRow("wendlarkd", daemonD, seconds);
    std::printf("\n");
    printWokenThreads("wendlark", appD);
    printWokenThreads("wendlarkd", daemonD);
    std::printf("wendlark against xterm: CPU (exact) %s, wakeups %s\n",
                qPrintable(ratio(appD.runNs, xtermD.runNs)),
                qPrintable(ratio(appD.switches, xtermD.switches)));
    std::printf("target: CPU below 0.2%% of a core: %s\n",
                appD.valid && share(appD.ticks, seconds) < 0.2 ? "met" : "NOT met");
}

void Bench::measureHover(const char *name, const QStringList &setUp, const QStringList &move)
{
    std::vector<double> delays;
    int failures = 0;
    for (int trial = 0; trial < hoverTrials; ++trial) {
        // Away from the panel, which closes; then beside the strip, outside it.
        if (!warp(away) || !waitFor([&] { return isPill(panel().rect.size()); }, waitMs)
            || !xdotool(setUp)) {
            ++failures;
            continue;
        }
        QThread::msleep(restMs);
        QProcess mover;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_x.display());
        mover.setProcessEnvironment(env);
        mover.start(QStringLiteral("xdotool"), move);
        // From the moment the server has the pointer in the strip.
        QElapsedTimer clock;
        const bool arrived = waitFor([&] { return m_display->pointer().x() < 20; }, waitMs, pollUs);
        clock.start();
        const bool expanded = arrived
                           && waitFor([&] { return isExpanded(panel().rect.size()); }, waitMs, pollUs);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        mover.waitForFinished(waitMs);
        if (expanded)
            delays.push_back(ms);
        else
            ++failures;
    }
    std::sort(delays.begin(), delays.end());
    if (delays.empty()) {
        std::printf("%s: no expansion in %d trials; target: NOT met\n", name, hoverTrials);
        return;
    }
    const double median = delays.size() % 2
                            ? delays[delays.size() / 2]
                            : (delays[delays.size() / 2 - 1] + delays[delays.size() / 2]) / 2;
    std::printf("%s: median %.1f ms, max %.1f ms, min %.1f ms over %zu trials%s; "
                "target (within 150 ms): %s\n",
                name, median, delays.back(), delays.front(), delays.size(),
                failures ? qPrintable(QStringLiteral(" (%1 failed)").arg(failures)) : "",
                delays.back() <= 150 && !failures ? "met" : "NOT met");
}

void Bench::stop()
{
    const pid_t daemon = m_panel ? daemonPid() : -1;
    if (m_app.state() != QProcess::NotRunning) {
        m_app.terminate();
        if (!m_app.waitForFinished(waitMs))
            m_app.kill();
    }
    // The daemon outlives the application by design; this one is the run's own.
    if (daemon > 0)
        ::kill(daemon, SIGTERM);
    for (QProcess *helper : {&m_xterm, &m_bus}) {
        if (helper->state() == QProcess::NotRunning)
            continue;
        helper->terminate();
        if (!helper->waitForFinished(waitMs))
            helper->kill();
    }
    m_display.reset();
    m_x.stop();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // bench-idle [seconds [application]]: another build of the application, to compare.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : defaultIdleSeconds;
    const QString app = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(APP_PATH);
    Bench bench;
    if (!bench.start(app)) {
        bench.stop();
        return 1;
    }
    const QString y = QString::number(stripY);
    const QStringList besideStrip = {QStringLiteral("mousemove"), QString::number(besideStripX), y};
    std::printf("Hover delay: from the pointer's arrival in the strip (as the X server reports it) "
                "to the panel's expanded size\n\n");
    bench.measureHover("xdotool mousemove (a pointer warp)", besideStrip,
                       {QStringLiteral("mousemove"), QString::number(inStripX), y});
    bench.measureHover("xdotool mousemove_relative (XTest motion)", besideStrip,
                       {QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                        QString::number(inStripX - besideStripX), QStringLiteral("0")});
    std::fflush(stdout);
    if (!bench.settleCollapsed()) {
        std::fprintf(stderr, "the panel did not stay collapsed\n");
        bench.stop();
        return 1;
    }
    bench.measureIdle(seconds);
    bench.stop();
    return 0;
}
