// One application per user and display: the real application under Xvfb with openbox, started a
// second time as a user would start it again. Each test has its own daemon, socket, settings
// folder and home.

#include "AppProcess.h"
#include "AppRig.h"
#include "TestDirs.h"
#include "XServer.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

constexpr int waitMs = 15000;

XServer *server = nullptr;

void screenshot(const QString &name)
{
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(ARTIFACTS_DIR "/")
                                                                  + name));
}

} // namespace

class tst_AppInstanceEndToEnd : public QObject {
    Q_OBJECT

private:
    static AppRig *newRig()
    {
        return new AppRig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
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
    return runTestOnXServer<QGuiApplication, tst_AppInstanceEndToEnd>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_AppInstanceEndToEnd.moc"
