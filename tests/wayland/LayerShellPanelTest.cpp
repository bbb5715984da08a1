/*
 * Holds the body shared by the layer-shell tests, while subclasses supply the compositor's client
 * environment, screenshots and the application's environment. Processes are started through
 * LayerShellApp into the members m_input, m_daemon and m_app, plus the peer window, and endAll
 * ends them all. makeHome must come first, since the daemon's socket and the files typed into the
 * shell lie in m_home. Checks read only screenshots and the peer's key count: single pixels
 * compared against peerColour show the panel and the splash, and a strip of columns shows the
 * pill.
 */
#include "LayerShellPanelTest.h"

#include "ImageColors.h"
#include "LayerShellApp.h"
#include "OwnProcess.h"
#include "geometry/PanelGeometry.h"

#include <QFile>
#include <QTest>

#include <utility>

using namespace Qt::StringLiterals;

namespace wendlark::test {

namespace {

// The pill is 9 pixels wide: its first 8 columns are the pill's, never the peer's.
constexpr int pillColumns = 8;

} // namespace

LayerShellPanelTest::LayerShellPanelTest(QString compositor, QSize screen, AsUser asUser,
                                         GiveToUser give)
    : m_compositor(std::move(compositor))
    , m_screen(screen)
    , m_asUser(asUser)
    , m_give(give)
{
}

bool LayerShellPanelTest::makeHome()
{
    // m_home is set here, and socketPath() and typeIntoShell() build on it, so this precedes
    // startDaemon().
    m_home = m_dir.file(u"home"_s);
    return LayerShellApp::makeHome(m_dir.path(), m_home, m_give);
}

bool LayerShellPanelTest::startInput(const QStringList &command)
{
    return LayerShellApp::startInput(m_input, command, clientEnvironment());
}

bool LayerShellPanelTest::startDaemon()
{
    return LayerShellApp::startDaemon(m_daemon, socketPath(), m_asUser);
}

bool LayerShellPanelTest::startPeerOnce(const QRect &area, int timeoutMs)
{
    // A later call returns true without starting again; a failed start leaves m_peerStarted false
    // so the next call tries once more.
    if (m_peerStarted)
        return true;
    // The peer is a native window on the compositor, never on an X display.
    qputenv("WAYLAND_DISPLAY", clientEnvironment().value(u"WAYLAND_DISPLAY"_s).toUtf8());
    // Both are set on the test process itself, so they hold for m_peer.start() below.
    qputenv("QT_QPA_PLATFORM", "wayland");
    m_peerStarted = m_peer.start(QStringLiteral(PEER_PATH), area, timeoutMs);
    return m_peerStarted;
}

bool LayerShellPanelTest::startApp(const QProcessEnvironment &env)
{
    // Run as the compositor's user, with the log truncated for this run.
    return LayerShellApp::start(m_app, m_asUser({QStringLiteral(APP_PATH)}), env, appLog());
}

void LayerShellPanelTest::endAll(const QString &log)
{
    // The application ends before its log is copied, so the copy is complete; the old artifact is
    // removed first because QFile::copy does not overwrite an existing file.
    endProcess(m_app);
    QFile::remove(artifactPath(log));
    QFile::copy(appLog(), artifactPath(log));
    m_peer.stop();
    endByClosingInput(m_input);
    endProcess(m_daemon);
}

bool LayerShellPanelTest::toggle()
{
    // A second invocation with --toggle, which must exit with 0 within waitMs.
    return LayerShellApp::run(m_asUser({QStringLiteral(APP_PATH), u"--toggle"_s}), appEnvironment());
}

bool LayerShellPanelTest::tell(const QString &command)
{
    return LayerShellApp::tell(m_input, command);
}

bool LayerShellPanelTest::pointer(const QString &action, QPoint at)
{
    return LayerShellApp::pointer(m_input, action, at, m_screen);
}

bool LayerShellPanelTest::peerGetsKeys(int before)
{
    // `before` is the peer's count taken before typing; this succeeds once it grows.
    return LayerShellApp::typeUntil(m_input, [&] { return peerKeys() > before; });
}

void LayerShellPanelTest::typeIntoShell(const QString &name)
{
    // E.g. compositor "kwin" and name "marker-after-menu" type "through-kwin-marker-after-menu"
    // into home/marker-after-menu; on failure the application's log is the message.
    QVERIFY2(LayerShellApp::typeUntilWritten(m_input, m_home + u'/' + name,
                                             u"through-%1-%2"_s.arg(m_compositor, name)),
             qPrintable(fileText(appLog())));
}

bool LayerShellPanelTest::panelShown(const QImage &shot) const
{
    // On a 1280 by 800 output the probe is (320, 300).
    const QPoint probe(m_screen.width() / 4, m_screen.height() / 2 - 100);
    return !shot.isNull() && shot.pixelColor(probe) != peerColour;
}

QList<int> LayerShellPanelTest::pillRows(const QImage &shot, const QRect &peerArea)
{
    QList<int> rows;
    // Rows past the shot's bottom are skipped. A row counts when the column one left of peerArea's
    // right edge shows the peer and columns 0 to 7 of the output do not.
    for (int y = peerArea.top(); y <= peerArea.bottom() && y < shot.height(); ++y) {
        bool pill = shot.pixelColor(peerArea.right() - 1, y) == peerColour;
        for (int x = 0; pill && x < pillColumns; ++x)
            pill = shot.pixelColor(x, y) != peerColour;
        if (pill)
            rows.append(y);
    }
    return rows;
}

int LayerShellPanelTest::pillMiddle(const QImage &shot, const QRect &peerArea)
{
    const QList<int> rows = pillRows(shot, peerArea);
    // E.g. rows 100 to 117, 18 of them, give index 9, row 109.
    return rows.isEmpty() ? -1 : rows.at(rows.size() / 2);
}

QRect LayerShellPanelTest::splashWindow() const
{
    const QSize size(640, 440);
    // On a 1280 by 800 output: top left (320, 180), right edge 959, bottom 619.
    return QRect(QPoint((m_screen.width() - size.width()) / 2, (m_screen.height() - size.height()) / 2),
                 size);
}

bool LayerShellPanelTest::splashShown(const QImage &shot) const
{
    const QRect splash = splashWindow();
    // On 1280 by 800 this is (899, 399).
    return !shot.isNull() && shot.pixelColor(splash.right() - 60, splash.center().y()) != peerColour;
}

void LayerShellPanelTest::checkTheSplashTakesNeitherKeysNorThePillsPointer()
{
    // The whole animation, not the reduced one: the splash shows for longer.
    QProcessEnvironment env = appEnvironment();
    // Overrides the 1 that environment() set.
    env.insert(u"WENDLARK_REDUCE_MOTION"_s, u"0"_s);
    QVERIFY(startApp(env));
    QVERIFY(QTest::qWaitFor([&] { return splashShown(screenshot()); }, waitMs));
    // Counted once the splash shows, so the three letters are all typed while it does.
    const int before = peerKeys();
    QVERIFY(type(u"abc"_s));
    // Typed while the splash still showed, not after.
    const QImage splash = screenshot();
    splash.save(artifactPath(m_compositor + u"-splash.png"_s));
    QVERIFY(splashShown(splash));
    // The pill shows once the splash ended, at its start-up place below the output's top.
    const int middle = int(PanelGeometry::startupPillTopGap + PanelGeometry::pillHeight / 2);
    // Four pixels inside the splash's left edge, at the pill's middle height counted from the
    // splash's top.
    const QPoint overSplash(splashWindow().left() + 4, splashWindow().top() + middle);
    QVERIFY(pointerTo(overSplash));
    // A second move one pixel on makes motion over the same place, not only an arrival.
    QVERIFY(pointerTo(overSplash + QPoint(1, 1)));
    // All three letters reach the peer: the splash took none.
    QTRY_COMPARE_WITH_TIMEOUT(peerKeys(), before + 3, waitMs);

    QVERIFY(QTest::qWaitFor([&] { return !splashShown(screenshot()); }, waitMs));
    // Once the splash is gone the pill's middle row on the output equals `middle`.
    QTRY_COMPARE_WITH_TIMEOUT(pillMiddle(screenshot(), outputArea()), middle, waitMs);
    // The marker: a key typed after the splash ended reaches the native window.
    QVERIFY(peerGetsKeys(peerKeys()));
    QVERIFY(!panelShown(screenshot()));
    // Moved again once the pill shows; the peer still gets the keys and the panel stays closed.
    QVERIFY(pointerTo(overSplash + QPoint(2, 2)));
    QVERIFY(peerGetsKeys(peerKeys()));
    QVERIFY(!panelShown(screenshot()));
}

void LayerShellPanelTest::addTerminalsMenuRows()
{
    QTest::addColumn<bool>("closeThePanel");
    QTest::newRow("the panel left open") << false;
    QTest::newRow("the panel closed") << true;
}

void LayerShellPanelTest::checkKeysAfterTheTerminalsMenuClosed(bool closeThePanel)
{
    // Where the terminal is right-clicked: the middle of the open panel, which covers it.
    const QPoint inTerminal(m_screen.width() / 4, m_screen.height() / 2);
    // Beneath and right of the click, where the menu opens over the terminal's empty rows, clear
    // of the pointer's image that a screenshot may hold.
    const QRect underMenu(inTerminal + QPoint(30, 20), QSize(60, 24));
    const auto shotName = [&](const QString &what) {
        return artifactPath(u"%1-%2.png"_s.arg(m_compositor, what));
    };

    QVERIFY(toggle());
    QVERIFY(QTest::qWaitFor([&] { return panelShown(screenshot()); }, waitMs));
    // Proves the shell takes keys before the menu; the file name differs between the two rows.
    typeIntoShell(u"before-menu-"_s + QString::number(closeThePanel));
    const int before = peerKeys();

    const QImage withoutMenu = screenshot();
    QVERIFY(pointer(u"rightclick"_s, inTerminal));
    // More changed pixels than underMenu's width, 60, counts as the menu; fewer may be the
    // pointer's image.
    QVERIFY2(QTest::qWaitFor(
                 [&] { return changedPixels(withoutMenu, screenshot(), underMenu) > underMenu.width(); },
                 waitMs),
             "the terminal's menu did not show");
    screenshot().save(shotName(u"terminal-menu"_s));
    QVERIFY(chord(u"Escape"_s));
    // Only checked after the three images are saved, so they are kept for a failure's reader.
    const bool menuClosed = QTest::qWaitFor(
        [&] { return changedPixels(withoutMenu, screenshot(), underMenu) == 0; }, waitMs);
    withoutMenu.save(shotName(u"before-menu"_s));
    screenshot().save(shotName(u"after-escape"_s));
    QVERIFY(menuClosed);

    if (!closeThePanel) {
        // Typed once, at once: a key lost on the way back makes another line.
        const QString file = m_home + u"/after-escape"_s;
        const QString text = u"every-key-after-escape"_s;
        QVERIFY(type(u"echo %1 > %2"_s.arg(text, file)));
        QVERIFY(chord(u"Return"_s));
        QTRY_COMPARE_WITH_TIMEOUT(fileText(file), text, waitMs);
        QVERIFY(panelShown(screenshot()));
        // No key of the line went to the peer.
        QCOMPARE(peerKeys(), before);
        // Leaves the panel closed again, as it was before the test opened it.
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(screenshot()); }, waitMs));
        return;
    }
    QVERIFY(panelShown(screenshot()));
    QVERIFY(toggle());
    QVERIFY(QTest::qWaitFor([&] { return !panelShown(screenshot()); }, waitMs));
    const QString stray = m_home + u"/stray-after-menu"_s;
    // Typed with the panel closed: it must not run in the shell.
    QVERIFY(type(u"echo stray > "_s + stray));
    QVERIFY(chord(u"Return"_s));
    // The marker: a line typed into the panel opened again runs after the stray one would have.
    QVERIFY(toggle());
    QVERIFY(QTest::qWaitFor([&] { return panelShown(screenshot()); }, waitMs));
    typeIntoShell(u"marker-after-menu"_s);
    QVERIFY(!QFile::exists(stray));
    QVERIFY(toggle());
    QVERIFY(QTest::qWaitFor([&] { return !panelShown(screenshot()); }, waitMs));
}

} // namespace wendlark::test
