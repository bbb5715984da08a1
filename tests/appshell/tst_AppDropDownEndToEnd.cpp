// The real application as a drop-down under a real X server (Xvfb with openbox), beside another
// application's window in a process of its own, driven by xdotool like a user: keys typed into
// the panel land in its shell and never in the window behind, whatever the pointer does, and the
// pill stays where the user docked it, on its own monitor. Each test has its own socket,
// settings folder and daemon.

#include "AppRig.h"
#include "ImageColors.h"
#include "PeerWindow.h"
#include "shell/PanelController.h"
#include "settings/SettingsPopoverView.h"
#include "shell/SingleInstance.h"
#include "style/LarkTheme.h"
#include "views/controls/LarkPopoverWindow.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <utility>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;
constexpr int askingStartMs = SingleInstance::connectTimeoutMs + SingleInstance::answerTimeoutMs;
// As long as a user types on after nudging the pointer off the panel.
constexpr int typingForMs = 2000;
// A window's frame is read by a program of its own; the hold is looked at this far inside it.
constexpr int holdLookedAtMs = PanelController::typingHoldMs * 9 / 10 - 50;
// Where the pointer goes when it leaves: clear of the panel, the pill and the peer.
constexpr QPoint outside{1300, 850};
constexpr QPoint midScreen{900, 450};

XServer *server = nullptr;

void screenshot(const QString &name)
{
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    QVERIFY(
        QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(ARTIFACTS_DIR "/") + name));
}

bool isSettingsPopover(const QRect &g)
{
    return g.width() >= 200 && g.height() >= 300;
}

} // namespace

class tst_AppDropDownEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_peer.stop(); }
    void init();
    void cleanup();
    void typingAfterTheHotKeyStaysInThePanel();
    void typingAfterAHoverOpeningHoldsThePanel();
    void hotKeyOpeningLeavesThePillWhereItWas();
    void openOnSettingIsShown();
    void keyboardOpensOnTheMonitorWithThePointer();

private:
    bool launch() { return m_rig->app.launch(m_rig->options(), waitMs); }
    bool hotKeyFromThePeer();
    // Starts a program in the panel's shell that writes down the line it reads; returns its file.
    QString startReceiving();
    // Types for typingForMs with the pointer sent off the panel after the first keys, ending with
    // Return; the line typed.
    QString typeWhileThePointerLeaves();
    // The keys typeWhileThePointerLeaves() types, as many as reached the peer so far.
    int typedKeysInThePeer() const;
    // The peer reports a marker key after every key that reached it before: how many of the keys
    // typed reached it since m_peerKeysBefore.
    int keysThatReachedThePeer();
    bool toggleFromTheCommandLine();
    // Two monitors side by side, WL-LEFT and WL-RIGHT, each half of the screen; false where the X
    // server does not keep monitors set by xrandr.
    bool splitIntoTwoMonitors();
    QString file(const char *name) const { return m_rig->dir.file(QLatin1String(name)); }

    PeerWindow m_peer;
    std::unique_ptr<AppRig> m_rig;
    int m_peerKeysBefore = 0;
    bool m_monitorsSplit = false;
};

void tst_AppDropDownEndToEnd::initTestCase()
{
    // Right of the panel's first place and of the pointer's middle, above where it leaves to.
    QVERIFY(m_peer.start(QStringLiteral(PEER_PATH), QRect(1000, 100, 300, 200)));
}

