// The real application's tabs under a real X server (Xvfb with openbox), driven by xdotool like a
// user: a tab opened from the keyboard runs what is typed into it, and no tab is lost when the
// application is killed, alone or with its daemon. Each test has its own socket, settings folder
// and daemon; the tabs' shells run without the user's start-up files.

#include "AppProcess.h"
#include "DaemonProcess.h"
#include "ImageColors.h"
#include "models/TerminalPalette.h"
#include "models/TerminalSession.h"
#include "state/LarkState.h"
#include "state/SessionSnapshot.h"
#include "StateFixture.h"
#include "TestDirs.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;

XServer *server = nullptr;

// A shell integration as users install it: every prompt reports the working directory (bash
// reports none of its own).
const QString reportDirectory = QStringLiteral(R"(printf '\033]7;file://%s%s\007' "$HOSTNAME" "$PWD")");

void screenshot(const QString &name, const QRect &crop = QRect())
{
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (!crop.isEmpty())
        shot = shot.copy(crop);
    QVERIFY(shot.save(QStringLiteral(ARTIFACTS_DIR "/") + name));
}

// Whether the screen shows the open panel `panel` on a terminal: its dark ground is what the panel
// shows most.
bool showsATerminal(const QRect &panel)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).copy(panel).toImage();
    return nearColor(mostCommonColor(shot), TerminalPalette::dark().background);
}

} // namespace

class tst_AppTabsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newTabFromTheKeyboardRunsATypedCommand();
    void killedAppAdoptsItsTabsAtTheNextStart();
    void killedAppAndDaemonRestoreTheTabsFromTheSnapshots();
    void aDirectoryReachedByCdSurvivesTheAppAndItsDaemon();

private:
    QString socket() const { return m_dir->file(QStringLiteral("s.sock")); }
    QString settingsDir() const { return m_dir->file(QStringLiteral("config")); }
    QString dir(const QString &name) const { return m_dir->file(name); }
    AppProcess::Options appOptions(bool reportDirectories) const;
    // The stored tabs as the settings file holds them now.
    QList<SessionSnapshot> storedTabs() const;
    // Starts the application and opens its panel, as a user does with the pill.
    bool startAndOpen(AppProcess &app, bool reportDirectories);
    // Three tabs, one renamed, reordered, each in a directory of its own with a mark in its
    // shell; the application killed with them.
    void arrangeThreeTabsAndKillTheApp();
    // Starts the application again and visits its three tabs, the first last, so that it stores
    // them again: each runs a shell in its directory with `marks` set, and the renamed tab keeps
    // its name.
    void restartAndVisitTheThreeTabs(const QStringList &marks);

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<DaemonProcess> m_daemon;
    std::unique_ptr<AppProcess> m_app;
    // The daemon session of each stored tab before the kill, in tab order.
    QStringList m_arrangedIDs;
};

void tst_AppTabsEndToEnd::init()
{
    m_dir = std::make_unique<TempDir>();
    for (const char *name : {"alpha", "beta", "gamma"})
        QVERIFY(QDir().mkpath(dir(QLatin1String(name))));
    m_daemon = std::make_unique<DaemonProcess>();
    QVERIFY(m_daemon->start(socket(), dir(QStringLiteral("d.log"))));
    m_app = std::make_unique<AppProcess>(*server);
    // The shells of the tabs made in this process start like the application's.
    qputenv("SHELL", "/bin/bash");
    qputenv("HOME", m_dir->path().toLocal8Bit());
    qputenv("HISTFILE", ""); // no history written into a folder being removed
    qputenv("PROMPT_COMMAND", reportDirectory.toUtf8());
    m_arrangedIDs.clear();
}

void tst_AppTabsEndToEnd::cleanup()
{
    if (m_app->isRunning())
        m_app->terminate(waitMs);
    m_app.reset();
    if (m_daemon->isRunning())
        m_daemon->stop(SIGTERM);
    else if (const pid_t launched = daemonPidAt(socket()); launched > 0) {
        // The one the application started after its daemon was killed, ended by its pid.
        ::kill(launched, SIGTERM);
        waitForSocket(socket(), waitMs, false);
    }
    m_daemon.reset();
    m_dir.reset();
}

