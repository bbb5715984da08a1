// The command line driving the running application: the real application under Xvfb with openbox
// and a tray, and the real program started again with a request, as a script or a desktop
// shortcut starts it. What a tab shows is read from the tab's own shell in the test's daemon.
// Each test has its own daemon, socket, settings folder and home.

#include "AppProcess.h"
#include "AppRig.h"
#include "DaemonProcess.h"
#include "protocol/ClientMessage.h"
#include "protocol/Protocol.h"
#include "shell/SingleInstance.h"
#include "terminal/TerminalEngine.h"
#include "TestDirs.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <csignal>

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

struct Ran {
    int status = -1;
    QString output;
    QString errorOutput;
};

// The program started with `arguments` in the running application's environment, to its end.
Ran run(const AppRig &rig, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = rig.requestEnvironment(*server);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(APP_PATH), arguments);
    if (!process.waitForFinished(askingStartMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QJsonArray listedTabs(const AppRig &rig)
{
    const Ran listed = run(rig, {QStringLiteral("--list-tabs"), QStringLiteral("--json")});
    return listed.status == 0 ? QJsonDocument::fromJson(listed.output.toUtf8()).array() : QJsonArray();
}

QJsonObject listedTab(const AppRig &rig, const QString &id)
{
    for (const QJsonValue &tab : listedTabs(rig)) {
        if (tab[QLatin1String("id")].toString() == id)
            return tab.toObject();
    }
    return {};
}

// Whether the screen of the daemon's session `id` has the rows `rows`, one after another, each
// alone on its row: attached on a connection of the test's own, which is shown the screen.
bool screenHasRows(const QString &socket, const QString &id, const QStringList &rows)
{
    DaemonConnection connection;
    if (!connection.connect(socket) || !connection.send(ClientMessage::createSession(id, {})))
        return false;
    TerminalEngine engine(200, 60);
    const auto found = [&] {
        for (int row = 0; row + rows.size() <= engine.rows(); ++row) {
            bool all = true;
            for (qsizetype i = 0; i < rows.size() && all; ++i)
                all = engine.displayedRowText(row + int(i)).trimmed() == rows.at(i);
            if (all)
                return true;
        }
        return false;
    };
    return connection.waitFor(
        [&](const ServerMessage &m) {
        if (m.type == QLatin1String("session_output") && m.id == id && m.data)
            engine.feed(*m.data);
        return found();
        },
        waitMs);
}

void screenshot(const QString &name)
{
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(artifactPath(name)));
}

} // namespace

