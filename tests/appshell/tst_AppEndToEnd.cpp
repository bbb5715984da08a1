// The real application under a real X server (Xvfb) with a window manager (openbox) and a tray
// host (trayer), driven by xdotool like a user, next to another application's window in a process
// of its own. The application runs on a socket, a settings folder and a daemon of the test's own.

#include "AppProcess.h"
#include "DaemonProcess.h"
#include "ImageColors.h"
#include "models/TerminalPalette.h"
#include "PeerWindow.h"
#include "shell/PanelController.h"
#include "TestDirs.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

using namespace wendlark;

namespace {

using wendlark::test::waitMs;

test::XServer *server = nullptr;

// The tray menu's rows in their order, as the keyboard reaches them from a menu opened with no
// row chosen: each Down moves one row, past the separator before Quit.
enum class TrayRow { showHide = 1, pinUnpin = 2, quit = 3 };

} // namespace

class tst_AppEndToEnd : public QObject {
    Q_OBJECT

private:
    // Where the pointer rests when a test begins: clear of the pill, the panel's first place and
    // the tray.
    static constexpr QPoint away = test::AppProcess::pointerAway;

    test::PeerWindow m_peer;
    // Each test's own socket, settings and home, so none sees what another left behind.
    std::unique_ptr<test::TempDir> m_dir;
    test::AppProcess m_app{*server};

    QString socketPath() const { return m_dir->file(QStringLiteral("s.sock")); }

    // Starts the application and waits for its pill; the launcher has started the daemon by then.
    bool launch()
    {
        return m_app.launch(launchOptions(), waitMs) && test::waitForSocket(socketPath(), waitMs);
    }

    test::AppProcess::Options launchOptions() const
    {
        test::AppProcess::Options options;
        options.appPath = QStringLiteral(APP_PATH);
        options.daemonPath = QStringLiteral(DAEMON_PATH);
        options.socketPath = socketPath();
        options.settingsDir = m_dir->file(QStringLiteral("config"));
        options.home = m_dir->path();
        options.environment.insert(QStringLiteral("PS1"), QStringLiteral("\\u@wendlark:\\w\\$ "));
        return options;
    }

    bool openPanel() { return m_app.openPanel(waitMs); }
    QRect panelGeometry() const { return m_app.panelGeometry(); }
    static bool isPill(const QRect &g) { return test::AppProcess::isPill(g); }
    static bool isExpanded(const QRect &g) { return test::AppProcess::isExpanded(g); }

    // Chooses `row` of the tray menu with the keyboard once `ready` holds: the open menu holds
    // the keyboard, and the rows' order is known where their places on the screen are not. The
    // pointer rests away from the tray meanwhile, so a panel the choice opens is placed there,
    // clear of the tray item.
    bool chooseFromTrayMenu(TrayRow row, const std::function<bool()> &ready = {})
    {
        if (!m_app.openTrayMenu(waitMs) || (ready && !QTest::qWaitFor(ready, waitMs))
            || !server->moveTo(away))
            return false;
        QStringList keys{QStringLiteral("key")};
        for (int step = 0; step < int(row); ++step)
            keys << QStringLiteral("Down");
        return server->xdotool(keys << QStringLiteral("Return"))
            && QTest::qWaitFor([&] { return !m_app.trayMenuShown(); }, waitMs);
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
        QVERIFY(server->activate(m_peer.id()));
    }

    void pillAtStartup()
    {
        QVERIFY(launch());
        // Docked left, its upper end 48 points below the top of the screen.
        QCOMPARE(panelGeometry(), QRect(0, 48, 9, 128));
        const QImage shot = grab(QRect());
        save(shot, QStringLiteral("pill.png"));
        save(shot.copy(QRect(0, 0, 40, 220)), QStringLiteral("pill-zoomed.png"), 4);
        // What the picture shows: the pill in its nearly black ground (whatever lies beneath it),
        // where the window beside it shows something else.
        const QColor pill = test::mostCommonColor(shot, panelGeometry());
        QVERIFY2(test::nearColor(pill, QColor(Qt::black), 12), qPrintable(pill.name()));
        const QColor beside = test::mostCommonColor(shot, panelGeometry().translated(20, 0));
        QVERIFY2(!test::nearColor(beside, pill, 12), qPrintable(beside.name()));
    }

