// The launch splash of the real application on a headless KWin with our layer-shell plugin,
// beside a native window of another application that covers the output and holds the keyboard:
// the keys typed while the splash shows reach that window, and the pointer resting over the
// splash, where the pill would be at the output's corner, does not open the panel when the splash
// ends. Keys and the pointer come through KWin's fake input.

#include "KWinPanelTest.h"

#include <QTest>

using namespace wendlark::test;
using namespace Qt::StringLiterals;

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

    void theSplashTakesNeitherKeysNorThePillsPointer()
    {
        clickThePeer();
        checkTheSplashTakesNeitherKeysNorThePillsPointer();
    }
};

QTEST_GUILESS_MAIN(tst_LayerShellSplashKWin)
#include "tst_LayerShellSplashKWin.moc"
