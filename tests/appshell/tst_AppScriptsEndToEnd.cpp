// Every request of the command line as a script runs it, `out=$(wendlark ...)` in bash, with an
// instance running and with none: the start ends with its answer, and an instance started for it
// runs apart (its own session, nothing of the script's held open), so the script goes on. The
// real application under Xvfb with openbox and a tray, on a daemon, socket and settings folder of
// each row's own. The test is a child subreaper: an instance launched apart comes to it when the
// start that launched it ends, and is ended by its pid.

#include "AppProcess.h"
#include "AppRig.h"
#include "shell/SingleInstance.h"
#include "TestWaits.h"
#include "XServer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <sys/prctl.h>
#include <unistd.h>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;

XServer *server = nullptr;

// Only a guard against a start that never ends (a pipe held by what it launched): a start that
// launches the instance waits for it to listen, then for its answer.
constexpr int scriptLimitMs = SingleInstance::launchTimeoutMs + SingleInstance::connectTimeoutMs
                            + SingleInstance::answerTimeoutMs + waitMs;

// Stands for the first tab's id, and for the rig's folder, in a row's arguments.
const QString firstTabId = QStringLiteral("{first-tab}");
const QString rigFolder = QStringLiteral("{folder}");
const QString missingId = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

enum class Panel { any, open, closed };

struct Ran {
    bool ended = false;
    int status = -1;
    QString output;
    QString errorOutput;
};

// The program with `arguments` inside bash's command substitution, as a script captures an
// answer; its error output goes to a file. The status is the start's own.
Ran runInScript(const AppRig &rig, const QStringList &arguments)
{
    QProcessEnvironment environment = rig.requestEnvironment(*server);
    const QString errors = rig.dir.file(QStringLiteral("errors"));
    environment.insert(QStringLiteral("ERRORS"), errors);
    // The dot keeps the answer's last line feed, which the substitution would take off.
    const QString script = QStringLiteral(
        "out=$(\"$@\" 2>\"$ERRORS\"; s=$?; printf .; exit $s); status=$?; "
        "printf '%s\\n%s' \"$status\" \"${out%.}\"");
    QProcess bash;
    bash.setProcessEnvironment(environment);
    bash.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), script, QStringLiteral("bash"),
                                                   QStringLiteral(APP_PATH)}
                                           + arguments);
    if (!bash.waitForFinished(scriptLimitMs)) {
        bash.kill();
        bash.waitForFinished();
        return {};
    }
    const QString said = QString::fromUtf8(bash.readAllStandardOutput());
    QFile errorFile(errors);
    const QString errorOutput = errorFile.open(QIODevice::ReadOnly)
                                  ? QString::fromUtf8(errorFile.readAll())
                                  : QString();
    return {true, said.section(u'\n', 0, 0).toInt(), said.section(u'\n', 1), errorOutput};
}

QJsonArray listedTabs(const AppRig &rig)
{
    const Ran listed = runInScript(rig, {QStringLiteral("--list-tabs"), QStringLiteral("--json")});
    return listed.status == 0 ? QJsonDocument::fromJson(listed.output.toUtf8()).array() : QJsonArray();
}

bool anyWindowExpanded(const AppProcess &app)
{
    for (const auto &[window, g] : app.windows()) {
        if (AppProcess::isExpanded(g))
            return true;
    }
    return false;
}

// Where descriptor `fd` of process `pid` leads.
QString descriptorTarget(qint64 pid, int fd)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd));
}

} // namespace

Q_DECLARE_METATYPE(Panel)

