// Every tab that the panel shows runs its shell: a new tab, the tabs restored from the stored
// snapshots and the tabs adopted from the daemon, in either tab layout. The central state runs in
// this process with the real daemon, and the tabs are hosted by the panel's own views (offscreen),
// as the application hosts them.

#include "DaemonProcess.h"
#include "ExpandedView.h"
#include "ScreenText.h"
#include "StateFixture.h"
#include "TerminalSession.h"
#include "TerminalSessionView.h"
#include "TerminalWrapperView.h"
#include "WendlarkTerminalView.h"
#include "WendlarkView.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

constexpr int waitMs = 10000;

QMap<QString, QString> shellEnv(const QString &home)
{
    return {{"SHELL", "/bin/sh"}, {"HOME", home}, {"PS1", "$ "}, {"PATH", qEnvironmentVariable("PATH")}};
}

} // namespace

class tst_TabsStartTheirShells : public QObject {
    Q_OBJECT

private slots:
    void init();
    void everyShownTabRunsItsShell_data();
    void everyShownTabRunsItsShell();
    void wrapperReportsItsFirstLayoutOnceFilled_data();
    void wrapperReportsItsFirstLayoutOnceFilled();

private:
    // Types `command` and Return into the tab's terminal as a user does, and waits for `expected`.
    static bool typeAndRead(TerminalSession *tab, const QString &command, const QString &expected);
};

void tst_TabsStartTheirShells::init()
{
    qputenv("SHELL", "/bin/sh");
    qputenv("PS1", "$ ");
    qputenv("ENV", "");
}

bool tst_TabsStartTheirShells::typeAndRead(TerminalSession *tab, const QString &command,
                                           const QString &expected)
{
    QWidget *terminal = tab->terminalView();
    QTest::keyClicks(terminal, command);
    QTest::keyClick(terminal, Qt::Key_Return);
    return QTest::qWaitFor([&] { return screenText(tab).contains(expected); }, waitMs);
}

void tst_TabsStartTheirShells::everyShownTabRunsItsShell_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<TabLayout>("layout");
    for (const char *origin : {"new", "restored", "adopted"}) {
        QTest::addRow("%s, sidebar", origin) << origin << TabLayout::leftSidebar;
        QTest::addRow("%s, top bar", origin) << origin << TabLayout::topBar;
    }
}

void tst_TabsStartTheirShells::everyShownTabRunsItsShell()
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
            stored.append(QJsonObject{{"title", id.toLower()}, {"daemonSessionID", id}});
        }
        QTRY_COMPARE(observer.list().value_or(QList<DaemonSessionInfo>{}).size(), 3);
        f.store("Wendlark.sessionSnapshots", QJsonDocument(stored).toJson(QJsonDocument::Compact));
    } else if (origin == "restored") {
        f.store("Wendlark.sessionSnapshots", R"([{"title":"one"},{"title":"two"},{"title":"three"}])");
    }

    auto state = f.make();
    state->setTabLayout(layout);
    WendlarkView panel(state.get());
    connect(state.get(), &LarkState::expandedSizeChanged, &panel,
            [&] { panel.resize(state->expandedSize().toSize()); });
    panel.resize(state->expandedSize().toSize());
    panel.show();
    state->expand();
    // Each tab as it is shown (a new one is shown as it opens), then the first again: switching
    // back keeps its one shell.
    QList<TerminalSession *> tabs = state->sessions();
    for (int i : {1, 2, 0}) {
        if (origin == "new" && i > 0)
            tabs.append(state->createSession());
        else
            state->switchToSession(tabs.at(i)->id());
        TerminalSession *tab = tabs.at(i);
        QCOMPARE(panel.expandedView()->terminalArea()->session(), tab);
        QTRY_VERIFY_WITH_TIMEOUT(tab->processStarted() && tab->daemonClient(), waitMs);
        QVERIFY2(typeAndRead(tab, QStringLiteral("echo tab%1-$((6*7))").arg(i), QStringLiteral("tab%1-42").arg(i)),
                 qPrintable(screenText(tab)));
    }
    QCOMPARE(state->sessions(), tabs);
    const auto listed = observer.list();
    QVERIFY(listed);
    QCOMPARE(listed->size(), 3);
    for (const DaemonSessionInfo &info : *listed)
        QVERIFY(info.alive);
}

void tst_TabsStartTheirShells::wrapperReportsItsFirstLayoutOnceFilled_data()
{
    // The steps that make a wrapper show a tab: s shows it at a usable size, t hands it the
    // terminal, c installs the callback. Whatever their order, the tab is started once.
    QTest::addColumn<QString>("steps");
    for (const char *steps : {"stc", "sct", "tsc", "tcs", "cst", "cts"})
        QTest::newRow(steps) << steps;
}

void tst_TabsStartTheirShells::wrapperReportsItsFirstLayoutOnceFilled()
{
    QFETCH(QString, steps);
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto *wrapper = new TerminalWrapperView(&window);
    wrapper->hide();
    wrapper->setGeometry(window.rect());
    QWidget terminal;
    int calls = 0;
    for (const QChar step : steps) {
        if (step == QLatin1Char('s'))
            wrapper->show();
        else if (step == QLatin1Char('t'))
            wrapper->hold(&terminal);
        else
            wrapper->setOnFirstLayout([&] { ++calls; });
    }
    QCOMPARE(calls, 1);
    QCOMPARE(terminal.geometry(), wrapper->rect());
    wrapper->resize(300, 200);
    wrapper->hide();
    wrapper->show();
    QCOMPARE(calls, 1);
    QCOMPARE(terminal.size(), QSize(300, 200));
}

QTEST_MAIN(tst_TabsStartTheirShells)
#include "tst_TabsStartTheirShells.moc"
