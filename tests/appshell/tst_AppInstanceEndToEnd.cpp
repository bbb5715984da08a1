// One application per user and display: the real application under Xvfb with openbox, started a
// second time as a user would start it again. Each test has its own daemon, socket, settings
// folder and home.

#include "AppProcess.h"
#include "AppRig.h"
#include "platform/DesktopSession.h"
#include "shell/SingleInstance.h"
#include "TestDirs.h"
#include "views/frame/LaunchSplashView.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <sys/prctl.h>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;
// A start that asks the running instance is done once that one has accepted and answered.
// With none running, it waits for the one it launched first.
constexpr int askingStartMs = SingleInstance::launchTimeoutMs + SingleInstance::connectTimeoutMs
                            + SingleInstance::answerTimeoutMs;

XServer *server = nullptr;

void screenshot(const QString &name)
{
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    QVERIFY(
        QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(ARTIFACTS_DIR "/") + name));
}

} // namespace

class tst_AppInstanceEndToEnd : public QObject {
    Q_OBJECT

private:
    static AppRig *newRig()
    {
        return new AppRig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    }

    // `wendlark --toggle` with the running one's environment (`options`); true when it ended by
    // itself with 0.
    static bool toggle(AppProcess::Options options)
    {
        options.arguments = {QStringLiteral("--toggle")};
        options.errorOutputFile.clear();
        AppProcess asking(*server);
        return asking.start(options, waitMs) && asking.waitForExit(askingStartMs);
    }

    // A later start ends by itself with 0 after `running` showed its panel, which then takes
    // what is typed.
    static void aLaterStartShows(AppProcess &running, const AppProcess::Options &options,
                                 const QString &typedFile)
    {
        AppProcess later(*server);
        QVERIFY(later.start(options, waitMs));
        QVERIFY(later.waitForExit(waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isExpanded(running.panelGeometry()), waitMs);
        QVERIFY(running.typeUntil(QStringLiteral("echo shown > ") + typedFile,
                                  [&] { return fileText(typedFile) == QLatin1String("shown"); }));
    }

private slots:
    void initTestCase()
    {
        // Orphans come to this process instead of init: an instance launched apart is ended here.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void aSecondStartShowsTheFirstsPanelAndEnds()
    {
        std::unique_ptr<AppRig> rig(newRig());
        QVERIFY(rig->daemonStarted());
        QVERIFY(rig->app.launch(rig->options(), waitMs));
        QVERIFY(AppProcess::isPill(rig->app.panelGeometry()));
        aLaterStartShows(rig->app, rig->options(), rig->dir.file(QStringLiteral("typed")));
        screenshot(QStringLiteral("second-start-shows-the-panel.png"));
        QVERIFY(rig->app.terminate(waitMs));
    }

    // --toggle opens the running instance's panel, which takes what is typed, and, asked again,
    // puts it back to its pill; the application runs on.
    void toggleShowsThenHidesTheRunningPanel()
    {
        std::unique_ptr<AppRig> rig(newRig());
        QVERIFY(rig->daemonStarted());
        QVERIFY(rig->app.launch(rig->options(), waitMs));
        QVERIFY(AppProcess::isPill(rig->app.panelGeometry()));

        QVERIFY(toggle(rig->options()));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isExpanded(rig->app.panelGeometry()), waitMs);
        const QString typed = rig->dir.file(QStringLiteral("typed"));
        QVERIFY(rig->app.typeUntil(QStringLiteral("echo toggled > ") + typed,
                                   [&] { return fileText(typed) == QLatin1String("toggled"); }));
        screenshot(QStringLiteral("toggle-shows-the-panel.png"));

        QVERIFY(toggle(rig->options()));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isPill(rig->app.panelGeometry()), waitMs);
        QVERIFY(rig->app.isRunning());
        QVERIFY(rig->app.terminate(waitMs));
    }