AppProcess::Options tst_AppTabsEndToEnd::appOptions(bool reportDirectories) const
{
    AppProcess::Options options;
    options.appPath = QStringLiteral(APP_PATH);
    options.daemonPath = QStringLiteral(DAEMON_PATH);
    options.socketPath = socket();
    options.settingsDir = settingsDir();
    options.home = m_dir->path();
    options.environment.insert(QStringLiteral("PS1"), QStringLiteral("\\u@wendlark:\\w\\$ "));
    options.environment.insert(QStringLiteral("PROMPT_COMMAND"),
                               reportDirectories ? reportDirectory : QString());
    return options;
}

QList<SessionSnapshot> tst_AppTabsEndToEnd::storedTabs() const
{
    QSettings disk(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat);
    return SessionSnapshot::decodeList(
               disk.value(QStringLiteral("Wendlark.sessionSnapshots")).toByteArray())
        .value_or(QList<SessionSnapshot>{});
}

bool tst_AppTabsEndToEnd::startAndOpen(AppProcess &app, bool reportDirectories)
{
    return app.launch(appOptions(reportDirectories), waitMs) && app.openPanel(waitMs);
}

void tst_AppTabsEndToEnd::newTabFromTheKeyboardRunsATypedCommand()
{
    QVERIFY(startAndOpen(*m_app, false));
    const QString first = dir(QStringLiteral("first"));
    QVERIFY(m_app->typeUntil(QStringLiteral("export WL_TAB=one; echo ok > ") + first,
                             [&] { return fileText(first) == QLatin1String("ok"); }));

    QVERIFY(server->key(QStringLiteral("ctrl+shift+t")));
    // "Terminal 2" is open and active, and stored at once.
    QTRY_VERIFY_WITH_TIMEOUT(storedTabs().size() == 2, waitMs);
    QCOMPARE(storedTabs().at(1).title, QStringLiteral("Terminal 2"));
    QVERIFY(storedTabs().at(1).isActive);
    // A shell of its own runs what is typed into it.
    const QString second = dir(QStringLiteral("second"));
    QVERIFY(m_app->typeUntil(QStringLiteral("echo \"tab:$WL_TAB:$((6*7))\" | tee ") + second,
                             [&] { return !fileText(second).isEmpty(); }));
    QCOMPARE(fileText(second), QStringLiteral("tab::42"));
    QTest::qWait(300); // the output is drawn at most once per 16 ms
    screenshot(QStringLiteral("new-tab.png"));
    screenshot(QStringLiteral("new-tab-panel.png"), m_app->panelGeometry().adjusted(-8, -8, 8, 8));

    QVERIFY(server->key(QStringLiteral("super+t")));
    QTRY_VERIFY_WITH_TIMEOUT(storedTabs().size() == 3 && storedTabs().at(2).isActive, waitMs);
    const QString third = dir(QStringLiteral("third"));
    QVERIFY(m_app->typeUntil(QStringLiteral("echo three > ") + third,
                             [&] { return fileText(third) == QLatin1String("three"); }));

    // One daemon session per tab, each the one its tab stored.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
        const QList<SessionSnapshot> tabs = storedTabs();
        return std::all_of(tabs.cbegin(), tabs.cend(),
                           [](const SessionSnapshot &s) { return s.daemonSessionID.has_value(); });
        }(),
        waitMs);
    const auto listed = listSessionsAt(socket());
    QVERIFY(listed);
    QStringList listedIDs;
    for (const DaemonSessionInfo &info : *listed) {
        QVERIFY(info.alive);
        listedIDs.append(info.id);
    }
    QStringList storedIDs;
    for (const SessionSnapshot &tab : storedTabs())
        storedIDs.append(*tab.daemonSessionID);
    QCOMPARE(listedIDs, storedIDs);
}

