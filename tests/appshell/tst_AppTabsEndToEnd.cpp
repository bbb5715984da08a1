// The real application's tabs under a real X server (Xvfb with openbox), driven by xdotool like a
// user: a tab opened from the keyboard runs what is typed into it, and no tab is lost when the
// application is killed, alone or with its daemon. Each test has its own socket, settings folder
// and daemon; the tabs' shells run without the user's start-up files.

#include "AppProcess.h"
#include "DaemonProcess.h"
#include "LarkState.h"
#include "SessionSnapshot.h"
#include "StateFixture.h"
#include "TerminalSession.h"
#include "TestDirs.h"
#include "XServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/socket.h>

using namespace wendlark;
using namespace wendlark::test;

namespace {

constexpr int waitMs = 15000;

XServer *server = nullptr;

// A shell integration as users install it: every prompt reports the working directory (bash
// reports none of its own).
const QString reportDirectory = QStringLiteral(R"(printf '\033]7;file://%s%s\007' "$HOSTNAME" "$PWD")");

bool xdotool(const QStringList &arguments)
{
    return server->run(QStringLiteral("xdotool"), arguments).has_value();
}

bool key(const QString &keys)
{
    return xdotool({QStringLiteral("key"), keys});
}

QString text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// Types `command` and Return until `done` holds: keys typed before a tab's shell is attached
// (or before a restored tab is back in its directory) do not do what they should, so an attempt
// may have to be repeated.
bool typeUntil(const QString &command, const std::function<bool()> &done)
{
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (!xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), command})
            || !key(QStringLiteral("Return")))
            return false;
        if (QTest::qWaitFor(done, 2500))
            return true;
    }
    return false;
}

void screenshot(const QString &name, const QRect &crop = QRect())
{
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (!crop.isEmpty())
        shot = shot.copy(crop);
    QVERIFY(shot.save(QStringLiteral(ARTIFACTS_DIR "/") + name));
}

std::optional<QList<DaemonSessionInfo>> daemonSessions(const QString &socket)
{
    DaemonConnection connection;
    if (!connection.connect(socket))
        return std::nullopt;
    return connection.list();
}

// The daemon that listens on `socket` (one the application started), ended by its pid.
void endDaemonAt(const QString &socket)
{
    DaemonConnection connection;
    if (!connection.connect(socket))
        return;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(connection.fd(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return;
    connection.close();
    ::kill(credentials.pid, SIGTERM);
    waitForSocket(socket, waitMs, false);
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
    else
        endDaemonAt(socket()); // the one the application started after its daemon was killed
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
    return SessionSnapshot::decodeList(disk.value(QStringLiteral("Wendlark.sessionSnapshots")).toByteArray())
        .value_or(QList<SessionSnapshot>{});
}

bool tst_AppTabsEndToEnd::startAndOpen(AppProcess &app, bool reportDirectories)
{
    if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("600")})
        || !app.start(appOptions(reportDirectories), waitMs) || !app.waitForPill(waitMs))
        return false;
    // Onto the pill: the panel opens at the top left of the screen, around the pointer.
    if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("4"), QStringLiteral("100"),
                  QStringLiteral("click"), QStringLiteral("1")}))
        return false;
    return QTest::qWaitFor([&] { return app.panelGeometry().width() >= 450; }, waitMs);
}

void tst_AppTabsEndToEnd::newTabFromTheKeyboardRunsATypedCommand()
{
    QVERIFY(startAndOpen(*m_app, false));
    const QString first = dir(QStringLiteral("first"));
    QVERIFY(typeUntil(QStringLiteral("export WL_TAB=one; echo ok > ") + first,
                      [&] { return text(first) == QLatin1String("ok"); }));

    QVERIFY(key(QStringLiteral("ctrl+shift+t")));
    // "Terminal 2" is open and active, and stored at once.
    QTRY_VERIFY_WITH_TIMEOUT(storedTabs().size() == 2, waitMs);
    QCOMPARE(storedTabs().at(1).title, QStringLiteral("Terminal 2"));
    QVERIFY(storedTabs().at(1).isActive);
    // A shell of its own runs what is typed into it.
    const QString second = dir(QStringLiteral("second"));
    QVERIFY(typeUntil(QStringLiteral("echo \"tab:$WL_TAB:$((6*7))\" | tee ") + second,
                      [&] { return !text(second).isEmpty(); }));
    QCOMPARE(text(second), QStringLiteral("tab::42"));
    QTest::qWait(300); // the output is drawn at most once per 16 ms
    screenshot(QStringLiteral("new-tab.png"));
    screenshot(QStringLiteral("new-tab-panel.png"), m_app->panelGeometry().adjusted(-8, -8, 8, 8));

    QVERIFY(key(QStringLiteral("super+t")));
    QTRY_VERIFY_WITH_TIMEOUT(storedTabs().size() == 3 && storedTabs().at(2).isActive, waitMs);
    const QString third = dir(QStringLiteral("third"));
    QVERIFY(typeUntil(QStringLiteral("echo three > ") + third,
                      [&] { return text(third) == QLatin1String("three"); }));

    // One daemon session per tab, each the one its tab stored.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QList<SessionSnapshot> tabs = storedTabs();
            return std::all_of(tabs.cbegin(), tabs.cend(),
                               [](const SessionSnapshot &s) { return s.daemonSessionID.has_value(); });
        }(),
        waitMs);
    const auto listed = daemonSessions(socket());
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
        environment.screens = [] { return StateFixture::layoutWithVisibleFrame(ScreenRect(0, 0, 1440, 875)); };
        environment.endpoint = {socket(), nullptr};
        LarkState state(environment);
        TerminalSession *one = state.sessions().first();
        TerminalSession *two = state.createSession();
        for (const auto &[tab, mark, place] : {std::tuple{one, "one", "alpha"}, std::tuple{two, "two", "beta"}}) {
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
        state.reorderSessions(two->id(), one->id());
        QTRY_VERIFY_WITH_TIMEOUT(storedTabs().size() == 2 && storedTabs().at(0).title == "renamed", waitMs);
    }

    // The third tab is opened in the application, which adopted the first two.
    QVERIFY(startAndOpen(*m_app, true));
    QVERIFY(key(QStringLiteral("ctrl+shift+t")));
    const QString opened = dir(QStringLiteral("opened"));
    QVERIFY(typeUntil(QStringLiteral("export WL_TAB=three; cd ") + dir(QStringLiteral("gamma"))
                          + QStringLiteral("; echo ok > ") + opened,
                      [&] { return text(opened) == QLatin1String("ok"); }));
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