class tst_AppControlEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Orphans come to this process instead of init: an instance launched apart is ended here.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    // A new tab from the command line starts in the directory asked for and runs the command
    // typed into its shell, which stays; the listing names it with that directory, as JSON and
    // as lines; the panel shows it.
    void aNewTabRunsItsCommandInItsDirectory()
    {
        AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
        QVERIFY(rig.daemonStarted());
        QVERIFY(rig.app.launch(rig.options(), waitMs));

        const Ran made = run(rig, {"--new-tab", "--cwd", "/usr/share", "--title", "made by cli", "--",
                                   "sh", "-c", "pwd; echo made-by-cli"});
        QCOMPARE(made.status, 0);
        QVERIFY2(made.errorOutput.isEmpty(), qPrintable(made.errorOutput));
        const QString id = made.output.trimmed();
        QVERIFY2(!QUuid::fromString(id).isNull(), qPrintable(made.output));
        QVERIFY(screenHasRows(rig.socket(), id, {"/usr/share", "made-by-cli"}));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isExpanded(rig.app.panelGeometry()), waitMs);
        screenshot(QStringLiteral("new-tab-from-the-command-line.png"));

        const QJsonArray tabs = listedTabs(rig);
        QCOMPARE(tabs.size(), 2);
        // The shell's own report may come before its way into the directory: the last one counts.
        QTRY_COMPARE_WITH_TIMEOUT(listedTab(rig, id)[QLatin1String("directory")].toString(),
                                  QStringLiteral("/usr/share"), waitMs);
        const QJsonObject tab = listedTab(rig, id);
        QCOMPARE(tab[QLatin1String("title")].toString(), QStringLiteral("made by cli"));
        QVERIFY(tab[QLatin1String("active")].toBool());
        QVERIFY(!tab[QLatin1String("status")].toString().isEmpty());

        const Ran lines = run(rig, {"--list-tabs"});
        QCOMPARE(lines.status, 0);
        const QStringList rows = lines.output.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.last().split(u'\t').mid(0, 3), (QStringList{id, "made by cli", "/usr/share"}));
        QVERIFY(rig.app.terminate(waitMs));
    }

    // A tab is chosen by its number or its id; one that is not there is refused with its reason
    // and status 1, and the tab in front stays.
    void selectTabByNumberOrId()
    {
        AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
        QVERIFY(rig.daemonStarted());
        QVERIFY(rig.app.launch(rig.options(), waitMs));
        QCOMPARE(run(rig, {"--new-tab"}).status, 0);
        const auto active = [&] {
            for (const QJsonValue &tab : listedTabs(rig)) {
                if (tab[QLatin1String("active")].toBool())
                    return tab[QLatin1String("id")].toString();
            }
            return QString();
        };
        const QJsonArray tabs = listedTabs(rig);
        QCOMPARE(tabs.size(), 2);
        const QString first = tabs.at(0)[QLatin1String("id")].toString();
        const QString second = tabs.at(1)[QLatin1String("id")].toString();
        QCOMPARE(active(), second);

        QCOMPARE(run(rig, {"--select-tab", "1"}).status, 0);
        QCOMPARE(active(), first);
        QCOMPARE(run(rig, {"--select-tab", second}).status, 0);
        QCOMPARE(active(), second);

        const Ran missing = run(rig, {"--select-tab", "3"});
        QCOMPARE(missing.status, 1);
        QCOMPARE(missing.errorOutput, QStringLiteral("wendlark: there is no tab 3: 2 tabs are open\n"));
        const Ran unknown = run(rig, {"--select-tab", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"});
        QCOMPARE(unknown.status, 1);
        QCOMPARE(active(), second);
        QVERIFY(rig.app.terminate(waitMs));
    }

    // A tab is what the daemon says after a restart too: the id --new-tab printed still selects
    // it, a program started in it is still named and counted as running, and a tab at its prompt
    // is idle.
    void tabsKeepTheirIdsAndProgramsAcrossARestart()
    {
        AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
        QVERIFY(rig.daemonStarted());
        QVERIFY(rig.app.launch(rig.options(), waitMs));
        const Ran made = run(rig, {"--new-tab", "--", "sleep", "1000"});
        QCOMPARE(made.status, 0);
        const QString id = made.output.trimmed();
        const QString first = listedTabs(rig).at(0)[QLatin1String("id")].toString();
        const auto busy = [&] {
            const QJsonObject tab = listedTab(rig, id);
            return tab[QLatin1String("program")].toString() == u"sleep"
                && tab[QLatin1String("status")].toString() == u"running";
        };
        const auto idle = [&] {
            const QJsonObject tab = listedTab(rig, first);
            return tab[QLatin1String("program")].toString().isEmpty()
                && tab[QLatin1String("status")].toString() == u"idle";
        };
        QTRY_VERIFY_WITH_TIMEOUT(busy() && idle(), waitMs);

        // Killed as a crash or a logout ends it, and started again.
        rig.app.kill();
        QVERIFY(!rig.app.isRunning());
        QVERIFY(rig.app.launch(rig.options(), waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(busy() && idle(), waitMs);
        QCOMPARE(listedTabs(rig).size(), 2);
        QCOMPARE(run(rig, {"--select-tab", first}).status, 0);
        QCOMPARE(run(rig, {"--select-tab", id}).status, 0);
        QVERIFY(listedTab(rig, id)[QLatin1String("active")].toBool());
        const Ran lines = run(rig, {"--list-tabs"});
        const QStringList rows = lines.output.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(std::any_of(
                     rows.cbegin(), rows.cend(),
                     [&](const QString &row) {
            return row.startsWith(id) && row.endsWith(u"\trunning\tsleep");
                     }),
                 qPrintable(lines.output));
        QVERIFY(rig.app.terminate(waitMs));
    }

    // The app stops reading while a tab floods it, past the daemon's patience: the daemon lets
    // that connection go and keeps the shell. Going on, the tab finds the same shell again: it
    // answers, and the daemon has no second one.
    void aDroppedConnectionFindsItsShellAgain()
    {
        AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
        QVERIFY(rig.daemonStarted());
        QVERIFY(rig.app.launch(rig.options(), waitMs));
        const Ran made = run(rig, {"--new-tab", "--", "yes", "flood"});
        QCOMPARE(made.status, 0);
        const QString id = made.output.trimmed();
        QTRY_VERIFY_WITH_TIMEOUT(listedTab(rig, id)[QLatin1String("program")].toString() == u"yes",
                                 waitMs);
        const auto sessions = [&] {
            return listSessionsAt(rig.socket()).value_or(QList<DaemonSessionInfo>{}).size();
        };
        const qsizetype before = sessions();

        QCOMPARE(::kill(pid_t(rig.app.pid()), SIGSTOP), 0);
        const auto dropped = [&] {
            QFile log(rig.dir.file(QStringLiteral("d.log")));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("unread for");
        };
        const bool wasDropped = QTest::qWaitFor(dropped, protocol::stallLimitMs + waitMs);
        QCOMPARE(::kill(pid_t(rig.app.pid()), SIGCONT), 0);
        QVERIFY(wasDropped);

        // The flood ends; the tab shows the shell's prompt again, as idle as a shell is.
        DaemonConnection other;
        QVERIFY(other.connect(rig.socket()));
        QVERIFY(other.send(ClientMessage::input(id, "\x03")));
        QTRY_VERIFY_WITH_TIMEOUT(listedTab(rig, id)[QLatin1String("status")].toString() == u"idle",
                                 waitMs);
        QCOMPARE(sessions(), before);
        QVERIFY(rig.app.terminate(waitMs));
    }

    // --show opens the panel and --show again keeps it open; --hide closes it and --hide again
    // changes nothing; each start ends with 0 and says nothing.
    void showAndHide()
    {
        AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
        QVERIFY(rig.daemonStarted());
        QVERIFY(rig.app.launch(rig.options(), waitMs));
        for (const char *request : {"--show", "--show"}) {
            const Ran shown = run(rig, {QString::fromLatin1(request)});
            QCOMPARE(shown.status, 0);
            QCOMPARE(shown.output + shown.errorOutput, QString());
            QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isExpanded(rig.app.panelGeometry()), waitMs);
        }
        for (const char *request : {"--hide", "--hide"}) {
            QCOMPARE(run(rig, {QString::fromLatin1(request)}).status, 0);
            QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isPill(rig.app.panelGeometry()), waitMs);
        }
        QVERIFY(rig.app.isRunning());
        QVERIFY(rig.app.terminate(waitMs));
    }

    // With none running, --new-tab starts Wendlark apart, hands it the tab, prints the tab's id
    // and ends; Wendlark runs on with that tab in front and its panel open.
    void aNewTabWithNoneRunningStartsWendlark()
    {
        AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
        QVERIFY(rig.daemonStarted());
        QVERIFY(server->moveTo(AppProcess::pointerAway));
        const Ran made = run(
            rig, {"--new-tab", "--cwd", "/usr/share", "--", "sh", "-c", "echo started-by-cli"});
        QCOMPARE(made.status, 0);
        QVERIFY2(made.errorOutput.isEmpty(), qPrintable(made.errorOutput));
        const QString id = made.output.trimmed();
        QVERIFY2(!QUuid::fromString(id).isNull(), qPrintable(made.output));
        // The start has ended: what it launched has come to this process.
        const QList<qint64> launched = AppProcess::childrenRunning(QStringLiteral(APP_PATH));
        QCOMPARE(launched.size(), 1);
        rig.app.adopt(launched.first());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
            for (const auto &[window, g] : rig.app.windows()) {
                if (AppProcess::isExpanded(g))
                    return true;
            }
            return false;
            }(),
            waitMs);
        const QJsonArray tabs = listedTabs(rig);
        QCOMPARE(tabs.size(), 2);
        QCOMPARE(tabs.last()[QLatin1String("id")].toString(), id);
        QVERIFY(tabs.last()[QLatin1String("active")].toBool());
        QVERIFY(screenHasRows(rig.socket(), id, {"started-by-cli"}));
        QTRY_COMPARE_WITH_TIMEOUT(listedTab(rig, id)[QLatin1String("directory")].toString(),
                                  QStringLiteral("/usr/share"), waitMs);
        QVERIFY(rig.app.terminate(waitMs));
    }

    // A left click on the tray item opens the panel, and no menu: the menu is the other button's.
    void aLeftClickOnTheTrayItemOpensThePanel()
    {
        AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
        QVERIFY(rig.daemonStarted());
        QVERIFY(rig.app.launch(rig.options(), waitMs));
        const auto trayItem = [](const QRect &g) {
            return g.width() < 64 && g.height() < 64 && g.top() > 800;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!rig.app.findWindow(trayItem).isEmpty(), waitMs);
        QVERIFY(server->clickAt(rig.app.findWindow(trayItem).center(), 1));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isExpanded(rig.app.panelGeometry()), waitMs);
        // The click has been handled (the panel is open): a menu it made would be up by now.
        QVERIFY(!rig.app.trayMenuShown());
        QVERIFY(rig.app.terminate(waitMs));
    }
};

int main(int argc, char **argv)
{
    return runTestOnXServer<QGuiApplication, tst_AppControlEndToEnd>(
        argc, argv, {.windowManager = true, .trayHost = true}, server);
}

#include "tst_AppControlEndToEnd.moc"
