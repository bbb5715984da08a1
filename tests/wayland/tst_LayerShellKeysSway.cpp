// The keyboard and the pointer of the real application on a headless sway with our layer-shell
// plugin, beside a floating native window of another application that covers the output: the
// launch splash takes neither the keys typed while it shows (they reach the native window) nor,
// with the pointer resting over it where the pill would be at the output's corner, opens the
// panel when it ends; and after the terminal's context menu closes with Escape every key typed
// into the open panel runs in its shell, and none typed once it closed. Keys and the pointer come
// from the tests' own virtual devices.

#include "OwnProcess.h"
#include "SwayPanelTest.h"
#include "geometry/PanelGeometry.h"

#include <QTest>

#include <utility>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

// The peer floats over the whole output.
const QRect peerArea(0, 0, SwayServer::outputWidth, SwayServer::outputHeight);
// The splash's window, 640 by 440, is centred on the output; the point at its right, well inside
// its canvas, lies beyond the open panel's reach of the output's left half.
const QRect splashWindow(QPoint((SwayServer::outputWidth - 640) / 2,
                                (SwayServer::outputHeight - 440) / 2),
                         QSize(640, 440));
const QPoint splashRight(splashWindow.right() - 60, splashWindow.center().y());

bool splashShown(const QImage &shot)
{
    return !shot.isNull() && shot.pixelColor(splashRight) != SwayPanelTest::peerColour;
}

} // namespace

class tst_LayerShellKeysSway : public SwayPanelTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startDesktop();
        QVERIFY(startPeerOnce(peerArea, waitMs));
        // Drawn where the splash and the panel are looked for.
        QVERIFY(QTest::qWaitFor(
            [&] {
            const QImage shot = screenshot();
            return !shot.isNull() && !splashShown(shot) && !panelShown(shot);
            },
            waitMs));
    }

    void cleanupTestCase() { stopDesktop(u"sway-keys-app.log"_s); }

    // The splash shows while the native window keeps the keyboard: keys typed then reach it. The
    // pointer rests over the splash's left margin, at the place of the pill's rows as the
    // splash's own coordinates count them; when the splash ends the panel stays closed and the
    // native window keeps the keys.
    void theSplashTakesNeitherKeysNorThePillsPointer()
    {
        endProcess(m_app);
        giveThePeerTheKeyboard();
        // The whole animation, not the reduced one: the splash shows for longer.
        QProcessEnvironment env = appEnvironment();
        env.insert(u"WENDLARK_REDUCE_MOTION"_s, u"0"_s);
        QVERIFY(startApp(env));
        m_fullMotion = true;
        QVERIFY(QTest::qWaitFor([&] { return splashShown(screenshot()); }, waitMs));
        const int before = m_peer.keyCount();
        QVERIFY(type(u"abc"_s));
        // Typed while the splash still showed, not after.
        const QImage splash = screenshot();
        splash.save(artifactPath(u"sway-splash.png"_s));
        QVERIFY(splashShown(splash));
        // The pill shows once the splash ended, at its start-up place below the output's top.
        const int middle = int(PanelGeometry::startupPillTopGap + PanelGeometry::pillHeight / 2);
        const QPoint overSplash(splashWindow.left() + 4, splashWindow.top() + middle);
        QVERIFY(pointerTo(overSplash));
        QVERIFY(pointerTo(overSplash + QPoint(1, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.keyCount(), before + 3, waitMs);

        QVERIFY(QTest::qWaitFor([&] { return !splashShown(screenshot()); }, waitMs));
        QTRY_COMPARE_WITH_TIMEOUT(pillMiddle(screenshot(), peerArea), middle, waitMs);
        // The marker: a key typed after the splash ended reaches the native window.
        QVERIFY(peerGetsKeys(m_peer.keyCount()));
        QVERIFY(!panelShown(screenshot()));
        QVERIFY(pointerTo(overSplash + QPoint(2, 2)));
        QVERIFY(peerGetsKeys(m_peer.keyCount()));
        QVERIFY(!panelShown(screenshot()));
    }

    // The terminal's menu opened and closed with Escape: with the panel left open, every key
    // typed at once lands in its shell; closed, nothing typed runs there (shown by a line typed
    // into the panel opened again).
    void keysAfterTheTerminalsMenuClosed_data() { addTerminalsMenuRows(); }

    void keysAfterTheTerminalsMenuClosed()
    {
        QFETCH(bool, closeThePanel);
        // Started again with the panel's motion reduced.
        if (std::exchange(m_fullMotion, false))
            endProcess(m_app);
        if (m_app.state() == QProcess::NotRunning)
            QVERIFY(startApp());
        giveThePeerTheKeyboard();
        checkKeysAfterTheTerminalsMenuClosed(closeThePanel);
    }

private:
    void giveThePeerTheKeyboard()
    {
        QVERIFY(focusThePeer());
        QVERIFY(peerGetsKeys(m_peer.keyCount()));
    }

    // The running application shows the whole animation.
    bool m_fullMotion = false;
};

QTEST_GUILESS_MAIN(tst_LayerShellKeysSway)
#include "tst_LayerShellKeysSway.moc"
