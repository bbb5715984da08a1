/*
 * Drives the real application for end-to-end tests. It builds an isolated environment aimed at the
 * test's X server, socket, settings and daemon, and starts the program with QProcess or takes on a
 * pid found under /proc. Windows are found by running xdotool and xwininfo on that server and are
 * told apart only by size and position. m_panel holds the window that waitForPill found, and
 * panelGeometry, openPanel, panelHoldsKeyboard and findWindow rely on it, so waitForPill or launch
 * must come first. While m_adopted is positive, the lifecycle calls use raw signals and waitpid
 * instead of m_process.
 */
#include "AppProcess.h"

#include "XServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace wendlark::test {

namespace {

// The tray item: small, on trayer's bar at the foot of the screen.
bool isTrayItem(const QRect &g)
{
    // Under 64 pixels on both sides and a top below y = 800; a window of that size higher up does
    // not count.
    return g.width() < 64 && g.height() < 64 && g.top() > 800;
}

// The tray menu: wider than the tray item, lower than the panel.
bool isMenu(const QRect &g)
{
    // Height 41 to 199 and width 101 to 449. These bounds keep a menu apart from an expanded
    // panel, which needs a width of at least 450 and a height of at least 300.
    return g.height() > 40 && g.height() < 200 && g.width() > 100 && g.width() < 450;
}

} // namespace

bool AppProcess::isPill(const QRect &g)
{
    // Exactly 9 × 128 or 128 × 9, one for each docking orientation.
    return g.size() == QSize(9, 128) || g.size() == QSize(128, 9);
}

bool AppProcess::isExpanded(const QRect &g)
{
    return g.width() >= 450 && g.height() >= 300;
}

AppProcess::~AppProcess()
{
    // A still-running instance is killed, so a failing test leaves no application behind.
    if (isRunning())
        kill();
}

QString AppProcess::settingsFile(const QString &settingsDir)
{
    return settingsDir + QStringLiteral("/Wendlark/Wendlark.ini");
}

QProcessEnvironment AppProcess::environment(const XServer &server, const Options &options)
{
    // Starts from the test's own environment, so anything not overridden here is inherited.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("WENDLARK_REDUCE_MOTION"), QStringLiteral("1"));
    // Its phone server on loopback, never advertised: nothing reaches a real network.
    env.insert(QStringLiteral("WENDLARK_REMOTE_LOOPBACK"), QStringLiteral("1"));
    // No product web service unless a test names its own: no ping or release check leaves.
    env.insert(QStringLiteral("WENDLARK_SERVICE_URL"), QString());
    env.insert(QStringLiteral("WENDLARK_SOCKET"), options.socketPath);
    env.insert(QStringLiteral("WENDLARK_SETTINGS_DIR"), options.settingsDir);
    env.insert(QStringLiteral("WENDLARK_DAEMON"), options.daemonPath);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), options.home + QStringLiteral("/xdg"));
    env.insert(QStringLiteral("HOME"), options.home);
    env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
    // A shell hung up at the end of a test would write its history into the test's folder while
    // the folder is being removed, and keep it alive.
    env.insert(QStringLiteral("HISTFILE"), QString());
    // No tray host on the bus: the tray item stays on this display.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Applied last, so a test's own entries override every value set above.
    for (auto it = options.environment.cbegin(); it != options.environment.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

QList<qint64> AppProcess::childrenRunning(const QString &program)
{
    // Compared as a canonical path, because /proc/<pid>/exe links to the resolved file, and a
    // relative or symlinked program path would otherwise never match.
    const QString wanted = QFileInfo(program).canonicalFilePath();
    const qint64 self = ::getpid();
    QList<qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The parent is the second field after the command name, which may hold spaces.
        const QByteArray line = stat.readAll();
        // Cuts after the last ')' plus the following space, which leaves the state first and the
        // parent pid second. Using the last parenthesis keeps a ')' inside the command name from
        // shifting the fields.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Only direct children of this test process count, and a line with too few fields is
        // skipped.
        if (fields.size() < 2 || fields.at(1).toLongLong() != self)
            continue;
        // A child that has ended (and waits to be reaped) runs nothing.
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == wanted)
            children.append(pid);
    }
    return children;
}

