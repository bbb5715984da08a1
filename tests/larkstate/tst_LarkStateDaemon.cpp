#include "DaemonProcess.h"
#include "models/TerminalSession.h"
#include "PlainShell.h"
#include "ScreenText.h"
#include "services/DaemonClient.h"
#include "services/DaemonLauncher.h"
#include "state/SessionSnapshot.h"
#include "StateFixture.h"
#include "TestWaits.h"
#include "TimerMarker.h"
#include "views/terminal/TerminalSessionView.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    void adoptsEveryAliveListedSession();
    void adoptedTabsTakeTheirStoredPlaces();
    void aDirectoryTheDaemonReportsIsStored();
    void snapshotsWhenNoDaemonAnswers();
    void tabsComeBackAfterTheDaemonIsKilled();
    void quitAndStartAgain();
    void aQuestionSeenBeforeARestartRaisesNoMark_data();
    void aQuestionSeenBeforeARestartRaisesNoMark();

private:
    static QString screen(TerminalSession *session);
    static void type(TerminalSession *session, const QString &text) { session->send(text); }
    static QMap<QString, QString> shellEnv(const QString &home);
    // Starts `daemon` on a socket in the fixture's folder, the one the fixture's state uses.
    static bool startDaemon(StateFixture &f, DaemonProcess &daemon);
    // Starts shells under `ids` in `daemon`'s, each titling itself "title-<id>".
    static void startShells(DaemonConnection &setup, const QString &home, const QStringList &ids);
    std::vector<std::unique_ptr<TerminalSessionView>> showAll(LarkState &state);
};

void tst_LarkStateDaemon::init()
{
    usePlainShell();
}

QString tst_LarkStateDaemon::screen(TerminalSession *session)
{
    return test::screenText(session);
}

QMap<QString, QString> tst_LarkStateDaemon::shellEnv(const QString &home)
{
    return {{"SHELL", "/bin/sh"}, {"HOME", home}, {"PS1", "$ "}, {"PATH", qEnvironmentVariable("PATH")}};
}

bool tst_LarkStateDaemon::startDaemon(StateFixture &f, DaemonProcess &daemon)
{
    f.socketPath = f.dir.file("d.sock");
    return daemon.start(f.socketPath);
}