class tst_AppScriptsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Orphans come to this process instead of init: the instances launched apart.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void eachRequestAnswersAScriptAndEnds_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        // Patterns the whole output and error output must match.
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errorOutput");
        QTest::addColumn<Panel>("panel");
        // The tabs the instance has afterwards (none when no instance runs).
        QTest::addColumn<int>("tabs");

        const QString id = QStringLiteral(
            "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
        // id, title, directory, status and the program in the tab's foreground (none at a prompt)
        const QString line =
            id + QStringLiteral("\\t[^\\t\\n]*\\t[^\\t\\n]*\\t(idle|running|attention)\\t[^\\t\\n]*\\n");
        for (const bool running : {true, false}) {
            const auto row = [running](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", name, running ? "one running" : "none running")
                    << running;
            };
            row("--show") << QStringList{"--show"} << 0 << ""
                          << "" << Panel::open << 1;
            // With none running there is no panel to close, and nothing is started.
            row("--hide") << QStringList{"--hide"} << 0 << ""
                          << "" << (running ? Panel::closed : Panel::any) << (running ? 1 : 0);
            row("--toggle") << QStringList{"--toggle"} << 0 << ""
                            << "" << Panel::open << 1;
            row("--new-tab") << QStringList{"--new-tab"} << 0 << id + "\\n"
                             << "" << Panel::open << 2;
            row("--new-tab with --cwd, --title and a command")
                << QStringList{"--new-tab", "--cwd", rigFolder, "--title",  "from a script",
                               "--",        "sh",    "-c",      "echo made"}
                << 0 << id + "\\n"
                << "" << Panel::open << 2;
            row("--select-tab 1") << QStringList{"--select-tab", "1"} << 0 << ""
                                  << "" << Panel::open << 1;
            // A tab's id is made anew at each start: only a running instance has one to name.
            if (running)
                row("--select-tab ID") << QStringList{"--select-tab", firstTabId} << 0 << ""
                                       << "" << Panel::open << 1;
            row("--select-tab of a missing number") << QStringList{"--select-tab", "5"} << 1 << ""
                                                    << "wendlark: there is no tab 5: 1 tabs are open\\n"
                                                    << Panel::any << 1;
            row("--select-tab of a missing id") << QStringList{"--select-tab", missingId} << 1 << ""
                                                << "wendlark: no tab has the id " + missingId + "\\n"
                                                << Panel::any << 1;
            row("--list-tabs") << QStringList{"--list-tabs"} << 0 << line << "" << Panel::any << 1;
            row("--list-tabs --json") << QStringList{"--list-tabs", "--json"} << 0
                                      << "\\[\\{.*\"id\":\"" + id + "\".*\\}\\]\\n"
                                      << "" << Panel::any << 1;
        }
    }

    void eachRequestAnswersAScriptAndEnds()
    {
        QFETCH(bool, running);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, errorOutput);
        QFETCH(Panel, panel);
        QFETCH(int, tabs);

        AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
        QVERIFY(rig.daemonStarted());
        AppProcess apart(*server);
        if (running)
            QVERIFY(rig.app.launch(rig.options(), waitMs));
        QVERIFY(server->moveTo(AppProcess::pointerAway));
        for (QString &argument : arguments) {
            if (argument == firstTabId)
                argument = listedTabs(rig).at(0)[QLatin1String("id")].toString();
            argument.replace(rigFolder, rig.dir.path());
        }

        const Ran ran = runInScript(rig, arguments);
        // Whatever is left of a start that hung, and anything it launched, ends here.
        const auto endApart = qScopeGuard([&] {
            for (const qint64 pid : AppProcess::childrenRunning(QStringLiteral(APP_PATH))) {
                if (pid != rig.app.pid() && pid != apart.pid()) {
                    AppProcess left(*server);
                    left.adopt(pid);
                    left.kill();
                }
            }
        });
        QVERIFY2(ran.ended, "the start did not end: the script would hang");
        QVERIFY2(
            QRegularExpression(QRegularExpression::anchoredPattern(output)).match(ran.output).hasMatch(),
            qPrintable(ran.output));
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(errorOutput))
                     .match(ran.errorOutput)
                     .hasMatch(),
                 qPrintable(ran.errorOutput));
        QCOMPARE(ran.status, status);

        // The start has ended, so an instance it launched is this process's child by now.
        QList<qint64> launched = AppProcess::childrenRunning(QStringLiteral(APP_PATH));
        launched.removeAll(rig.app.pid());
        QCOMPARE(launched.size(), running || tabs == 0 ? 0 : 1);
        if (tabs == 0)
            return;
        AppProcess &instance = running ? rig.app : apart;
        if (!running) {
            apart.adopt(launched.first());
            // Apart from the script: a session of its own, its input from /dev/null, its output
            // and errors to its log; nothing of the script's is held open.
            QCOMPARE(::getsid(pid_t(apart.pid())), pid_t(apart.pid()));
            QCOMPARE(descriptorTarget(apart.pid(), 0), QStringLiteral("/dev/null"));
            for (const int fd : {1, 2}) {
                const QString target = descriptorTarget(apart.pid(), fd);
                QVERIFY2(target.startsWith(rig.dir.path()) && target.endsWith(QLatin1String(".log")),
                         qPrintable(target));
            }
        }
        QVERIFY(instance.isRunning());
        if (panel == Panel::open)
            QTRY_VERIFY_WITH_TIMEOUT(anyWindowExpanded(instance), waitMs);
        else if (panel == Panel::closed)
            QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isPill(instance.panelGeometry()), waitMs);
        const QJsonArray listed = listedTabs(rig);
        QCOMPARE(listed.size(), tabs);
        if (arguments.contains(QLatin1String("--title")))
            QCOMPARE(listed.last()[QLatin1String("title")].toString(), QStringLiteral("from a script"));
        QVERIFY(instance.terminate(waitMs));
    }
};

int main(int argc, char **argv)
{
    return runTestOnXServer<QGuiApplication, tst_AppScriptsEndToEnd>(
        argc, argv, {.windowManager = true, .trayHost = true}, server);
}

#include "tst_AppScriptsEndToEnd.moc"
