// The keyboard and the pointer of the real application on a headless sway with our layer-shell
// plugin, beside a floating native window of another application that covers the output: the
// launch splash takes neither the keys typed while it shows (they reach the native window) nor,
// with the pointer resting over it where the pill would be at the output's corner, opens the
// panel when it ends; and after the terminal's context menu closes with Escape every key typed
// into the open panel runs in its shell, and none typed once it closed. Keys and the pointer come
// from the tests' own virtual devices.

#include "OwnProcess.h"
#include "SwayPanelTest.h"

#include <QTest>

#include <utility>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

class tst_LayerShellKeysSway : public SwayPanelTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startDesktop();
        // The peer floats over the whole output.
        QVERIFY(startPeerOnce(outputArea(), waitMs));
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
        // Started with the whole animation.
        m_fullMotion = true;
        checkTheSplashTakesNeitherKeysNorThePillsPointer();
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