void tst_LarkStateDaemon::startShells(DaemonConnection &setup, const QString &home,
                                      const QStringList &ids)
{
    for (const QString &id : ids) {
        QVERIFY(setup.send(ClientMessage::createSession(id, shellEnv(home))));
        QVERIFY(
            setup.send(ClientMessage::input(id, "printf '\\033]0;title-" + id.toUtf8() + "\\007'\n")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
        const auto listed = setup.list().value_or(QList<DaemonSessionInfo>{});
        return std::count_if(
                   listed.cbegin(), listed.cend(),
                   [](const DaemonSessionInfo &info) {
            return info.alive && info.title == "title-" + info.id;
                   })
            == ids.size();
        }(),
        10000);
}

std::vector<std::unique_ptr<TerminalSessionView>> tst_LarkStateDaemon::showAll(LarkState &state)
{
    std::vector<std::unique_ptr<TerminalSessionView>> hosts;
    for (TerminalSession *session : state.tabs().sessions()) {
        hosts.push_back(std::make_unique<TerminalSessionView>(session));
        hosts.back()->resize(640, 400);
        hosts.back()->show();
    }
    return hosts;
}

void tst_LarkStateDaemon::adoptsEveryAliveListedSession()
{
    StateFixture f;
    DaemonProcess daemon;
    QVERIFY(startDaemon(f, daemon));
    DaemonConnection setup;
    QVERIFY(setup.connect(f.socketPath));
    // The first listed session has ended: a dead shell is never adopted as alive.
    QVERIFY(setup.send(ClientMessage::createSession("ENDED", shellEnv(f.dir.path()))));
    QVERIFY(setup.send(ClientMessage::input("ENDED", "exit 0\n")));
    QVERIFY(setup.waitFor([](const ServerMessage &m) { return m.type == "session_closed"; }, 10000));
    startShells(setup, f.dir.path(), {"FIRST", "SECOND", "THIRD"});
    // Stored before tabs named their shells: it cannot be matched, so it does not come back
    // beside them.
    f.store("Wendlark.sessionSnapshots", R"([{"title":"never used"}])");

    auto state = f.make();
    QStringList titles;
    QStringList ids;
    for (TerminalSession *tab : state->tabs().sessions()) {
        titles.append(tab->title());
        ids.append(tab->daemonSessionID().value_or(QString()));
    }
    QCOMPARE(titles, (QStringList{"title-FIRST", "title-SECOND", "title-THIRD"}));
    QCOMPARE(ids, (QStringList{"FIRST", "SECOND", "THIRD"}));
    QCOMPARE(state->tabs().activeSession(), state->tabs().sessions().first());
    auto hosts = showAll(*state);
    QSet<DaemonClient *> clients;
    int n = 0;
    for (TerminalSession *tab : state->tabs().sessions()) {
        QTRY_VERIFY(tab->processStarted() && tab->daemonClient());
        clients.insert(tab->daemonClient());
        const QString marker = QStringLiteral("adopted%1").arg(++n);
        type(tab, QStringLiteral("echo %1$((40+2))\r").arg(marker));
        QTRY_VERIFY_WITH_TIMEOUT(screen(tab).contains(marker + "42"), 10000);
    }
    QCOMPARE(clients.size(), 3);
}

void tst_LarkStateDaemon::adoptedTabsTakeTheirStoredPlaces()
{
    StateFixture f;
    DaemonProcess daemon;
    QVERIFY(startDaemon(f, daemon));
    DaemonConnection setup;
    QVERIFY(setup.connect(f.socketPath));
    startShells(setup, f.dir.path(), {"FIRST", "SECOND", "THIRD"});
    // SECOND's shell has moved since the last save; the others are where they started.
    QVERIFY(setup.send(ClientMessage::input("SECOND", "cd /etc\n")));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
        const auto listed = setup.list().value_or(QList<DaemonSessionInfo>{});
        return std::any_of(listed.cbegin(), listed.cend(), [](const DaemonSessionInfo &info) {
            return info.id == "SECOND" && info.directory == "/etc";
        });
        }(),
        10000);
    const QString home = QFileInfo(f.dir.path()).canonicalFilePath();
    const QString keptId = QStringLiteral("6F1C9A3E-0B2D-4C5E-8F70-1A2B3C4D5E6F");
    const QString gone = f.dir.file("gone dir");
    QVERIFY(QDir().mkpath(gone));
    // SECOND was renamed and moved to the front; GONE's shell is no longer in the daemon; THIRD
    // was opened after the last save.
    f.store(
        "Wendlark.sessionSnapshots",
        QJsonDocument(
            QJsonArray{QJsonObject{{"title", "renamed"},
                                   {"id", keptId},
                                   {"isCustomTitle", true},
                                   {"daemonSessionID", "SECOND"},
                                   {"directory", "/srv/second"},
                                   {"isActive", true}},
                       // An id another tab has already: it gets a new one.
                       QJsonObject{{"title", "first"},
                                   {"id", keptId},
                                   {"daemonSessionID", "FIRST"},
                                   {"directory", "/srv/first"}},
                       QJsonObject{{"title", "gone"}, {"daemonSessionID", "GONE"}, {"directory", gone}}})
            .toJson(QJsonDocument::Compact));

    auto state = f.make();
    const auto tabs = state->tabs().sessions();
    QCOMPARE(tabs.size(), 4);
    QCOMPARE(tabs.at(0)->title(), QStringLiteral("renamed"));
    QCOMPARE(tabs.at(0)->idText(), keptId);
    QVERIFY(tabs.at(1)->idText() != keptId);
    QCOMPARE(tabs.at(0)->daemonSessionID(), std::optional<QString>("SECOND"));
    // Where the daemon saw its shell last, not where the tab was stored.
    QCOMPARE(tabs.at(0)->currentDirectory(), std::optional<QString>("/etc"));
    QCOMPARE(tabs.at(0)->restoreDirectory(), std::nullopt); // its shell is where it was
    QCOMPARE(tabs.at(1)->title(), QStringLiteral("first"));
    QCOMPARE(tabs.at(1)->daemonSessionID(), std::optional<QString>("FIRST"));
    QCOMPARE(tabs.at(1)->currentDirectory(), std::optional<QString>(home));
    QCOMPARE(tabs.at(2)->title(), QStringLiteral("gone"));
    // Its shell is gone: it has a new one already, of its own id.
    QCOMPARE(tabs.at(2)->daemonSessionID(), std::optional<QString>(tabs.at(2)->idText()));
    QCOMPARE(tabs.at(3)->title(), QStringLiteral("title-THIRD"));
    QCOMPARE(tabs.at(3)->daemonSessionID(), std::optional<QString>("THIRD"));
    QCOMPARE(tabs.at(3)->currentDirectory(), std::optional<QString>(home));
    QCOMPARE(state->tabs().activeSession(), tabs.at(0));

    auto hosts = showAll(*state);
    for (TerminalSession *tab : tabs)
        QTRY_VERIFY(tab->processStarted() && tab->daemonClient());
    // A renamed tab keeps its name when its shell sets a title.
    type(tabs.at(0), "printf '\\033]0;from-shell\\007'; echo named$((1+1))\r");
    QTRY_VERIFY_WITH_TIMEOUT(screen(tabs.at(0)).contains("named2"), 10000);
    QCOMPARE(tabs.at(0)->title(), QStringLiteral("renamed"));
    // The tab whose shell is gone has a new one, in its directory.
    QTRY_VERIFY_WITH_TIMEOUT(screen(tabs.at(2)).contains("cd -- '"), 10000);
    type(tabs.at(2), "echo \"[$PWD]\"\r");
    QTRY_VERIFY_WITH_TIMEOUT(screen(tabs.at(2)).contains("[" + gone + "]"), 10000);
}