void tst_AppTabsEndToEnd::arrangeThreeTabsAndKillTheApp()
{
    // The first two tabs, renamed and reordered, by the application's state in this process:
    // renaming and reordering have no controls in the window yet. They are stored as the
    // application stores them, and the state ends without quitting, as a crash ends it.
    {
        QSettings settings(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat);
        LarkStateEnvironment environment;
        environment.settings = &settings;
        environment.screens = [] {
            return StateFixture::layoutWithVisibleFrame(ScreenRect(0, 0, 1440, 875));
        };
        environment.endpoint = {socket(), nullptr};
        LarkState state(environment);
        TerminalSession *one = state.tabs().sessions().first();
        TerminalSession *two = state.tabs().createSession();
        for (const auto &[tab, mark, place] :
             {std::tuple{one, "one", "alpha"}, std::tuple{two, "two", "beta"}}) {
            tab->startProcessIfNeeded(); // its terminal has its full size: as if shown
            QTRY_VERIFY_WITH_TIMEOUT(tab->processStarted() && tab->daemonClient(), waitMs);
            const QString path = dir(QLatin1String(place));
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                tab->send(QStringLiteral("export WL_TAB=%1; cd %2\r").arg(QLatin1String(mark), path));
                return QTest::qWaitFor([&] { return tab->currentDirectory() == path; }, 1000);
                }(),
                waitMs);
        }
        two->setTitle(QStringLiteral("renamed"));
        two->setIsCustomTitle(true);
        state.tabs().reorderSessions(two->id(), one->id());
        QTRY_VERIFY_WITH_TIMEOUT(storedTabs().size() == 2 && storedTabs().at(0).title == "renamed",
                                 waitMs);
    }

    // The third tab is opened in the application, which adopted the first two.
    QVERIFY(startAndOpen(*m_app, true));
    QVERIFY(server->key(QStringLiteral("ctrl+shift+t")));
    const QString opened = dir(QStringLiteral("opened"));
    // The file holds the mark only when the whole line ran: keys typed before the tab's shell was
    // attached are lost, and the rest of a line alone must not count.
    QVERIFY(m_app->typeUntil(QStringLiteral("export WL_TAB=three; cd ") + dir(QStringLiteral("gamma"))
                                 + QStringLiteral("; echo \"$WL_TAB\" > ") + opened,
                             [&] { return fileText(opened) == QLatin1String("three"); }));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
        const QList<SessionSnapshot> tabs = storedTabs();
        return tabs.size() == 3 && tabs.at(2).directory == dir(QStringLiteral("gamma"))
            && tabs.at(2).daemonSessionID;
        }(),
        waitMs);
    const QList<SessionSnapshot> before = storedTabs();
    QCOMPARE(before.at(0).title, QStringLiteral("renamed"));
    QVERIFY(before.at(0).isCustomTitle);
    QCOMPARE(before.at(1).title, QStringLiteral("alpha"));
    QCOMPARE(before.at(2).title, QStringLiteral("gamma"));
    for (const SessionSnapshot &tab : before)
        m_arrangedIDs.append(tab.daemonSessionID.value_or(QString()));
    m_app->kill();
}

void tst_AppTabsEndToEnd::restartAndVisitTheThreeTabs(const QStringList &marks)
{
    QVERIFY(startAndOpen(*m_app, true));
    const QStringList places{dir("beta"), dir("alpha"), dir("gamma")};
    for (int place : {3, 2, 1}) {
        QVERIFY(server->key(QStringLiteral("super+%1").arg(place)));
        const QString out = dir(QStringLiteral("out%1").arg(place));
        const QString expected = marks.at(place - 1) + '|' + places.at(place - 1);
        QVERIFY2(m_app->typeUntil(QStringLiteral("echo \"$WL_TAB|$PWD\" > ") + out,
                                  [&] { return fileText(out) == expected; }),
                 qPrintable(QStringLiteral("tab %1 wrote \"%2\"").arg(place).arg(fileText(out))));
    }
    QTRY_VERIFY_WITH_TIMEOUT(storedTabs().size() == 3 && storedTabs().at(0).isActive, waitMs);
    const QList<SessionSnapshot> after = storedTabs();
    QStringList titles;
    for (const SessionSnapshot &tab : after)
        titles.append(tab.title);
    // A renamed tab keeps its name, though its shell reports a directory at every prompt.
    QCOMPARE(titles, (QStringList{"renamed", "alpha", "gamma"}));
    QVERIFY(after.at(0).isCustomTitle);
}

