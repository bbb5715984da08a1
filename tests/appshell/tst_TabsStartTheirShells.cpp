// Every tab runs its shell from the moment it exists, whether or not anything shows it: a new tab,
// the tabs restored from the stored snapshots and the tabs adopted from the daemon, in either tab
// layout. The central state runs in this process with the real daemon; the panel's own views
// (offscreen) come only after the shells answered, and show what is already there.

#include "DaemonPanelFixture.h"
#include "DaemonProcess.h"
#include "models/TerminalSession.h"
#include "panel/ExpandedView.h"
#include "panel/WendlarkView.h"
#include "PlainShell.h"
#include "ScreenText.h"
#include "StateFixture.h"
#include "TestWaits.h"
#include "views/terminal/TerminalSessionView.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;

QMap<QString, QString> shellEnv(const QString &home)
{
    return {{"SHELL", "/bin/sh"}, {"HOME", home}, {"PS1", "$ "}, {"PATH", qEnvironmentVariable("PATH")}};
}

} // namespace

class tst_TabsStartTheirShells : public QObject {
    Q_OBJECT

private slots:
    void init();
    void everyTabRunsItsShellBeforeAnyViewShowsIt_data();
    void everyTabRunsItsShellBeforeAnyViewShowsIt();
    void switchingAwayLeavesTheTabAsItWas();

private:
    // Types `command` and Return into the tab's shell as a phone does, and waits for `expected`.
    static bool typeAndRead(TerminalSession *tab, const QString &command, const QString &expected);
};

void tst_TabsStartTheirShells::init()
{
    usePlainShell();
}

bool tst_TabsStartTheirShells::typeAndRead(TerminalSession *tab, const QString &command,
                                           const QString &expected)
{
    tab->sendInput((command + QLatin1Char('\r')).toUtf8());
    return QTest::qWaitFor([&] { return screenText(tab).contains(expected); }, waitMs);
}

void tst_TabsStartTheirShells::everyTabRunsItsShellBeforeAnyViewShowsIt_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<TabLayout>("layout");
    for (const char *origin : {"new", "restored", "adopted"}) {
        QTest::addRow("%s, sidebar", origin) << origin << TabLayout::leftSidebar;
        QTest::addRow("%s, top bar", origin) << origin << TabLayout::topBar;
    }
}

void tst_TabsStartTheirShells::everyTabRunsItsShellBeforeAnyViewShowsIt()
{
    QFETCH(QString, origin);
    QFETCH(TabLayout, layout);
    StateFixture f;
    f.socketPath = f.dir.file("d.sock");
    qputenv("HOME", f.dir.path().toLocal8Bit());
    DaemonProcess daemon;
    QVERIFY(daemon.start(f.socketPath));
    DaemonConnection observer;
    QVERIFY(observer.connect(f.socketPath));

    if (origin == "adopted") {
        QJsonArray stored;
        for (const QString id : {"ONE", "TWO", "THREE"}) {
            QVERIFY(observer.send(ClientMessage::createSession(id, shellEnv(f.dir.path()))));
            stored.append(QJsonObject{
                {"title", id.toLower()}, {"daemonSessionID", id}, {"columns", 70}, {"rows", 21}});
        }
        QTRY_COMPARE(observer.list().value_or(QList<DaemonSessionInfo>{}).size(), 3);
        f.store("Wendlark.sessionSnapshots", QJsonDocument(stored).toJson(QJsonDocument::Compact));
    } else if (origin == "restored") {
        f.store("Wendlark.sessionSnapshots",
                R"([{"title":"one","columns":70,"rows":21},{"title":"two"},{"title":"three"}])");
    }

    auto state = f.make();
    state->setTabLayout(layout);
    while (state->tabs().sessions().size() < 3)
        state->tabs().createSession();
    const QList<TerminalSession *> tabs = state->tabs().sessions();
    // A stored tab starts at its stored size, the others at the panel's terminal size.
    if (origin != "new")
        QCOMPARE(QSize(tabs.first()->engine().columns(), tabs.first()->engine().rows()), QSize(70, 21));
    for (int i = 0; i < tabs.size(); ++i) {
        TerminalSession *tab = tabs.at(i);
        QTRY_VERIFY_WITH_TIMEOUT(tab->processStarted() && tab->daemonClient(), waitMs);
        QVERIFY2(typeAndRead(tab, QStringLiteral("echo tab%1-$((6*7)) $(stty size)").arg(i),
                             QStringLiteral("tab%1-42 %2 %3")
                                 .arg(i)
                                 .arg(tab->engine().rows())
                                 .arg(tab->engine().columns())),
                 qPrintable(screenText(tab)));
    }
    QVERIFY(!shownView(tabs.first()));

    // The panel shows each tab's screen as it stands, at once.
    WendlarkView panel(*state);
    panel.resize(state->panel().expandedSize().toSize());
    panel.show();
    state->expand();
    for (int i : {1, 2, 0}) {
        state->tabs().switchToSession(tabs.at(i)->id());
        QCOMPARE(panel.expandedView()->terminalArea()->session(), tabs.at(i));
        QCOMPARE(shownView(tabs.at(i)), &panel.expandedView()->terminalArea()->terminalView());
        QVERIFY(screenText(tabs.at(i)).contains(QStringLiteral("tab%1-42").arg(i)));
    }
    QCOMPARE(state->tabs().sessions(), tabs);
    const auto listed = observer.list();
    QVERIFY(listed);
    QCOMPARE(listed->size(), 3);
    for (const DaemonSessionInfo &info : *listed)
        QVERIFY(info.alive);
}

// A view lets go of a tab without touching it: the tab's shell, screen and size stay as they were
// and its output still reaches its screen while another tab is shown.
void tst_TabsStartTheirShells::switchingAwayLeavesTheTabAsItWas()
{
    DaemonPanelFixture fixture;
    QVERIFY(fixture.start());
    LarkState *state = fixture.state.get();
    WendlarkView &panel = *fixture.panel;
    TerminalSession *first = state->tabs().activeSession();
    QTRY_VERIFY_WITH_TIMEOUT(first->daemonClient(), waitMs);
    QVERIFY(typeAndRead(first, QStringLiteral("echo first-$((2*3))"), QStringLiteral("first-6")));
    const QSize size(first->engine().columns(), first->engine().rows());

    TerminalSession *second = state->tabs().createSession();
    QCOMPARE(panel.expandedView()->terminalArea()->session(), second);
    QVERIFY(!shownView(first));
    QVERIFY(
        typeAndRead(first, QStringLiteral("sleep 0.2; echo later-$((3*3))"), QStringLiteral("later-9")));
    QCOMPARE(QSize(first->engine().columns(), first->engine().rows()), size);
    QVERIFY(first->isAlive());
}

QTEST_MAIN(tst_TabsStartTheirShells)
#include "tst_TabsStartTheirShells.moc"