// A shell that reports no directory itself: the directory the daemon reads is stored with the tab
// as soon as it changes, so a crash of the application keeps it.
void tst_LarkStateDaemon::aDirectoryTheDaemonReportsIsStored()
{
    StateFixture f;
    DaemonProcess daemon;
    QVERIFY(startDaemon(f, daemon));
    auto state = f.make();
    auto hosts = showAll(*state);
    TerminalSession *tab = state->tabs().sessions().first();
    QTRY_VERIFY(tab->processStarted() && tab->daemonClient());
    type(tab, "cd /etc\r");
    const auto storedDirectory = [&] {
        const auto stored = SessionSnapshot::decodeList(f.stored("Wendlark.sessionSnapshots"));
        return stored && stored->size() == 1 ? stored->first().directory : std::nullopt;
    };
    QTRY_COMPARE_WITH_TIMEOUT(storedDirectory(), std::optional<QString>("/etc"),
                              10000 + 2 * TabList::snapshotSaveDelayMs);
    hosts.clear();
    tab->disconnectFromDaemon();
}

void tst_LarkStateDaemon::snapshotsWhenNoDaemonAnswers()
{
    StateFixture f;
    const QString dirA = f.dir.file("a");
    QVERIFY(QDir().mkpath(dirA));
    f.store("Wendlark.sessionSnapshots",
            QStringLiteral(R"([{"title":"one","directory":"%1"},{"title":"two"}])").arg(dirA).toUtf8());
    auto state = f.make();
    QCOMPARE(state->tabs().sessions().size(), 2);
    QCOMPARE(state->tabs().sessions().at(0)->title(), QStringLiteral("one"));
    QCOMPARE(state->tabs().sessions().at(1)->title(), QStringLiteral("two"));

    // The daemon appears later; the restored tab returns to its directory once attached.
    DaemonProcess daemon;
    f.socketPath = f.dir.file("d.sock");
    QVERIFY(daemon.start(f.socketPath));
    StateFixture g;
    g.socketPath = f.socketPath;
    g.store("Wendlark.sessionSnapshots", f.stored("Wendlark.sessionSnapshots"));
    // A running daemon with no sessions lists nothing, so the snapshots are used.
    auto late = g.make();
    QCOMPARE(late->tabs().sessions().size(), 2);
    auto hosts = showAll(*late);
    TerminalSession *first = late->tabs().sessions().first();
    QTRY_VERIFY(first->processStarted());
    // Typed at once: keys typed before the way back to the directory follow it.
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
    QObject::connect(&launcher, &DaemonLauncher::onDaemonReady, &state.get()->tabs(),
                     &TabList::recoverSessionsAfterDaemonRestart);
    state->tabs().createSession();
    state->tabs().createSession();
    auto hosts = showAll(*state);
    const auto tabs = state->tabs().sessions();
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
    int n = 0;
    for (TerminalSession *tab : tabs) {
        const QString marker = QStringLiteral("back%1").arg(++n);
        type(tab, QStringLiteral("echo %1$((1))\r").arg(marker));
        QTRY_VERIFY_WITH_TIMEOUT(screen(tab).contains(marker + "1"), 10000);
    }
    hosts.clear();
    for (TerminalSession *tab : state->tabs().sessions())
        tab->disconnectFromDaemon();
    ::kill(launcher.processId(), SIGKILL);
}

