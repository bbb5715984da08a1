// The real application under a real X server (Xvfb) with a window manager (openbox) and a tray
// host (trayer), driven by xdotool like a user, next to another application's window in a process
// of its own. The application runs on a socket, a settings folder and a daemon of the test's own.

#include "DaemonProcess.h"
#include "TestDirs.h"
#include "PeerWindow.h"
#include "XServer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/socket.h>

using namespace wendlark;

namespace {

constexpr int waitMs = 15000;

test::XServer *server = nullptr;

QString run(const QString &program, const QStringList &arguments)
{
    const std::optional<QByteArray> output = server->run(program, arguments);
    return output ? QString::fromLocal8Bit(*output) : QString();
}

bool xdotool(const QStringList &arguments)
{
    return server->run(QStringLiteral("xdotool"), arguments).has_value();
}

bool moveTo(QPoint p)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

bool clickAt(QPoint p, int button = 1)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                    QStringLiteral("click"), QString::number(button)});
}

// The window's frame on the screen; empty when it is not viewable.
QRect geometryOf(quint64 window)
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!info.contains(QLatin1String("IsViewable")))
        return QRect();
    const auto number = [&](const char *label) {
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

QString text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}


} // namespace

class tst_AppEndToEnd : public QObject {
    Q_OBJECT

private:
    test::TempDir m_dir;
    test::PeerWindow m_peer;
    QProcess m_app;
    quint64 m_panel = 0;

    QString socketPath() const { return m_dir.file(QStringLiteral("s.sock")); }