void tst_AppTabsEndToEnd::killedAppAdoptsItsTabsAtTheNextStart()
{
    arrangeThreeTabsAndKillTheApp();
    if (QTest::currentTestFailed())
        return;
    // Each place holds its own live shell, the mark of its first start still set.
    restartAndVisitTheThreeTabs({"two", "one", "three"});
    if (QTest::currentTestFailed())
        return;
    QStringList ids;
    for (const SessionSnapshot &tab : storedTabs())
        ids.append(tab.daemonSessionID.value_or(QString()));
    QCOMPARE(ids, m_arrangedIDs);
    QCOMPARE(listSessionsAt(socket()).value_or(QList<DaemonSessionInfo>{}).size(), 3);
    QVERIFY(showsATerminal(m_app->panelGeometry()));
    screenshot(QStringLiteral("adopted-after-kill.png"), m_app->panelGeometry().adjusted(-8, -8, 8, 8));
}

void tst_AppTabsEndToEnd::killedAppAndDaemonRestoreTheTabsFromTheSnapshots()
{
    arrangeThreeTabsAndKillTheApp();
    if (QTest::currentTestFailed())
        return;
    m_daemon->stop(SIGKILL);
    // The application's launcher starts a new daemon; every tab gets a new shell, back in its
    // directory.
    restartAndVisitTheThreeTabs({"", "", ""});
    if (QTest::currentTestFailed())
        return;
    // The shells are new (no marks above), and each tab starts its new one under the id it kept.
    QStringList directories, ids;
    for (const SessionSnapshot &tab : storedTabs()) {
        directories.append(tab.directory.value_or(QString()));
        ids.append(tab.daemonSessionID.value_or(QString()));
    }
    QCOMPARE(directories, (QStringList{dir("beta"), dir("alpha"), dir("gamma")}));
    QCOMPARE(ids, m_arrangedIDs);
    QVERIFY(showsATerminal(m_app->panelGeometry()));
    screenshot(QStringLiteral("restored-after-kill.png"), m_app->panelGeometry().adjusted(-8, -8, 8, 8));
}

// Stock bash, which reports no directory of its own: the tab learns it from the daemon, stores it,
// and a new shell goes back there after the application and its daemon were killed.
void tst_AppTabsEndToEnd::aDirectoryReachedByCdSurvivesTheAppAndItsDaemon()
{
    const QString doc = QStringLiteral("/usr/share/doc");
    QVERIFY(QFileInfo(doc).isDir());
    QVERIFY(startAndOpen(*m_app, false));
    QVERIFY(m_app->typeUntil(QStringLiteral("cd ") + doc, [&] {
        const QList<SessionSnapshot> tabs = storedTabs();
        return tabs.size() == 1 && tabs.first().directory == doc;
    }));
    m_app->kill();
    m_daemon->stop(SIGKILL);

    QVERIFY(startAndOpen(*m_app, false));
    // The shell is bash with no prompt command, so nothing but the daemon told the tab where it was.
    const QString out = dir(QStringLiteral("pwd"));
    const QString expected = QStringLiteral("bash||") + doc;
    QVERIFY2(m_app->typeUntil(
                 QStringLiteral("pwd; echo \"${BASH_VERSION:+bash}|$PROMPT_COMMAND|$(pwd)\" > ") + out,
                 [&] { return fileText(out) == expected; }),
             qPrintable(fileText(out)));
    QTest::qWait(300); // the output is drawn at most once per 16 ms
    QVERIFY(showsATerminal(m_app->panelGeometry()));
    screenshot(QStringLiteral("directory-after-kill.png"),
               m_app->panelGeometry().adjusted(-8, -8, 8, 8));
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_AppTabsEndToEnd>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_AppTabsEndToEnd.moc"