void tst_LarkStateDaemon::quitAndStartAgain()
{
    StateFixture f;
    DaemonProcess daemon;
    QVERIFY(startDaemon(f, daemon));
    QString firstId;
    {
        auto state = f.make();
        state->preferences().toggleAppearance();
        state->setTabLayout(TabLayout::topBar);
        auto hosts = showAll(*state);
        TerminalSession *tab = state->tabs().sessions().first();
        QTRY_VERIFY(tab->processStarted() && tab->daemonClient());
        firstId = tab->idText();
        type(tab, "cd / && echo first$((2+2))\r");
        QTRY_VERIFY_WITH_TIMEOUT(screen(tab).contains("first4"), 10000);
        // What the application does at termination.
        state->saveSettings();
        state->tabs().saveSessionSnapshots();
        for (TerminalSession *s : state->tabs().sessions())
            s->disconnectFromDaemon();
        // A save after the quit's detach (here a late rename) still names the shell that the
        // daemon keeps for this tab.
        tab->setTitle(QStringLiteral("named late"));
        tab->setIsCustomTitle(true);
        QTRY_VERIFY_WITH_TIMEOUT(f.stored("Wendlark.sessionSnapshots").contains("named late"),
                                 20 * TabList::snapshotSaveDelayMs);
        QVERIFY(f.stored("Wendlark.sessionSnapshots").contains(firstId.toUtf8()));
    }
    // A second shell that no stored tab names comes back after the named one.
    DaemonConnection other;
    QVERIFY(other.connect(f.socketPath));
    QVERIFY(other.send(ClientMessage::createSession("LATER", shellEnv(f.dir.path()))));
    QTRY_COMPARE(other.list().value_or(QList<DaemonSessionInfo>{}).size(), 2);
    auto again = f.make();
    QCOMPARE(again->preferences().appearance(), Appearance::light);
    QCOMPARE(again->preferences().tabLayout(), TabLayout::topBar);
    QCOMPARE(again->tabs().sessions().size(), 2);
    TerminalSession *tab = again->tabs().sessions().first();
    QCOMPARE(tab->daemonSessionID(), std::optional<QString>(firstId));
    // The tab is the one it was: the id given out before the quit still names it.
    QCOMPARE(tab->idText(), firstId);
    QCOMPARE(tab->title(), QStringLiteral("named late"));
    QVERIFY(tab->isCustomTitle());
    QCOMPARE(again->tabs().sessions().at(1)->daemonSessionID(), std::optional<QString>("LATER"));
    auto hosts = showAll(*again);
    QTRY_VERIFY(tab->processStarted());
    type(tab, "pwd; echo second$((3+3))\r");
    QTRY_VERIFY_WITH_TIMEOUT(screen(tab).contains("second6"), 10000);
}

void tst_LarkStateDaemon::aQuestionSeenBeforeARestartRaisesNoMark_data()
{
    QTest::addColumn<QString>("before"); // what became of the question before the restart
    QTest::addColumn<SessionStatus>("shownAfter");
    QTest::newRow("answered, the program went on: no mark") << "answered" << SessionStatus::live;
    QTest::newRow("seen and still waiting: no mark") << "seen" << SessionStatus::live;
    QTest::newRow("never seen: marked again") << "unseen" << SessionStatus::attn;
}

// The restarted application adopts the tab with its screen, the question still on it: a question
// the user saw (or answered) before the restart raises no mark coming back, an unseen one does.
void tst_LarkStateDaemon::aQuestionSeenBeforeARestartRaisesNoMark()
{
    QFETCH(QString, before);
    QFETCH(SessionStatus, shownAfter);
    StateFixture f;
    DaemonProcess daemon;
    QVERIFY(startDaemon(f, daemon));
    QString id;
    {
        auto state = f.make();
        TerminalSession *tab = state->tabs().sessions().first();
        QTRY_VERIFY_WITH_TIMEOUT(tab->processStarted(), waitMs);
        id = tab->idText();
        // From a script: the line typed holds no question of its own.
        QFile script(f.dir.file(QStringLiteral("ask.sh")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("printf 'Install? [Y/n] '; read a; exec sleep 1000\n");
        script.close();
        type(tab, "sh " + script.fileName() + "\r");
        QTRY_COMPARE_WITH_TIMEOUT(tab->effectiveStatus(), SessionStatus::attn, waitMs);
        if (before == u"answered") {
            type(tab, "y\r");
            QTRY_VERIFY_WITH_TIMEOUT(tab->foregroundProgram() == u"sleep"
                                         && tab->effectiveStatus() == SessionStatus::live,
                                     waitMs);
        } else if (before == u"seen") {
            tab->setAttnAcknowledged(true); // the panel showed the tab
            QCOMPARE(tab->effectiveStatus(), SessionStatus::live);
        }
        // What the application does at termination.
        state->tabs().saveSessionSnapshots();
        for (TerminalSession *s : state->tabs().sessions())
            s->disconnectFromDaemon();
    }

    auto again = f.make();
    TerminalSession *tab = again->tabs().sessions().first();
    QCOMPARE(tab->idText(), id);
    QList<SessionStatus> shown;
    QObject watching;
    connect(tab, &TerminalSession::effectiveStatusChanged, &watching,
            [&] { shown << tab->effectiveStatus(); });
    QTRY_VERIFY_WITH_TIMEOUT(screen(tab).contains("Install? [Y/n]"), waitMs);
    // The screen is back; the status is read within one interval of it.
    QVERIFY(waitForTimerMarker(TerminalSession::statusIntervalMs));
    QCOMPARE(tab->effectiveStatus(), shownAfter);
    if (shownAfter != SessionStatus::attn)
        QVERIFY(!shown.contains(SessionStatus::attn));
    tab->terminate();
}

QTEST_MAIN(tst_LarkStateDaemon)
#include "tst_LarkStateDaemon.moc"