    // With none running, --toggle starts Wendlark apart with its panel open (it takes what is
    // typed) and ends; a second --toggle finds it and closes the panel.
    void toggleWithNoneRunningStartsWithThePanelOpen()
    {
        std::unique_ptr<AppRig> rig(newRig());
        QVERIFY(rig->daemonStarted());
        QVERIFY(server->moveTo(AppProcess::pointerAway));
        QVERIFY(toggle(rig->options()));
        // The start has ended: what it launched has come to this process.
        const QList<qint64> launched = AppProcess::childrenRunning(QStringLiteral(APP_PATH));
        QCOMPARE(launched.size(), 1);
        rig->app.adopt(launched.first());
        // The panel open, and the splash, as large as a panel, gone: keys typed then reach it.
        const auto panelOpen = [&] {
            bool expanded = false;
            for (const auto &[id, g] : rig->app.windows()) {
                if (g.size() == LaunchSplashView::panelSize())
                    return false;
                expanded = expanded || AppProcess::isExpanded(g);
            }
            return expanded;
        };
        QTRY_VERIFY_WITH_TIMEOUT(panelOpen(), waitMs);
        const QString typed = rig->dir.file(QStringLiteral("typed"));
        QVERIFY(rig->app.typeUntil(QStringLiteral("echo opened > ") + typed,
                                   [&] { return fileText(typed) == QLatin1String("opened"); }));
        screenshot(QStringLiteral("toggle-starts-with-the-panel-open.png"));

        QVERIFY(toggle(rig->options()));
        QVERIFY(rig->app.waitForPill(waitMs));
        QVERIFY(rig->app.isRunning());
        QVERIFY(rig->app.terminate(waitMs));
    }

    // In a Wayland session (here only its variables, on Xvfb) the application runs through X11:
    // it says once in its log what works there and what does not, shows the same in the panel,
    // and the panel opened by --toggle takes what is typed.
    void aWaylandSessionIsToldOnceAndRunsThroughX11()
    {
        std::unique_ptr<AppRig> rig(newRig());
        QVERIFY(rig->daemonStarted());
        AppProcess::Options options = rig->options();
        options.environment.insert(QStringLiteral("WAYLAND_DISPLAY"),
                                   QStringLiteral("wendlark-test-wayland"));
        options.environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        // As a session sets it: no platform named, so the application picks X11 itself.
        options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString());
        const QString log = rig->dir.file(QStringLiteral("app.log"));
        options.errorOutputFile = log;
        QVERIFY(rig->app.launch(options, waitMs));

        QVERIFY(toggle(options));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isExpanded(rig->app.panelGeometry()), waitMs);
        screenshot(QStringLiteral("wayland-session-notice-in-the-panel.png"));
        const QString typed = rig->dir.file(QStringLiteral("typed"));
        QVERIFY(rig->app.typeUntil(QStringLiteral("echo through-x11 > ") + typed,
                                   [&] { return fileText(typed) == QLatin1String("through-x11"); }));
        // This X server shows no tray: the notice sends nobody to one.
        QCOMPARE(fileText(log).count(DesktopSession::waylandNotice(false)), 1);
        QVERIFY(rig->app.terminate(waitMs));
    }

    // A killed instance leaves its socket behind; the next start runs all the same, and is the
    // one that later starts find.
    void aStartAfterACrashRunsAndIsFound()
    {
        std::unique_ptr<AppRig> rig(newRig());
        QVERIFY(rig->daemonStarted());
        QVERIFY(rig->app.launch(rig->options(), waitMs));
        rig->app.kill();

        AppProcess next(*server);
        QVERIFY(next.launch(rig->options(), waitMs));
        aLaterStartShows(next, rig->options(), rig->dir.file(QStringLiteral("typed")));
        QVERIFY(next.terminate(waitMs));
    }

    // Applications with places of their own (as tests run them, side by side on one display) are
    // separate instances.
    void startsWithPlacesOfTheirOwnRunSideBySide()
    {
        std::unique_ptr<AppRig> one(newRig());
        std::unique_ptr<AppRig> other(newRig());
        QVERIFY(one->daemonStarted() && other->daemonStarted());
        QVERIFY(one->app.launch(one->options(), waitMs));
        QVERIFY(other->app.launch(other->options(), waitMs));
        QVERIFY(one->app.isRunning());
        QVERIFY(AppProcess::isPill(one->app.panelGeometry()));
        QVERIFY(one->app.terminate(waitMs));
        QVERIFY(other->app.terminate(waitMs));
    }
};

int main(int argc, char **argv)
{
    return runTestOnXServer<QGuiApplication, tst_AppInstanceEndToEnd>(argc, argv,
                                                                      {.windowManager = true}, server);
}

#include "tst_AppInstanceEndToEnd.moc"
