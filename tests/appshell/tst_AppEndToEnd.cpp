// The real application under a real X server (Xvfb) with a window manager (openbox) and a tray
// host (trayer), driven by xdotool like a user, next to another application's window in a process
// of its own. The application runs on a socket, a settings folder and a daemon of the test's own.

#include "DaemonProcess.h"
#include "PanelController.h"
#include "PeerWindow.h"
#include "TestDirs.h"
#include "XServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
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

// The tray menu's rows in their order, as the keyboard reaches them from a menu opened with no
// row chosen: each Down moves one row, past the separator before Quit.
enum class TrayRow { showHide = 1, pinUnpin = 2, quit = 3 };

} // namespace

class tst_AppEndToEnd : public QObject {
    Q_OBJECT

private:
    // Where the pointer rests when a test begins: clear of the pill, the panel's first place and
    // the tray.
    static constexpr QPoint away{900, 600};

    test::PeerWindow m_peer;
    // Each test's own socket, settings and home, so none sees what another left behind.
    std::unique_ptr<test::TempDir> m_dir;
    QProcess m_app;
    quint64 m_panel = 0;

    QString socketPath() const { return m_dir->file(QStringLiteral("s.sock")); }

    bool startApp()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("WENDLARK_REDUCE_MOTION"), QStringLiteral("1"));
        env.insert(QStringLiteral("WENDLARK_SOCKET"), socketPath());
        env.insert(QStringLiteral("WENDLARK_SETTINGS_DIR"), m_dir->file(QStringLiteral("config")));
        env.insert(QStringLiteral("WENDLARK_DAEMON"), QStringLiteral(DAEMON_PATH));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->file(QStringLiteral("xdg")));
        // The tabs' shells start without the user's start-up files, whose run time (a slow
        // .bashrc on a busy machine) is no business of these tests.
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
        env.insert(QStringLiteral("HOME"), m_dir->path());
        env.insert(QStringLiteral("PS1"), QStringLiteral("\\u@wendlark:\\w\\$ "));
        // The tray host is trayer on this display, never a desktop's status notifier on the bus.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app.start(QStringLiteral(APP_PATH), {});
        m_panel = 0;
        return m_app.waitForStarted(waitMs);
    }

    // Starts the application, with the pointer resting away from it, and waits for its pill,
    // which appears once the splash has ended; the launcher has started the daemon by then.
    bool launch()
    {
        if (!moveTo(away) || !startApp() || !test::waitForSocket(socketPath(), waitMs))
            return false;
        return QTest::qWaitFor([&] {
            for (const auto &[id, g] : appWindows()) {
                if (isPill(g))
                    m_panel = id;
            }
            return m_panel != 0;
        }, waitMs);
    }

    // Opens the panel as a user does, by moving the pointer onto the pill's hover strip. The
    // panel then holds the pointer, so it stays open.
    bool openPanel()
    {
        const QRect pill = panelGeometry();
        return !pill.isEmpty() && moveTo(pill.center())
            && QTest::qWaitFor([&] { return isExpanded(panelGeometry()); }, waitMs);
    }

    // Ends the application as the system does at logout, and checks that it ended well.
    bool terminateApp()
    {
        m_app.terminate();
        return m_app.waitForFinished(waitMs) && m_app.exitStatus() == QProcess::NormalExit
            && m_app.exitCode() == 0;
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
    static bool isPill(const QRect &g) { return g.size() == QSize(9, 128) || g.size() == QSize(128, 9); }
    // Any size from the smallest stored one up: a size restored from the settings is kept within
    // the limits, the first start's is the declared default.
    static bool isExpanded(const QRect &g) { return g.width() >= 450 && g.height() >= 300; }
    static bool isTrayItem(const QRect &g) { return g.width() < 64 && g.height() < 64 && g.top() > 800; }

    // The first window of ours other than the panel whose frame `fits`; empty when none is up.
    QRect findWindow(const std::function<bool(const QRect &)> &fits) const
    {
        for (const auto &[id, g] : appWindows()) {
            if (id != m_panel && fits(g))
                return g;
        }
        return QRect();
    }

    // The tray menu: wider than the tray item, lower than the panel.
    static bool isMenu(const QRect &g)
    {
        return g.height() > 40 && g.height() < 200 && g.width() > 100 && g.width() < 450;
    }

    // Opens the tray menu with the pointer's other button, as a user does.
    bool openTrayMenu()
    {
        const QRect item = findWindow(isTrayItem);
        return !item.isEmpty() && clickAt(item.center(), 3)
            && QTest::qWaitFor([&] { return !findWindow(isMenu).isEmpty(); }, waitMs);
    }

    // Chooses `row` of the tray menu with the keyboard once `ready` holds: the open menu holds
    // the keyboard, and the rows' order is known where their places on the screen are not. The
    // pointer rests away from the tray meanwhile, so a panel the choice opens is placed there,
    // clear of the tray item.
    bool chooseFromTrayMenu(TrayRow row, const std::function<bool()> &ready = {})
    {
        if (!openTrayMenu() || (ready && !QTest::qWaitFor(ready, waitMs)) || !moveTo(away))
            return false;
        QStringList keys{QStringLiteral("key")};
        for (int step = 0; step < int(row); ++step)
            keys << QStringLiteral("Down");
        return xdotool(keys << QStringLiteral("Return"))
            && QTest::qWaitFor([&] { return findWindow(isMenu).isEmpty(); }, waitMs);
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

    static QImage grab(const QRect &crop)
    {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return crop.isEmpty() ? shot : shot.copy(crop);
    }

    // The screen once `crop` has stopped changing, for pictures of what the application drew
    // last: a frame the terminal still owes would change it.
    static QImage settledGrab(const QRect &crop)
    {
        QImage previous = grab(crop);
        for (QDeadlineTimer deadline(waitMs); !deadline.hasExpired();) {
            QTest::qWait(100);
            QImage next = grab(crop);
            if (next == previous)
                break;
            previous = std::move(next);
        }
        return previous;
    }

    static void save(const QImage &shot, const QString &name, int zoom = 1)
    {
        QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
        QVERIFY(shot.scaled(shot.size() * zoom).save(QStringLiteral(ARTIFACTS_DIR "/") + name));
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
    }

    // Every test starts with the other application in front and no application of ours running.
    void init()
    {
        m_dir = std::make_unique<test::TempDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                         QString::number(m_peer.id())}));
    }

    void pillAtStartup()
    {
        QVERIFY(launch());
        // Docked left, its upper end 48 points below the top of the screen.
        QCOMPARE(panelGeometry(), QRect(0, 48, 9, 128));
        save(grab(QRect()), QStringLiteral("pill.png"));
        save(grab(QRect(0, 0, 40, 220)), QStringLiteral("pill-zoomed.png"), 4);
    }

    void clickOnThePillReachesTheWindowBeneath()
    {
        QVERIFY(launch());
        const int clicks = m_peer.count("click");
        QVERIFY(clickAt(QPoint(4, 100)));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.count("click"), clicks + 1, waitMs);
        // The pointer rests in the hover strip: the panel opens at its stored place, the top left
        // of the screen, which holds the pointer already.
        QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(0, 0, 450, 600), waitMs);
    }

    void typingReachesTheTerminal()
    {
        QVERIFY(launch());
        QVERIFY(openPanel());
        const QString done = m_dir->file(QStringLiteral("typed"));
        QVERIFY(typeUntil(QStringLiteral("clear; ls -a ") + m_dir->path() + QStringLiteral("; echo ok > ")
                              + done,
                          [&] { return text(done) == QLatin1String("ok"); }));
        const QRect panel = panelGeometry();
        save(settledGrab(QRect()), QStringLiteral("panel-expanded.png"));
        save(grab(panel.adjusted(-10, -10, 10, 10)), QStringLiteral("panel-expanded-crop.png"));
    }

    void leavingCollapsesAndHandsTheKeyboardBack()
    {
        QVERIFY(launch());
        QVERIFY(openPanel());
        QCOMPARE(panelGeometry(), QRect(0, 0, 450, 600));
        QVERIFY(moveTo(away));
        // Docked at the nearest edge, left (as near as the top, and left wins), at the upper end.
        QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(0, 0, 9, 128), waitMs);
        const QByteArray x = test::PeerWindow::keyLine(Qt::Key_X);
        const int before = m_peer.count(x);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("x")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.count(x), before + 1, waitMs);
    }

    void hotKeyTogglesFromAnotherApplication()
    {
        QVERIFY(launch());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+grave")}));
        // Opened next to the pointer, which ends 4 points inside its right edge.
        QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(away.x() + 4 - 450, 5, 450, 600), waitMs);

        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                         QString::number(m_peer.id())}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+grave")}));
        // Nearest to the top edge, in the left half of the screen: at the panel's left end.
        QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(away.x() + 4 - 450, 0, 128, 9), waitMs);
    }

    void trayMenu()
    {
        QVERIFY(launch());
        QVERIFY(chooseFromTrayMenu(TrayRow::showHide));
        QTRY_VERIFY_WITH_TIMEOUT(isExpanded(panelGeometry()), waitMs);

        // Going to the tray leaves the panel, which closes; pinning then opens and holds it.
        QVERIFY(chooseFromTrayMenu(TrayRow::pinUnpin, [&] { return isPill(panelGeometry()); }));
        QTRY_VERIFY_WITH_TIMEOUT(isExpanded(panelGeometry()), waitMs);
        const QRect pinned = panelGeometry();
        // The pointer leaves for the tray: the leave reaches the application before the click
        // that opens the menu, so the exit check, and a collapse it would start, are due while
        // the menu is open; closing the menu is handled after them.
        QVERIFY(openTrayMenu());
        QTest::qWait(PanelController::exitCheckDelayMs + PanelController::reducedMotionPhaseDelayMs);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(findWindow(isMenu).isEmpty(), waitMs);
        QCOMPARE(panelGeometry(), pinned);

        QVERIFY(chooseFromTrayMenu(TrayRow::showHide)); // closes a pinned panel
        QTRY_VERIFY_WITH_TIMEOUT(isPill(panelGeometry()), waitMs);

        QVERIFY(chooseFromTrayMenu(TrayRow::quit));
        QVERIFY(m_app.waitForFinished(waitMs));
        QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app.exitCode(), 0);
    }

    void theNextStartAdoptsTheShellLeftInTheDaemon()
    {
        QVERIFY(launch());
        QVERIFY(openPanel());
        const QString exported = m_dir->file(QStringLiteral("exported"));
        QVERIFY(typeUntil(QStringLiteral("export WL_MARK=adopted-7; echo ok > ") + exported,
                          [&] { return text(exported) == QLatin1String("ok"); }));
        QVERIFY(terminateApp());
        const auto sessions = daemonSessions();
        QVERIFY(sessions);
        QCOMPARE(sessions->size(), 1);
        QVERIFY(sessions->first().alive);

        QVERIFY(launch());
        QVERIFY(openPanel());
        // The shell from the first start still holds what was exported there.
        const QString mark = m_dir->file(QStringLiteral("mark"));
        QVERIFY(typeUntil(QStringLiteral("echo $WL_MARK > ") + mark,
                          [&] { return !text(mark).isEmpty(); }));
        QCOMPARE(text(mark), QStringLiteral("adopted-7"));

        // SIGTERM ends it as quitting does: settings and snapshots saved, shells left running.
        QVERIFY(terminateApp());
        QSettings stored(m_dir->file(QStringLiteral("config/Wendlark/Wendlark.ini")),
                         QSettings::IniFormat);
        QVERIFY(stored.contains(QStringLiteral("Wendlark.Settings")));
        QVERIFY(stored.value(QStringLiteral("Wendlark.sessionSnapshots")).toByteArray().contains("title"));
        const auto after = daemonSessions();
        QVERIFY(after);
        QCOMPARE(after->size(), 1);
        QCOMPARE(after->first().id, sessions->first().id);
        QVERIFY(after->first().alive);
    }

    // The application and the daemon it started end with the test that started them.
    void cleanup()
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            if (!m_app.waitForFinished(waitMs)) {
                m_app.kill();
                m_app.waitForFinished(waitMs);
            }
        }
        // The daemon outlives the application: ended here, by its pid.
        const pid_t daemon = daemonPid();
        if (daemon > 0) {
            ::kill(daemon, SIGTERM);
            QVERIFY(test::waitForSocket(socketPath(), waitMs, false));
        }
        m_dir.reset();
    }

    void cleanupTestCase() { m_peer.stop(); }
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