    void clickOnThePillReachesTheWindowBeneath()
    {
        QVERIFY(launch());
        const int clicks = m_peer.count("click");
        QVERIFY(server->clickAt(QPoint(4, 100)));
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
        QVERIFY(m_app.typeUntil(QStringLiteral("clear; ls -a ") + m_dir->path()
                                    + QStringLiteral("; echo ok > ") + done,
                                [&] { return test::fileText(done) == QLatin1String("ok"); }));
        const QRect panel = panelGeometry();
        const QImage shot = settledGrab(QRect());
        save(shot, QStringLiteral("panel-expanded.png"));
        save(shot.copy(panel.adjusted(-10, -10, 10, 10)), QStringLiteral("panel-expanded-crop.png"));
        // What the picture shows: the terminal fills most of the panel, in its dark ground.
        const QColor ground = test::mostCommonColor(shot, panel);
        QVERIFY2(test::nearColor(ground, TerminalPalette::dark().background), qPrintable(ground.name()));
    }

    void leavingCollapsesAndHandsTheKeyboardBack()
    {
        QVERIFY(launch());
        QVERIFY(openPanel());
        QCOMPARE(panelGeometry(), QRect(0, 0, 450, 600));
        QVERIFY(server->moveTo(away));
        // Not moved by the user: the pill is back where it was.
        QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(0, 48, 9, 128), waitMs);
        const QByteArray x = test::PeerWindow::keyLine(Qt::Key_X);
        const int before = m_peer.count(x);
        QVERIFY(server->key(QStringLiteral("x")));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.count(x), before + 1, waitMs);
    }

    // The pointer reaches the pill's strip while the splash still shows and the panel is not on
    // the screen yet: the panel opens unseen, and takes the keyboard once it appears.
    void aPanelOpenedDuringTheSplashTakesTheKeyboardWhenItShows()
    {
        QVERIFY(server->moveTo(away));
        QVERIFY(m_app.start(launchOptions(), waitMs));
        bool sawPill = false;
        bool expanded = false;
        QPoint strip(4, 100);
        for (QDeadlineTimer deadline(waitMs); !expanded && !deadline.hasExpired();) {
            QVERIFY(server->moveTo(strip));
            // A move each round, so the hover monitor has one to report.
            strip.ry() ^= 1;
            // The panel opens at its first place, the top left; the splash is elsewhere.
            for (const auto &[id, g] : m_app.windows()) {
                sawPill = sawPill || isPill(g);
                expanded = expanded || g == QRect(0, 0, 450, 600);
            }
        }
        QVERIFY(expanded);
        QVERIFY2(!sawPill, "the pill showed before the hover: the splash was over already");
        const QString done = m_dir->file(QStringLiteral("typed"));
        QVERIFY(m_app.typeUntil(QStringLiteral("echo ok > ") + done,
                                [&] { return test::fileText(done) == QLatin1String("ok"); }));
    }

    void hotKeyTogglesFromAnotherApplication()
    {
        QVERIFY(launch());
        QVERIFY(server->key(QStringLiteral("ctrl+grave")));
        // At its dock's place, the top left of the screen, not moved to the pointer.
        QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(0, 0, 450, 600), waitMs);

        // Pressed in the panel, it closes it: the pill is back where it was.
        QVERIFY(server->key(QStringLiteral("ctrl+grave")));
        QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(0, 48, 9, 128), waitMs);

        // Opened again over the other application, it closes when that takes the keyboard back.
        QVERIFY(server->key(QStringLiteral("ctrl+grave")));
        QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(0, 0, 450, 600), waitMs);
        QVERIFY(server->activate(m_peer.id()));
        QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(0, 48, 9, 128), waitMs);
    }

    void trayMenu()
    {
        QVERIFY(launch());
        QVERIFY(chooseFromTrayMenu(TrayRow::showHide));
        QTRY_VERIFY_WITH_TIMEOUT(isExpanded(panelGeometry()), waitMs);

        // Opened from the tray, not by the pointer: going back to the tray leaves it open, and
        // pinning holds it.
        QVERIFY(chooseFromTrayMenu(TrayRow::pinUnpin));
        QTRY_VERIFY_WITH_TIMEOUT(isExpanded(panelGeometry()), waitMs);
        const QRect pinned = panelGeometry();
        // The pointer leaves for the tray: the leave reaches the application before the click
        // that opens the menu, so the exit check, and a collapse it would start, are due while
        // the menu is open; closing the menu is handled after them.
        QVERIFY(m_app.openTrayMenu(waitMs));
        QTest::qWait(PanelController::exitCheckDelayMs + PanelController::reducedMotionPhaseDelayMs);
        QVERIFY(server->key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.trayMenuShown(), waitMs);
        QCOMPARE(panelGeometry(), pinned);

        QVERIFY(chooseFromTrayMenu(TrayRow::showHide)); // closes a pinned panel
        QTRY_VERIFY_WITH_TIMEOUT(isPill(panelGeometry()), waitMs);

        QVERIFY(chooseFromTrayMenu(TrayRow::quit));
        QVERIFY(m_app.waitForExit(waitMs));
    }

    void theNextStartAdoptsTheShellLeftInTheDaemon()
    {
        QVERIFY(launch());
        QVERIFY(openPanel());
        const QString exported = m_dir->file(QStringLiteral("exported"));
        QVERIFY(m_app.typeUntil(QStringLiteral("export WL_MARK=adopted-7; echo ok > ") + exported,
                                [&] { return test::fileText(exported) == QLatin1String("ok"); }));
        QVERIFY(m_app.terminate(waitMs));
        const auto sessions = test::listSessionsAt(socketPath());
        QVERIFY(sessions);
        QCOMPARE(sessions->size(), 1);
        QVERIFY(sessions->first().alive);

        QVERIFY(launch());
        QVERIFY(openPanel());
        // The shell from the first start still holds what was exported there.
        const QString mark = m_dir->file(QStringLiteral("mark"));
        const bool ran = m_app.typeUntil(QStringLiteral("echo $WL_MARK > ") + mark,
                                         [&] { return !test::fileText(mark).isEmpty(); });
        // What the screen showed when nothing typed ran, for the one who reads the failure.
        if (!ran)
            save(grab(QRect()), QStringLiteral("adopted-typing-ran-nothing.png"));
        QVERIFY(ran);
        QCOMPARE(test::fileText(mark), QStringLiteral("adopted-7"));

        // SIGTERM ends it as quitting does: settings and snapshots saved, shells left running.
        QVERIFY(m_app.terminate(waitMs));
        QSettings stored(test::AppProcess::settingsFile(m_dir->file(QStringLiteral("config"))),
                         QSettings::IniFormat);
        QVERIFY(stored.contains(QStringLiteral("Wendlark.Settings")));
        QVERIFY(
            stored.value(QStringLiteral("Wendlark.sessionSnapshots")).toByteArray().contains("title"));
        const auto after = test::listSessionsAt(socketPath());
        QVERIFY(after);
        QCOMPARE(after->size(), 1);
        QCOMPARE(after->first().id, sessions->first().id);
        QVERIFY(after->first().alive);
    }

    // The application and the daemon it started end with the test that started them.
    void cleanup()
    {
        if (m_app.isRunning())
            m_app.terminate(waitMs);
        // The daemon outlives the application: ended here, by its pid.
        const pid_t daemon = test::daemonPidAt(socketPath());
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
    return wendlark::test::runTestOnXServer<QGuiApplication, tst_AppEndToEnd>(
        argc, argv, {.windowManager = true, .trayHost = true}, server);
}

#include "tst_AppEndToEnd.moc"