    bool startApp()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("WENDLARK_REDUCE_MOTION"), QStringLiteral("1"));
        env.insert(QStringLiteral("WENDLARK_SOCKET"), socketPath());
        env.insert(QStringLiteral("WENDLARK_SETTINGS_DIR"), m_dir.file(QStringLiteral("config")));
        env.insert(QStringLiteral("WENDLARK_DAEMON"), QStringLiteral(DAEMON_PATH));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.file(QStringLiteral("xdg")));
        // The tabs' shells start without the user's start-up files, whose run time (a slow
        // .bashrc on a busy machine) is no business of these tests.
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("PS1"), QStringLiteral("\\u@wendlark:\\w\\$ "));
        // The tray host is trayer on this display, never a desktop's status notifier on the bus.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app.start(QStringLiteral(APP_PATH), {});
        m_panel = 0;
        return m_app.waitForStarted(waitMs);
    }

    // The application's windows that are on the screen now.
    QList<std::pair<quint64, QRect>> appWindows() const
    {
        QList<std::pair<quint64, QRect>> windows;
        const QString ids = run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), QString::number(m_app.processId())});
        for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRect geometry = geometryOf(id.toULongLong());
            if (!geometry.isEmpty())
                windows.append({id.toULongLong(), geometry});
        }
        return windows;
    }

    QRect panelGeometry() const { return m_panel ? geometryOf(m_panel) : QRect(); }
    bool isPill(const QRect &g) const { return g.size() == QSize(9, 128) || g.size() == QSize(128, 9); }
    // Any size from the smallest stored one up: a size restored from the settings is kept within
    // the limits, the first start's is the declared default.
    bool isExpanded(const QRect &g) const { return g.width() >= 450 && g.height() >= 300; }

    // The tray item: the small window of ours inside trayer, at the bottom of the screen.
    QRect trayItem() const
    {
        for (const auto &[id, g] : appWindows()) {
            if (g.width() < 64 && g.height() < 64 && g.top() > 800)
                return g;
        }
        return QRect();
    }

    // Opens the tray menu and, once `ready` holds, chooses its `index`th item (0 Show/Hide,
    // 1 Pin/Unpin, 2 Quit).
    bool chooseFromTrayMenu(int index, const std::function<bool()> &ready = {})
    {
        const QRect item = trayItem();
        if (item.isEmpty() || !clickAt(item.center(), 3))
            return false;
        QRect menu;
        const bool shown = QTest::qWaitFor([&] {
            for (const auto &[id, g] : appWindows()) {
                if (id != m_panel && g.height() > 40 && g.height() < 200 && g.width() > 100)
                    menu = g;
            }
            return !menu.isEmpty();
        }, waitMs);
        if (!shown || (ready && !QTest::qWaitFor(ready, waitMs)))
            return false;
        // Two items, a separator, one item: the rows sit at these parts of the menu's height.
        const double rows[] = {0.16, 0.49, 0.84};
        const QPoint row(menu.left() + 60, menu.top() + int(menu.height() * rows[index]));
        // As a user does: onto the item, which highlights it, then the click.
        if (!moveTo(row))
            return false;
        QTest::qWait(200);
        return clickAt(row);
    }

    // Types `command` and Return until `done` holds: keys typed before the tab's shell is
    // attached are dropped, so the first attempt may find nobody listening.
    bool typeUntil(const QString &command, const std::function<bool()> &done)
    {
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (!xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), command})
                || !xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
                return false;
            if (QTest::qWaitFor(done, 2500))
                return true;
        }
        return false;
    }

    void screenshot(const QString &name, const QRect &crop = QRect(), int zoom = 1)
    {
        QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
        QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        if (!crop.isEmpty())
            shot = shot.copy(crop);
        if (zoom > 1)
            shot = shot.scaled(shot.size() * zoom);
        QVERIFY(shot.save(QStringLiteral(ARTIFACTS_DIR "/") + name));
    }

    // The daemon that the application started: the peer of a connection to its socket.
    pid_t daemonPid() const
    {
        test::DaemonConnection connection;
        if (!connection.connect(socketPath()))
            return -1;
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (::getsockopt(connection.fd(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
            return -1;
        return credentials.pid;
    }

    std::optional<QList<DaemonSessionInfo>> daemonSessions() const
    {
        test::DaemonConnection connection;
        if (!connection.connect(socketPath()))
            return std::nullopt;
        return connection.list();
    }

private slots:
    void initTestCase()
    {
        // Right under the pill, so that a click on the pill lands on it.
        QVERIFY(m_peer.start(QStringLiteral(PEER_PATH), QRect(0, 0, 500, 400), waitMs));
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                         QString::number(m_peer.id())}));
        QVERIFY(moveTo(QPoint(900, 600)));
        QVERIFY(startApp());
    }

    void pillAtStartup()
    {
        // The launcher starts the daemon, and the pill appears once the splash has ended.
        QVERIFY(test::waitForSocket(socketPath(), waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &[id, g] : appWindows()) {
                    if (isPill(g))
                        m_panel = id;
                }
                return m_panel != 0;
            }(),
            waitMs);
        // Docked left, its upper end 48 points below the top of the screen.
        QCOMPARE(panelGeometry(), QRect(0, 48, 9, 128));
        screenshot(QStringLiteral("pill.png"));
        screenshot(QStringLiteral("pill-zoomed.png"), QRect(0, 0, 40, 220), 4);
    }

    void clickOnThePillReachesTheWindowBeneath()
    {
        const int clicks = m_peer.count("click");
        QVERIFY(clickAt(QPoint(4, 100)));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.count("click"), clicks + 1, waitMs);
        // The pointer rests in the hover strip: the panel opens at its stored place, the top left
        // of the screen, which holds the pointer already.
        QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(0, 0, 450, 600), waitMs);
    }

    void typingReachesTheTerminal()
    {
        const QString done = m_dir.file(QStringLiteral("typed"));
        QVERIFY(typeUntil(QStringLiteral("export WL_MARK=adopted-7; clear; echo ok > ") + done
                              + QStringLiteral("; ls -a ") + m_dir.path(),
                          [&] { return text(done) == QLatin1String("ok"); }));
        QTest::qWait(500); // the output is drawn at most once per 16 ms
        screenshot(QStringLiteral("panel-expanded.png"));
        screenshot(QStringLiteral("panel-expanded-crop.png"), panelGeometry().adjusted(-10, -10, 10, 10));
    }

    void leavingCollapsesAndHandsTheKeyboardBack()
    {
        QVERIFY(moveTo(QPoint(900, 600)));
        // Docked at the nearest edge, left (as near as the top, and left wins), at the upper end.
        QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(0, 0, 9, 128), waitMs);
        const QByteArray x = "key " + QByteArray::number(Qt::Key_X);
        const int before = m_peer.count(x);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("x")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.count(x), before + 1, waitMs);
    }

    void hotKeyTogglesFromAnotherApplication()
    {
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+grave")}));
        // Opened next to the pointer (900, 600), which ends 4 points inside its right edge.
        QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(454, 5, 450, 600), waitMs);

        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                         QString::number(m_peer.id())}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+grave")}));
        // Nearest to the top edge, in the left half of the screen: at the panel's left end.
        QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(454, 0, 128, 9), waitMs);
    }

    void trayMenu()
    {
        QVERIFY(!trayItem().isEmpty());
        QVERIFY(chooseFromTrayMenu(0)); // Show/Hide
        QTRY_VERIFY_WITH_TIMEOUT(isExpanded(panelGeometry()), waitMs);

        // Going to the tray leaves the panel, which closes; pinning then opens and holds it.
        QVERIFY(chooseFromTrayMenu(1, [&] { return isPill(panelGeometry()); })); // Pin/Unpin
        QTRY_VERIFY_WITH_TIMEOUT(isExpanded(panelGeometry()), waitMs);
        QVERIFY(moveTo(QPoint(100, 450)));
        QTest::qWait(1500); // well past the exit check
        QVERIFY(isExpanded(panelGeometry()));

        QVERIFY(chooseFromTrayMenu(0)); // Show/Hide closes a pinned panel
        QTRY_VERIFY_WITH_TIMEOUT(isPill(panelGeometry()), waitMs);

        QVERIFY(chooseFromTrayMenu(2)); // Quit
        QVERIFY(m_app.waitForFinished(waitMs));
        QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app.exitCode(), 0);
    }

    void theNextStartAdoptsTheShellLeftInTheDaemon()
    {
        const auto sessions = daemonSessions();
        QVERIFY(sessions);
        QCOMPARE(sessions->size(), 1);
        QVERIFY(sessions->first().alive);

        QVERIFY(startApp());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &[id, g] : appWindows()) {
                    if (isPill(g))
                        m_panel = id;
                }
                return m_panel != 0;
            }(),
            waitMs);
        QVERIFY(clickAt(QPoint(4, 100)));
        QTRY_VERIFY_WITH_TIMEOUT(isExpanded(panelGeometry()), waitMs);
        // The shell from the first start still holds what was exported there.
        const QString mark = m_dir.file(QStringLiteral("mark"));
        QVERIFY(typeUntil(QStringLiteral("echo $WL_MARK > ") + mark,
                          [&] { return !text(mark).isEmpty(); }));
        QCOMPARE(text(mark), QStringLiteral("adopted-7"));

        // SIGTERM ends it as quitting does: settings and snapshots saved, shells left running.
        m_app.terminate();
        QVERIFY(m_app.waitForFinished(waitMs));
        QCOMPARE(m_app.exitCode(), 0);
        QSettings stored(m_dir.file(QStringLiteral("config/Wendlark/Wendlark.ini")),
                         QSettings::IniFormat);
        QVERIFY(stored.contains(QStringLiteral("Wendlark.Settings")));
        QVERIFY(stored.value(QStringLiteral("Wendlark.sessionSnapshots")).toByteArray().contains("title"));
        const auto after = daemonSessions();
        QVERIFY(after);
        QCOMPARE(after->size(), 1);
        QCOMPARE(after->first().id, sessions->first().id);
        QVERIFY(after->first().alive);
    }

    void cleanupTestCase()
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            if (!m_app.waitForFinished(waitMs))
                m_app.kill();
        }
        // The daemon was started by the application and outlives it: ended here, by its pid.
        const pid_t daemon = daemonPid();
        if (daemon > 0) {
            ::kill(daemon, SIGTERM);
            QVERIFY(test::waitForSocket(socketPath(), waitMs, false));
        }
        m_peer.stop();
    }
};

int main(int argc, char **argv)
{
    test::XServer x;
    if (!x.start({.windowManager = true, .trayHost = true})) {
        std::fprintf(stderr, "No X server for the test: %s\n", qPrintable(x.errorString()));
        return 1;
    }
    x.useInThisProcess();
    server = &x;
    QGuiApplication app(argc, argv);
    tst_AppEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AppEndToEnd.moc"