void tst_AppDropDownEndToEnd::init()
{
    m_rig = std::make_unique<AppRig>(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    QVERIFY(m_rig->daemonStarted());
    m_peerKeysBefore = typedKeysInThePeer();
}

void tst_AppDropDownEndToEnd::cleanup()
{
    m_rig.reset();
    if (std::exchange(m_monitorsSplit, false)) {
        server->run(QStringLiteral("xrandr"),
                    {QStringLiteral("--delmonitor"), QStringLiteral("WL-LEFT")});
        server->run(QStringLiteral("xrandr"),
                    {QStringLiteral("--delmonitor"), QStringLiteral("WL-RIGHT")});
    }
}

bool tst_AppDropDownEndToEnd::hotKeyFromThePeer()
{
    return server->activate(m_peer.id()) && server->key(QStringLiteral("ctrl+grave"))
        && QTest::qWaitFor([&] { return AppProcess::isExpanded(m_rig->app.panelGeometry()); }, waitMs);
}

QString tst_AppDropDownEndToEnd::startReceiving()
{
    const QString ready = file("ready");
    if (!m_rig->app.typeUntil(QStringLiteral("echo ok > ") + ready,
                              [&] { return fileText(ready) == QLatin1String("ok"); }))
        return QString();
    const QString received = file("received");
    if (!server->type(QStringLiteral("head -n 1 > ") + received)
        || !server->key(QStringLiteral("Return"))
        || !QTest::qWaitFor([&] { return QFile::exists(received); }, waitMs))
        return QString();
    return received;
}

QString tst_AppDropDownEndToEnd::typeWhileThePointerLeaves()
{
    QString line;
    QElapsedTimer typing;
    typing.start();
    for (int chunk = 0; typing.elapsed() < typingForMs; ++chunk) {
        const QString word = QStringLiteral("w%1").arg(chunk);
        if (!server->type(word))
            return QString();
        line += word;
        // Off the panel after the first keys, and moving on out there as a hand does.
        if (!server->moveTo(outside - QPoint(chunk % 7, 0)))
            return QString();
    }
    return server->key(QStringLiteral("Return")) ? line : QString();
}

int tst_AppDropDownEndToEnd::typedKeysInThePeer() const
{
    int typed = m_peer.count(PeerWindow::keyLine(Qt::Key_W))
              + m_peer.count(PeerWindow::keyLine(Qt::Key_Return));
    for (int digit = Qt::Key_0; digit <= Qt::Key_9; ++digit)
        typed += m_peer.count(PeerWindow::keyLine(digit));
    return typed;
}

int tst_AppDropDownEndToEnd::keysThatReachedThePeer()
{
    const QByteArray marker = PeerWindow::keyLine(Qt::Key_F12);
    const int markers = m_peer.count(marker);
    if (!server->activate(m_peer.id()) || !server->key(QStringLiteral("F12"))
        || !QTest::qWaitFor([&] { return m_peer.count(marker) == markers + 1; }, waitMs))
        return -1;
    return typedKeysInThePeer() - m_peerKeysBefore;
}

bool tst_AppDropDownEndToEnd::toggleFromTheCommandLine()
{
    AppProcess::Options options = m_rig->options();
    options.arguments = {QStringLiteral("--toggle")};
    options.errorOutputFile.clear();
    AppProcess asking(*server);
    return asking.start(options, waitMs) && asking.waitForExit(askingStartMs);
}

bool tst_AppDropDownEndToEnd::splitIntoTwoMonitors()
{
    const auto xrandr = [](const QStringList &arguments) {
        return server->run(QStringLiteral("xrandr"), arguments).has_value();
    };
    m_monitorsSplit = true;
    // The right one takes the server's one output, which hides the monitor the server makes of
    // it; the left one, the main monitor, has none, so it can go and come back on its own.
    if (!xrandr({QStringLiteral("--setmonitor"), QStringLiteral("*WL-LEFT"),
                 QStringLiteral("720/190x900/238+0+0"), QStringLiteral("none")})
        || !xrandr({QStringLiteral("--setmonitor"), QStringLiteral("WL-RIGHT"),
                    QStringLiteral("720/190x900/238+720+0"), QStringLiteral("screen")}))
        return false;
    // As the application sees them: through Qt, as this process does.
    return QTest::qWaitFor(
        [] {
        const QList<QScreen *> screens = QGuiApplication::screens();
        return screens.size() == 2
            && QGuiApplication::primaryScreen()->name() == QLatin1String("WL-LEFT");
        },
        waitMs);
}

// Opened by the hot key over another application's window, the panel keeps every key typed into
// it while the pointer wanders off it: the whole line reaches its shell, none the window behind.
void tst_AppDropDownEndToEnd::typingAfterTheHotKeyStaysInThePanel()
{
    QVERIFY(launch());
    // The pointer rests on the panel's place when the hot key opens it, as in front of a user
    // who then nudges it off.
    QVERIFY(server->moveTo(midScreen));
    QVERIFY(hotKeyFromThePeer());
    const QRect place = m_rig->app.panelGeometry();
    QVERIFY(server->key(QStringLiteral("ctrl+grave")));
    QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isPill(m_rig->app.panelGeometry()), waitMs);
    QVERIFY(server->moveTo(place.center()));
    QVERIFY(hotKeyFromThePeer());
    QCOMPARE(m_rig->app.panelGeometry(), place);
    const QString received = startReceiving();
    QVERIFY(!received.isEmpty());

    m_peerKeysBefore = typedKeysInThePeer();
    const QString line = typeWhileThePointerLeaves();
    QVERIFY(!line.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(fileText(received), line, waitMs);
    QVERIFY(AppProcess::isExpanded(m_rig->app.panelGeometry()));
    QCOMPARE(keysThatReachedThePeer(), 0);
    // The peer took the keyboard: the panel closed.
    QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isPill(m_rig->app.panelGeometry()), waitMs);
}

// Opened by the pointer, the panel would close once the pointer leaves; keys typed meanwhile
// hold it until a second after the last one, so the line ends in its shell. Then it closes.
void tst_AppDropDownEndToEnd::typingAfterAHoverOpeningHoldsThePanel()
{
    QVERIFY(launch());
    QVERIFY(m_rig->app.openPanel(waitMs));
    const QString received = startReceiving();
    QVERIFY(!received.isEmpty());
    QVERIFY(server->moveTo(m_rig->app.panelGeometry().center()));

    m_peerKeysBefore = typedKeysInThePeer();
    const QString line = typeWhileThePointerLeaves();
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    QVERIFY(!line.isEmpty());
    QTest::qWait(int(std::max<qint64>(0, holdLookedAtMs - sinceLastKey.elapsed())));
    QVERIFY2(AppProcess::isExpanded(m_rig->app.panelGeometry()), "closed within a second of a key");
    QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isPill(m_rig->app.panelGeometry()), 5000);
    QCOMPARE(fileText(received), line);
    QCOMPARE(keysThatReachedThePeer(), 0);
}

