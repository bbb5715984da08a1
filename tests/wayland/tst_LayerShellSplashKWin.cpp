// The launch splash of the real application on a headless KWin with our layer-shell plugin,
// beside a native window of another application that covers the output and holds the keyboard:
// the keys typed while the splash shows reach that window, and the pointer resting over the
// splash, where the pill would be at the output's corner, does not open the panel when the splash
// ends. Keys and the pointer come through KWin's fake input.

#include "KWinPanelTest.h"
#include "geometry/PanelGeometry.h"

#include <QImage>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

// The splash's window, 640 by 440, is centred on the output; the point at its right, well inside
// its canvas, lies beyond the open panel's reach of the output's left half.
const QRect splashWindow(QPoint((KWinSession::outputWidth - 640) / 2,
                                (KWinSession::outputHeight - 440) / 2),
                         QSize(640, 440));
const QPoint splashRight(splashWindow.right() - 60, splashWindow.center().y());

bool splashShown(const QImage &shot)
{
    return !shot.isNull() && shot.pixelColor(splashRight) != KWinPanelTest::peerColour;
}

} // namespace

class tst_LayerShellSplashKWin : public KWinPanelTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Skipped here: the peer is not started after a skip.
        if (KWinSession::installedKWin().isEmpty())
            QSKIP("kwin_wayland is not installed");
        // The splash alone is looked at: the hot key is not bound through a portal.
        startDesktop(Portal::none);
        if (QTest::currentTestFailed())
            return;
        // The peer covers the output. A window's first frame under a busy software-rendering KWin
        // takes longer than most waits: twice the bound.
        QVERIFY(startPeerOnce(outputArea(), 2 * waitMs));
    }

    void cleanupTestCase() { stopDesktop(u"kwin-splash-app.log"_s); }

    // The splash shows while the native window keeps the keyboard: keys typed then reach it. The
    // pointer rests over the splash's left margin, at the place of the pill's rows as the
    // splash's own coordinates count them; when the splash ends the panel stays closed and the
    // native window keeps the keys.
    void theSplashTakesNeitherKeysNorThePillsPointer()
    {
        clickThePeer();
        // The whole animation, not the reduced one: the splash shows for longer.
        QProcessEnvironment env = appEnvironment();
        env.insert(u"WENDLARK_REDUCE_MOTION"_s, u"0"_s);
        QVERIFY(startApp(env));
        QVERIFY(QTest::qWaitFor([&] { return splashShown(screenshot()); }, waitMs));
        const int before = peerKeys();
        QVERIFY(type(u"abc"_s));
        // Typed while the splash still showed, not after.
        const QImage splash = screenshot();
        splash.save(artifactPath(u"kwin-splash.png"_s));
        QVERIFY(splashShown(splash));
        // The pill shows once the splash ended, at its start-up place below the output's top.
        const int middle = int(PanelGeometry::startupPillTopGap + PanelGeometry::pillHeight / 2);
        const QPoint overSplash(splashWindow.left() + 4, splashWindow.top() + middle);
        QVERIFY(pointerTo(overSplash));
        QVERIFY(pointerTo(overSplash + QPoint(1, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(peerKeys(), before + 3, waitMs);

        QVERIFY(QTest::qWaitFor([&] { return !splashShown(screenshot()); }, waitMs));
        QTRY_COMPARE_WITH_TIMEOUT(pillMiddle(screenshot(), outputArea()), middle, waitMs);
        // The marker: a key typed after the splash ended reaches the native window.
        QVERIFY(peerGetsKeys(peerKeys()));
        QVERIFY(!panelShown(screenshot()));
        QVERIFY(pointerTo(overSplash + QPoint(2, 2)));
        QVERIFY(peerGetsKeys(peerKeys()));
        QVERIFY(!panelShown(screenshot()));
    }
};

QTEST_GUILESS_MAIN(tst_LayerShellSplashKWin)
#include "tst_LayerShellSplashKWin.moc"
