#pragma once

#include "LayerShellPanelTest.h"
#include "SwayServer.h"

#include <QString>

namespace wendlark::test {

// The tests of the application on a headless sway with our layer-shell plugin: the peer floats at
// the output's origin, with no session bus for the application; keys and the pointer come from the
// tests' own virtual devices.
class SwayPanelTest : public LayerShellPanelTest {
protected:
    SwayPanelTest();

    QProcessEnvironment clientEnvironment() const override;
    QImage screenshot() const override { return m_sway.screenshot(); }
    QProcessEnvironment appEnvironment() const override;

    // Sway, the input program and the daemon.
    void startDesktop();
    // Ends what startDesktop() and the tests started; the application's log is kept as `log`.
    void stopDesktop(const QString &log);
    // Sway focuses the newest window: this gives the peer the keyboard back.
    bool focusThePeer();
    // Sway's configuration `line` with the application's command run with this test's folders.
    QString withTestsCommand(QString line) const;

    SwayServer m_sway;
};

} // namespace wendlark::test
