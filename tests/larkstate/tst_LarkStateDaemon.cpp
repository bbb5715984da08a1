#include "DaemonClient.h"
#include "DaemonLauncher.h"
#include "DaemonProcess.h"
#include "StateFixture.h"
#include "TerminalSession.h"
#include "TerminalSessionView.h"
#include "WendlarkTerminalView.h"

#include <QDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace wendlark;
using namespace wendlark::test;

// The central state with the real daemon: adoption at start-up, snapshots when no daemon answers,
// recovery after the daemon is killed, and a quit followed by a new start.
class tst_LarkStateDaemon : public QObject {
    Q_OBJECT

private slots:
    void init();
    void adoptsTheFirstAliveListedSession();
    void snapshotsWhenNoDaemonAnswers();
    void tabsComeBackAfterTheDaemonIsKilled();
    void quitAndStartAgain();

private:
    static QString screen(TerminalSession *session);
    static void type(TerminalSession *session, const QString &text) { session->send(text); }
    static QMap<QString, QString> shellEnv(const QString &home);
    std::vector<std::unique_ptr<TerminalSessionView>> showAll(LarkState &state);
};

void tst_LarkStateDaemon::init()
{
    qputenv("SHELL", "/bin/sh");
    qputenv("PS1", "$ ");
    qputenv("ENV", "");
}

QString tst_LarkStateDaemon::screen(TerminalSession *session)
{
    const TerminalEngine &engine = session->terminalView()->engine();
    QString text;
    for (int row = 0; row < engine.rows(); ++row)
        text += engine.displayedRowText(row) + QLatin1Char('\n');
    return text;
}

QMap<QString, QString> tst_LarkStateDaemon::shellEnv(const QString &home)
{
    return {{"SHELL", "/bin/sh"}, {"HOME", home}, {"PS1", "$ "}, {"PATH", qEnvironmentVariable("PATH")}};
}

std::vector<std::unique_ptr<TerminalSessionView>> tst_LarkStateDaemon::showAll(LarkState &state)
{
    std::vector<std::unique_ptr<TerminalSessionView>> hosts;
    for (TerminalSession *session : state.sessions()) {
        hosts.push_back(std::make_unique<TerminalSessionView>(session));
        hosts.back()->resize(640, 400);
        hosts.back()->show();
    }
    return hosts;
}