bool AppProcess::isRunning() const
{
    if (m_adopted <= 0)
        return m_process.state() != QProcess::NotRunning;
    siginfo_t info{};
    // WNOWAIT peeks without reaping, so a later waitpid in kill or waitForExit still gets the
    // status. si_pid stays 0 while the child has not exited, and any waitid error counts as not
    // running.
    return ::waitid(P_PID, id_t(m_adopted), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

bool AppProcess::start(const Options &options, int timeoutMs)
{
    const QProcessEnvironment env = environment(m_server, options);
    m_process.setProcessEnvironment(env);
    // With no file named, error output goes to the test's own stderr. Otherwise stdout is still
    // forwarded and stderr is written to the file.
    if (options.errorOutputFile.isEmpty()) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    } else {
        m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_process.setStandardErrorFile(options.errorOutputFile);
    }
    // Forgets a panel found on an earlier run, so waitForPill searches afresh.
    m_panel = 0;
    m_process.start(options.appPath, options.arguments);
    return m_process.waitForStarted(timeoutMs);
}

bool AppProcess::launch(const Options &options, int timeoutMs)
{
    // The pointer is moved first so that it is not resting on the pill when the pill appears. Each
    // step short-circuits, so a failed move starts nothing.
    return m_server.moveTo(pointerAway) && start(options, timeoutMs) && waitForPill(timeoutMs);
}

void AppProcess::kill()
{
    if (m_adopted > 0) {
        ::kill(pid_t(m_adopted), SIGKILL);
        ::waitpid(pid_t(m_adopted), nullptr, 0);
        // Reaped right after SIGKILL so no zombie remains. The pid is then forgotten, so pid() and
        // isRunning fall back to m_process.
        m_adopted = 0;
        return;
    }
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool AppProcess::terminate(int timeoutMs)
{
    if (m_adopted > 0)
        ::kill(pid_t(m_adopted), SIGTERM);
    else
        m_process.terminate();
    // On timeout a still-running instance is killed and false is returned. A timely exit with a
    // non-zero code also returns false, but kills nothing.
    if (!waitForExit(timeoutMs)) {
        if (isRunning())
            kill();
        return false;
    }
    return true;
}

bool AppProcess::waitForExit(int timeoutMs)
{
    if (m_adopted > 0) {
        int status = 0;
        pid_t reaped = 0;
        // Polls waitpid without blocking while the event loop runs: 0 while the child lives, its
        // pid once reaped, -1 on error. Only a reap of this pid counts.
        if (!QTest::qWaitFor(
                [&] { return (reaped = ::waitpid(pid_t(m_adopted), &status, WNOHANG)) != 0; }, timeoutMs)
            || reaped != pid_t(m_adopted))
            return false;
        m_adopted = 0;
        // True only for a normal exit with status 0; death by a signal gives false.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit
        && m_process.exitCode() == 0;
}

QRect AppProcess::geometryOf(quint64 window) const
{
    const auto output = m_server.run(QStringLiteral("xwininfo"),
                                     {QStringLiteral("-id"), QString::number(window)});
    const QString info = output ? QString::fromLocal8Bit(*output) : QString();
    // Without IsViewable in the output, or with no output at all, the window is treated as not
    // shown and an empty rectangle is returned.
    if (!info.contains(QLatin1String("IsViewable")))
        return QRect();
    const auto number = [&](const char *label) {
        // Reads the signed integer after a label such as "Width:". A missing label leaves an empty
        // capture, which toInt turns into 0.
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

QList<std::pair<quint64, QRect>> AppProcess::windows() const
{
    QList<std::pair<quint64, QRect>> result;
    // Asks xdotool for this process's visible windows, which it prints one id per line.
    const auto ids = m_server.run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--pid"), QString::number(pid())});
    if (!ids)
        return result;
    for (const QByteArray &id : ids->split('\n')) {
        if (id.isEmpty())
            continue;
        const QRect geometry = geometryOf(id.toULongLong());
        // A window that stops being viewable between the search and xwininfo yields an empty
        // rectangle and is dropped.
        if (!geometry.isEmpty())
            result.append({id.toULongLong(), geometry});
    }
    return result;
}

quint64 AppProcess::waitForPill(int timeoutMs)
{
    (void)QTest::qWaitFor(
        [&] {
        // Takes a pill-sized window from each poll (the last one if several match). Once m_panel
        // is set, the wait ends.
        for (const auto &[id, g] : windows()) {
            if (isPill(g))
                m_panel = id;
        }
        return m_panel != 0;
        },
        timeoutMs);
    return m_panel;
}

bool AppProcess::openPanel(int timeoutMs)
{
    QRect pill;
    // First waits for the known panel to be pill-sized, then moves the pointer onto its centre.
    // The panel must then both reach expanded size and hold the keyboard focus.
    return QTest::qWaitFor([&] { return isPill(pill = panelGeometry()); }, timeoutMs)
        && m_server.moveTo(pill.center())
        && QTest::qWaitFor([&] { return isExpanded(panelGeometry()) && panelHoldsKeyboard(); },
                           timeoutMs);
}

bool AppProcess::panelHoldsKeyboard() const
{
    const auto focus = m_server.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    // False when no panel is known or xdotool fails. Otherwise the focus id is compared after the
    // trailing newline is trimmed.
    return m_panel && focus && focus->trimmed().toULongLong() == m_panel;
}

QRect AppProcess::findWindow(const std::function<bool(const QRect &)> &fits) const
{
    for (const auto &[id, g] : windows()) {
        // The panel is skipped, so an expanded panel is never taken for a menu or a tray item.
        if (id != m_panel && fits(g))
            return g;
    }
    return QRect();
}

bool AppProcess::openTrayMenu(int timeoutMs)
{
    const QRect item = findWindow(isTrayItem);
    // Clicks with button 3, the pointer's secondary button. It fails at once when no tray item is
    // up.
    return !item.isEmpty() && m_server.clickAt(item.center(), 3)
        && QTest::qWaitFor([&] { return trayMenuShown(); }, timeoutMs);
}

bool AppProcess::trayMenuShown() const
{
    return !findWindow(isMenu).isEmpty();
}

bool AppProcess::typeUntil(const QString &command, const std::function<bool()> &done) const
{
    // Up to six attempts, each waiting 2500 ms for done, so roughly 15 s plus typing time. A
    // failed type or key press ends the loop at once.
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (!m_server.type(command) || !m_server.key(QStringLiteral("Return")))
            return false;
        if (QTest::qWaitFor(done, 2500))
            return true;
    }
    return false;
}

} // namespace wendlark::test