// The hot key opens the panel at its dock's place, not around the pointer in the middle of the
// screen, so closing it leaves the pill exactly where it was.
void tst_AppDropDownEndToEnd::hotKeyOpeningLeavesThePillWhereItWas()
{
    QVERIFY(launch());
    const QRect pill = m_rig->app.panelGeometry();
    QVERIFY(AppProcess::isPill(pill));
    QVERIFY(server->moveTo(midScreen));
    QVERIFY(hotKeyFromThePeer());
    const QRect opened = m_rig->app.panelGeometry();
    QVERIFY(!opened.contains(midScreen));
    QCOMPARE(opened.left(), pill.left());

    QVERIFY(server->key(QStringLiteral("ctrl+grave")));
    QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isPill(m_rig->app.panelGeometry()), waitMs);
    QCOMPARE(m_rig->app.panelGeometry(), pill);

    // Again by the command line, with the pointer elsewhere: the same.
    QVERIFY(server->moveTo(outside));
    QVERIFY(toggleFromTheCommandLine());
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry(), opened, waitMs);
    QVERIFY(toggleFromTheCommandLine());
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry(), pill, waitMs);
}

void tst_AppDropDownEndToEnd::openOnSettingIsShown()
{
    QVERIFY(launch());
    QVERIFY(server->moveTo(midScreen));
    QVERIFY(hotKeyFromThePeer());
    QVERIFY(server->key(QStringLiteral("ctrl+shift+comma")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_rig->app.findWindow(isSettingsPopover).isEmpty(), waitMs);
    // Painted: the popover's frame is up before its first paint.
    QTest::qWait(PanelController::phaseDelayMs * 3);
    screenshot(QStringLiteral("settings-open-on-and-full-size.png"));
    // What the picture shows: the popover drawn, its column's margin in the ground of a first
    // start's appearance (the popover is opaque, so no compositor changes it).
    const QRect popover = m_rig->app.findWindow(isSettingsPopover);
    const int margin = popover.left() + LarkPopoverWindow::arrowHeight + LarkPopoverWindow::border
                     + SettingsPopoverView::padding / 2;
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QColor ground = mostCommonColor(
        shot, QRect(margin - 1, popover.top() + popover.height() / 4, 3, popover.height() / 2));
    const QColor expected = LarkTheme(Appearance::dark, std::nullopt).aboutBg();
    QVERIFY2(nearColor(ground, expected, 3),
             qPrintable(QStringLiteral("%1, expected %2").arg(ground.name(), expected.name())));
}

// With two monitors the hot key and --toggle open the panel on the one with the pointer; the
// monitor holding the dock goes, and the pill moves to the other; it comes back with it.
void tst_AppDropDownEndToEnd::keyboardOpensOnTheMonitorWithThePointer()
{
    if (!splitIntoTwoMonitors())
        QSKIP("Qt does not see the two monitors that xrandr --setmonitor set on this X server");
    QVERIFY(launch());
    const QRect pill = m_rig->app.panelGeometry();
    QVERIFY(pill.right() < 720);

    QVERIFY(server->moveTo(QPoint(1080, 450)));
    QVERIFY(hotKeyFromThePeer());
    QVERIFY(m_rig->app.panelGeometry().left() >= 720);
    QVERIFY(server->key(QStringLiteral("ctrl+grave")));
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry(), pill, waitMs);

    QVERIFY(toggleFromTheCommandLine());
    QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isExpanded(m_rig->app.panelGeometry()), waitMs);
    QVERIFY(m_rig->app.panelGeometry().left() >= 720);
    QVERIFY(toggleFromTheCommandLine());
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry(), pill, waitMs);

    // The dock's monitor goes: the pill goes to the left edge of the one left, as high up.
    QVERIFY(server->run(QStringLiteral("xrandr"),
                        {QStringLiteral("--delmonitor"), QStringLiteral("WL-LEFT")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry(), pill.translated(720, 0), waitMs);
    QVERIFY(server->run(QStringLiteral("xrandr"),
                        {QStringLiteral("--setmonitor"), QStringLiteral("*WL-LEFT"),
                         QStringLiteral("720/190x900/238+0+0"), QStringLiteral("none")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry(), pill, waitMs);
}

int main(int argc, char **argv)
{
    return runTestOnXServer<QApplication, tst_AppDropDownEndToEnd>(argc, argv, {.windowManager = true},
                                                                   server);
}

#include "tst_AppDropDownEndToEnd.moc"