void tst_LarkStateDaemon::adoptsTheFirstAliveListedSession()
{
    StateFixture f;
    f.socketPath = f.dir.file("d.sock");
    DaemonProcess daemon;
    QVERIFY(daemon.start(f.socketPath));
    DaemonConnection setup;
    QVERIFY(setup.connect(f.socketPath));
    // The first listed session has ended: a dead shell is never adopted as alive.
    QVERIFY(setup.send(ClientMessage::createSession("ENDED", shellEnv(f.dir.path()))));
    QVERIFY(setup.send(ClientMessage::input("ENDED", "exit 0\n")));
    QVERIFY(setup.waitFor([](const ServerMessage &m) { return m.type == "session_closed"; }, 10000));
    for (const char *id : {"FIRST", "SECOND", "THIRD"}) {
        QVERIFY(setup.send(ClientMessage::createSession(id, shellEnv(f.dir.path()))));
        QVERIFY(setup.send(ClientMessage::input(id, QByteArray("printf '\\033]0;title-") + id + "\\007'\n")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(setup.list().value_or(QList<DaemonSessionInfo>{}).size() == 4
                                 && setup.list()->at(0).title == "title-FIRST",
                             10000);
    f.store("Wendlark.sessionSnapshots", R"([{"title":"never used"}])");

    auto state = f.make();
    QCOMPARE(state->sessions().size(), 1);
    TerminalSession *tab = state->sessions().first();
    QCOMPARE(tab->title(), QStringLiteral("title-FIRST"));
    QCOMPARE(tab->daemonSessionID(), std::optional<QString>("FIRST"));
    QCOMPARE(state->activeSession(), tab);
    auto hosts = showAll(*state);
    QTRY_VERIFY(tab->processStarted());
    type(tab, "echo adopted$((40+2))\r");
    QTRY_VERIFY_WITH_TIMEOUT(screen(tab).contains("adopted42"), 10000);
}

void tst_LarkStateDaemon::snapshotsWhenNoDaemonAnswers()
{
    StateFixture f;
    const QString dirA = f.dir.file("a");
    QVERIFY(QDir().mkpath(dirA));
    f.store("Wendlark.sessionSnapshots",
            QStringLiteral(R"([{"title":"one","directory":"%1"},{"title":"two"}])").arg(dirA).toUtf8());
    auto state = f.make();
    QCOMPARE(state->sessions().size(), 2);
    QCOMPARE(state->sessions().at(0)->title(), QStringLiteral("one"));
    QCOMPARE(state->sessions().at(1)->title(), QStringLiteral("two"));

    // The daemon appears later; the restored tab returns to its directory once attached.
    DaemonProcess daemon;
    f.socketPath = f.dir.file("d.sock");
    QVERIFY(daemon.start(f.socketPath));
    StateFixture g;
    g.socketPath = f.socketPath;
    g.store("Wendlark.sessionSnapshots", f.stored("Wendlark.sessionSnapshots"));
    // A running daemon with no sessions lists nothing, so the snapshots are used.
    auto late = g.make();
    QCOMPARE(late->sessions().size(), 2);
    auto hosts = showAll(*late);
    TerminalSession *first = late->sessions().first();
    QTRY_VERIFY(first->processStarted());
    QTest::qWait(800);
    type(first, "pwd\r");
    QTRY_VERIFY_WITH_TIMEOUT(screen(first).contains(dirA), 10000);
}

void tst_LarkStateDaemon::tabsComeBackAfterTheDaemonIsKilled()
{
    StateFixture f;
    f.socketPath = f.dir.file("d.sock");
    DaemonLauncher::Config config;
    config.socketPath = f.socketPath;
    config.bundledProgram = DaemonProcess::binaryPath();
    config.installedProgram = f.dir.file("none");
    config.logPath = f.dir.file("d.log");
    DaemonLauncher launcher(config);
    f.launcher = &launcher;
    std::optional<bool> ready;
    launcher.ensureRunning([&](bool ok) { ready = ok; });
    QTRY_VERIFY(ready.has_value());
    QVERIFY(*ready);

    auto state = f.make();
    QObject::connect(&launcher, &DaemonLauncher::onDaemonReady, state.get(),
                     &LarkState::recoverSessionsAfterDaemonRestart);
    state->createSession();
    state->createSession();
    auto hosts = showAll(*state);
    const auto tabs = state->sessions();
    QCOMPARE(tabs.size(), 3);
    for (TerminalSession *tab : tabs)
        QTRY_VERIFY(tab->daemonClient());

    const pid_t first = launcher.processId();
    ::kill(first, SIGKILL);
    for (TerminalSession *tab : tabs)
        QTRY_COMPARE(tab->status(), SessionStatus::dead);
    // Relaunched a second after its exit; the ready callback reconnects every tab.
    QTRY_VERIFY_WITH_TIMEOUT(launcher.processId() > 0 && launcher.processId() != first, 10000);
    for (TerminalSession *tab : tabs)
        QTRY_VERIFY_WITH_TIMEOUT(tab->daemonClient() && tab->status() == SessionStatus::idle, 10000);
    QTRY_VERIFY(!state->isReconnectRetryRunning());
    int n = 0;
    for (TerminalSession *tab : tabs) {
        const QString marker = QStringLiteral("back%1").arg(++n);
        type(tab, QStringLiteral("echo %1$((1))\r").arg(marker));
        QTRY_VERIFY_WITH_TIMEOUT(screen(tab).contains(marker + "1"), 10000);
    }
    hosts.clear();
    for (TerminalSession *tab : state->sessions())
        tab->disconnectFromDaemon();
    ::kill(launcher.processId(), SIGKILL);
}

void tst_LarkStateDaemon::quitAndStartAgain()
{
    StateFixture f;
    f.socketPath = f.dir.file("d.sock");
    DaemonProcess daemon;
    QVERIFY(daemon.start(f.socketPath));
    QString firstId;
    {
        auto state = f.make();
        state->toggleAppearance();
        state->setTabLayout(TabLayout::topBar);
        auto hosts = showAll(*state);
        TerminalSession *tab = state->sessions().first();
        QTRY_VERIFY(tab->processStarted() && tab->daemonClient());
        firstId = tab->idText();
        type(tab, "cd / && echo first$((2+2))\r");
        QTRY_VERIFY_WITH_TIMEOUT(screen(tab).contains("first4"), 10000);
        // What the application does at termination.
        state->saveSettings();
        state->saveSessionSnapshots();
        for (TerminalSession *s : state->sessions())
            s->disconnectFromDaemon();
    }
    auto again = f.make();
    QCOMPARE(again->appearance(), Appearance::light);
    QCOMPARE(again->tabLayout(), TabLayout::topBar);
    QCOMPARE(again->sessions().size(), 1);
    TerminalSession *tab = again->sessions().first();
    QCOMPARE(tab->daemonSessionID(), std::optional<QString>(firstId));
    auto hosts = showAll(*again);
    QTRY_VERIFY(tab->processStarted());
    type(tab, "pwd; echo second$((3+3))\r");
    QTRY_VERIFY_WITH_TIMEOUT(screen(tab).contains("second6"), 10000);
}

QTEST_MAIN(tst_LarkStateDaemon)
#include "tst_LarkStateDaemon.moc"
