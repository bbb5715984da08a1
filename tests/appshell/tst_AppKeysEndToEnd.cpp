// The real application's keys under a real X server (Xvfb with openbox), pressed by xdotool like a
// user, next to another application's window in a process of its own: chords the application
// takes never reach a shell nor count as typing, and the hot key reaches the application alone,
// whoever has the keyboard. Each test has its own socket, settings folder and daemon.

#include "AppRig.h"
#include "PeerWindow.h"
#include "state/SessionSnapshot.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;

XServer *server = nullptr;

// The settings popover: a window of the application's own other than the panel, taller than the
// tray menu.
bool isSettingsPopover(const QRect &g)
{
    return g.width() >= 200 && g.height() >= 300;
}

} // namespace

class tst_AppKeysEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_peer.stop(); }
    void init();
    void cleanup() { m_rig.reset(); }
    void chordsCloseUntouchedTabsWithoutAsking_data();
    void chordsCloseUntouchedTabsWithoutAsking();
    void hotKeyIsTakenFromTheApplicationThatHasTheKeyboard();
    void hotKeyInThePanelClosesItAndReachesNoShell();
    void hotKeyClosesThePanelWhileItsSettingsHoldTheKeyboard();
    void keysSentToTheClosedPanelReachNoShell();
    void settingsChordOpensAndClosesTheSettings_data();
    void settingsChordOpensAndClosesTheSettings();

private:
    // The tabs as the settings file holds them now.
    QList<SessionSnapshot> storedTabs() const;
    bool launch() { return m_rig->app.launch(m_rig->options(), waitMs); }
    // Opens the panel with the hot key from the peer, the pointer resting where it is.
    bool openWithHotKey();
    QString file(const char *name) const { return m_rig->dir.file(QLatin1String(name)); }

    PeerWindow m_peer;
    std::unique_ptr<AppRig> m_rig;
};

void tst_AppKeysEndToEnd::initTestCase()
{
    // Far from the panel's first place, the pill and the pointer's resting place.
    QVERIFY(m_peer.start(QStringLiteral(PEER_PATH), QRect(1000, 100, 300, 200)));
}

void tst_AppKeysEndToEnd::init()
{
    m_rig = std::make_unique<AppRig>(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    QVERIFY(m_rig->daemonStarted());
}

QList<SessionSnapshot> tst_AppKeysEndToEnd::storedTabs() const
{
    QSettings disk(AppProcess::settingsFile(m_rig->settingsDir()), QSettings::IniFormat);
    return SessionSnapshot::decodeList(
               disk.value(QStringLiteral("Wendlark.sessionSnapshots")).toByteArray())
        .value_or(QList<SessionSnapshot>{});
}

bool tst_AppKeysEndToEnd::openWithHotKey()
{
    return server->activate(m_peer.id())
        && server->key(QStringLiteral("ctrl+grave"))
        // Until the opening has given the panel the keyboard, another window activated meanwhile
        // would have it taken back by the opening.
        && QTest::qWaitFor(
               [&] {
        return AppProcess::isExpanded(m_rig->app.panelGeometry()) && m_rig->app.panelHoldsKeyboard();
               },
               waitMs);
}

void tst_AppKeysEndToEnd::chordsCloseUntouchedTabsWithoutAsking_data()
{
    QTest::addColumn<QString>("modifiers");
    QTest::newRow("Ctrl+Shift") << QStringLiteral("ctrl+shift+");
    QTest::newRow("Super") << QStringLiteral("super+");
}

// Only what reaches a shell counts as typing: tabs opened and closed by chords were never typed
// in, so closing them asks nothing, and the tab typed in before them is the one left showing.
void tst_AppKeysEndToEnd::chordsCloseUntouchedTabsWithoutAsking()
{
    QFETCH(QString, modifiers);
    QVERIFY(launch());
    QVERIFY(m_rig->app.openPanel(waitMs));
    const QString first = file("first");
    QVERIFY(m_rig->app.typeUntil(QStringLiteral("export WL_TAB=one; echo ok > ") + first,
                                 [&] { return fileText(first) == QLatin1String("ok"); }));

    // Two new tabs; the second chord is pressed while the first new one is active.
    QVERIFY(server->key(modifiers + QStringLiteral("t")));
    QTRY_VERIFY_WITH_TIMEOUT(storedTabs().size() == 2 && storedTabs().at(1).isActive, waitMs);
    QVERIFY(server->key(modifiers + QStringLiteral("t")));
    QTRY_VERIFY_WITH_TIMEOUT(storedTabs().size() == 3 && storedTabs().at(2).isActive, waitMs);

    // Each closes at once: a question would keep it open until answered.
    QVERIFY(server->key(modifiers + QStringLiteral("w")));
    QTRY_VERIFY_WITH_TIMEOUT(storedTabs().size() == 2 && storedTabs().at(1).isActive, waitMs);
    QVERIFY(server->key(modifiers + QStringLiteral("w")));
    QTRY_VERIFY_WITH_TIMEOUT(storedTabs().size() == 1, waitMs);

    // The first tab shows and has the keyboard.
    const QString shown = file("shown");
    QVERIFY(m_rig->app.typeUntil(QStringLiteral("echo \"$WL_TAB\" > ") + shown,
                                 [&] { return !fileText(shown).isEmpty(); }));
    QCOMPARE(fileText(shown), QStringLiteral("one"));
}

void tst_AppKeysEndToEnd::hotKeyIsTakenFromTheApplicationThatHasTheKeyboard()
{
    QVERIFY(launch());
    const QByteArray grave = PeerWindow::keyLine(Qt::Key_QuoteLeft);
    const QByteArray marker = PeerWindow::keyLine(Qt::Key_F12);
    const int gravesBefore = m_peer.count(grave);
    const int markersBefore = m_peer.count(marker);

    QVERIFY(openWithHotKey());

    // The marker reaches the peer after every key before it: the hot key would be there by now.
    QVERIFY(server->activate(m_peer.id()));
    QVERIFY(server->key(QStringLiteral("F12")));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer.count(marker), markersBefore + 1, waitMs);
    QCOMPARE(m_peer.count(grave), gravesBefore);
}

