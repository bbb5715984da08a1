#pragma once

#include "KWinSession.h"
#include "LayerShellPanelTest.h"

#include <QString>

namespace wendlark::test {

// The tests of the application on a headless KWin with our layer-shell plugin: the peer covers the
// output (a window rule of KWin's), the desktop portal with its KDE backend serves the hot key
// where it is installed, and keys and the pointer come through KWin's fake input.
class KWinPanelTest : public LayerShellPanelTest {
protected:
    KWinPanelTest();

    QProcessEnvironment clientEnvironment() const override;
    QImage screenshot() const override { return m_kwin.screenshot(); }
    QProcessEnvironment appEnvironment() const override;
    // Of a chord, KWin passes on the modifiers to the window that has the keyboard.
    int peerKeys() const override;

    // Whether startDesktop() starts the desktop portal beside KWin.
    enum class Portal { started, none };

    // KWin, its portal where installed (unless told none), the input program and the daemon; the
    // test is skipped where KWin is not installed.
    void startDesktop(Portal portal = Portal::started);
    // Ends what startDesktop() and the tests started; the application's log is kept as `log`.
    void stopDesktop(const QString &log);
    // Each started once, the application after the portal: it asks the session's bus for the
    // portal as it starts. The peer has the keyboard at the end.
    void startPeerAndApp();
    // A click gives the peer the keyboard, as it would a person's window that KWin left without
    // it; its first key shows it has it.
    void clickThePeer();

    KWinSession m_kwin;
    bool m_portal = false;
    // Why the portal did not start.
    QString m_noPortal;
};

} // namespace wendlark::test