void tst_AppTabsEndToEnd::killedAppAdoptsItsTabsAtTheNextStart()
{
    arrangeThreeTabsAndKillTheApp();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(startAndOpen(*m_app, true));
    // Each place holds its own live shell, the mark of its first start still set. The first tab
    // is chosen last, so that the application stores its tabs again.
    const QStringList expected{"two|" + dir("beta"), "one|" + dir("alpha"), "three|" + dir("gamma")};
    for (int place : {3, 2, 1}) {
        QVERIFY(key(QStringLiteral("super+%1").arg(place)));
        const QString out = dir(QStringLiteral("out%1").arg(place));
        QVERIFY2(typeUntil(QStringLiteral("echo \"$WL_TAB|$PWD\" > ") + out,
                           [&] { return text(out) == expected.at(place - 1); }),
                 qPrintable(QStringLiteral("tab %1 wrote \"%2\"").arg(place).arg(text(out))));
    }
    QTRY_VERIFY_WITH_TIMEOUT(storedTabs().size() == 3 && storedTabs().at(0).isActive, waitMs);
    const QList<SessionSnapshot> after = storedTabs();
    QStringList titles;
    QStringList ids;
    for (const SessionSnapshot &tab : after) {
        titles.append(tab.title);
        ids.append(tab.daemonSessionID.value_or(QString()));
    }
    // A renamed tab keeps its name, though its shell reports a directory at every prompt.
    QCOMPARE(titles, (QStringList{"renamed", "alpha", "gamma"}));
    QVERIFY(after.at(0).isCustomTitle);
    QCOMPARE(ids, m_arrangedIDs);
    QCOMPARE(daemonSessions(socket()).value_or(QList<DaemonSessionInfo>{}).size(), 3);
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
    QVERIFY(startAndOpen(*m_app, true));
    const QStringList expected{"|" + dir("beta"), "|" + dir("alpha"), "|" + dir("gamma")};
    for (int place : {3, 2, 1}) {
        QVERIFY(key(QStringLiteral("super+%1").arg(place)));
        const QString out = dir(QStringLiteral("out%1").arg(place));
        QVERIFY2(typeUntil(QStringLiteral("echo \"$WL_TAB|$PWD\" > ") + out,
                           [&] { return text(out) == expected.at(place - 1); }),
                 qPrintable(QStringLiteral("tab %1 wrote \"%2\"").arg(place).arg(text(out))));
    }
    QTRY_VERIFY_WITH_TIMEOUT(storedTabs().size() == 3 && storedTabs().at(0).isActive, waitMs);
    const QList<SessionSnapshot> after = storedTabs();
    QStringList titles;
    QStringList directories;
    for (const SessionSnapshot &tab : after) {
        titles.append(tab.title);
        directories.append(tab.directory.value_or(QString()));
        QVERIFY(tab.daemonSessionID && !m_arrangedIDs.contains(*tab.daemonSessionID));
    }
    QCOMPARE(titles, (QStringList{"renamed", "alpha", "gamma"}));
    QVERIFY(after.at(0).isCustomTitle);
    QCOMPARE(directories, (QStringList{dir("beta"), dir("alpha"), dir("gamma")}));
    screenshot(QStringLiteral("restored-after-kill.png"), m_app->panelGeometry().adjusted(-8, -8, 8, 8));
}

int main(int argc, char **argv)
{
    XServer x;
    if (!x.start({.windowManager = true})) {
        std::fprintf(stderr, "No X server for the test: %s\n", qPrintable(x.errorString()));
        return 1;
    }
    x.useInThisProcess();
    server = &x;
    QApplication app(argc, argv);
    tst_AppTabsEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AppTabsEndToEnd.moc"