void tst_AppKeysEndToEnd::hotKeyInThePanelClosesItAndReachesNoShell()
{
    QVERIFY(launch());
    QVERIFY(openWithHotKey());
    const QString ready = file("ready");
    QVERIFY(m_rig->app.typeUntil(QStringLiteral("echo ok > ") + ready,
                                 [&] { return fileText(ready) == QLatin1String("ok"); }));
    // A program that writes down every byte the terminal sends it, a NUL as "^@". Typed once:
    // the shell is attached, and a line typed again would be read by the program.
    const QString received = file("received");
    QVERIFY(server->type(QStringLiteral("cat -v > ") + received));
    QVERIFY(server->key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(received), waitMs);

    QVERIFY(server->key(QStringLiteral("ctrl+grave")));
    QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isPill(m_rig->app.panelGeometry()), waitMs);
    QVERIFY(openWithHotKey());

    // The marker line ends the program: whatever the terminal sent before it is in the file.
    QVERIFY(server->type(QStringLiteral("marker")));
    QVERIFY(server->key(QStringLiteral("Return")));
    QVERIFY(server->key(QStringLiteral("ctrl+d")));
    QTRY_VERIFY_WITH_TIMEOUT(fileText(received).contains(QLatin1String("marker")), waitMs);
    QCOMPARE(fileText(received), QStringLiteral("marker"));
}

// The open settings popover holds the keyboard itself, ahead of any grab of ours.
void tst_AppKeysEndToEnd::hotKeyClosesThePanelWhileItsSettingsHoldTheKeyboard()
{
    QVERIFY(launch());
    QVERIFY(openWithHotKey());
    QVERIFY(server->key(QStringLiteral("ctrl+shift+comma")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_rig->app.findWindow(isSettingsPopover).isEmpty(), waitMs);

    QVERIFY(server->key(QStringLiteral("ctrl+grave")));
    QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isPill(m_rig->app.panelGeometry()), waitMs);
    QVERIFY(m_rig->app.findWindow(isSettingsPopover).isEmpty());
}

// A compositor may hand the keyboard to the closed panel's window (KWin does after a menu closed):
// what is typed then was meant for another window and never runs in the panel's shell.
void tst_AppKeysEndToEnd::keysSentToTheClosedPanelReachNoShell()
{
    QVERIFY(launch());
    QVERIFY(openWithHotKey());
    const QString ready = file("ready");
    QVERIFY(m_rig->app.typeUntil(QStringLiteral("echo ok > ") + ready,
                                 [&] { return fileText(ready) == QLatin1String("ok"); }));
    QVERIFY(server->key(QStringLiteral("ctrl+grave")));
    QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isPill(m_rig->app.panelGeometry()), waitMs);

    QVERIFY(server->xdotool(
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_rig->app.panel())}));
    const QString leaked = file("leaked");
    QVERIFY(server->type(QStringLiteral("echo leaked > ") + leaked));
    QVERIFY(server->key(QStringLiteral("Return")));

    // Typed once into the opened panel: a line left over at the prompt would spoil it, and a line
    // run before it would have written its file by the time the marker's is there.
    QVERIFY(openWithHotKey());
    const QString marker = file("marker");
    QVERIFY(server->type(QStringLiteral("echo done > ") + marker));
    QVERIFY(server->key(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(fileText(marker), QStringLiteral("done"), waitMs);
    QVERIFY(!QFile::exists(leaked));
}

void tst_AppKeysEndToEnd::settingsChordOpensAndClosesTheSettings_data()
{
    QTest::addColumn<QString>("chord");
    QTest::newRow("Ctrl+Shift+,") << QStringLiteral("ctrl+shift+comma");
    QTest::newRow("Super+,") << QStringLiteral("super+comma");
}

void tst_AppKeysEndToEnd::settingsChordOpensAndClosesTheSettings()
{
    QFETCH(QString, chord);
    QVERIFY(launch());
    QVERIFY(m_rig->app.openPanel(waitMs));
    const QRect panel = m_rig->app.panelGeometry();

    for (bool shown : {true, false, true}) {
        QVERIFY(server->key(chord));
        QTRY_COMPARE_WITH_TIMEOUT(!m_rig->app.findWindow(isSettingsPopover).isEmpty(), shown, waitMs);
    }
    // The panel stayed open throughout.
    QCOMPARE(m_rig->app.panelGeometry(), panel);
}

int main(int argc, char **argv)
{
    return runTestOnXServer<QApplication, tst_AppKeysEndToEnd>(argc, argv, {.windowManager = true},
                                                               server);
}

#include "tst_AppKeysEndToEnd.moc"
