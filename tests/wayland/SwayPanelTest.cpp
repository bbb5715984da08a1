/*
 * Runs the layer-shell panel tests on a headless sway. The base class is handed sway's output size
 * and SwayServer's two user hooks, and every environment, start, stop, focus and binding here goes
 * through m_sway. startDesktop() must run before any client: it starts sway with a rule for the
 * peer, then the input program, then the daemon. stopDesktop() ends what the tests started and
 * stops sway last.
 */
#include "SwayPanelTest.h"

#include "LayerShellApp.h"
#include "platform/CompositorBinding.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace wendlark::test {

SwayPanelTest::SwayPanelTest()
    : LayerShellPanelTest(u"sway"_s, QSize(SwayServer::outputWidth, SwayServer::outputHeight),
                          SwayServer::asSwayUser, SwayServer::giveToSwayUser)
{
}

QProcessEnvironment SwayPanelTest::clientEnvironment() const
{
    // Clients inherit this process's variables, with the session's Wayland and XWayland settings
    // laid over them.
    return m_sway.clientEnvironment(QProcessEnvironment::systemEnvironment());
}

QProcessEnvironment SwayPanelTest::appEnvironment() const
{
    QProcessEnvironment env = LayerShellApp::layerShellEnvironment(clientEnvironment(), m_home, m_home,
                                                                   socketPath());
    // The application gets no session bus, even when the test process has one.
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    return env;
}

void SwayPanelTest::startDesktop()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeHome());
    // Sway floats any window whose app_id is wendlark_x11_peer and moves it to 0,0, so output
    // coordinates land on the peer as placed.
    QVERIFY2(m_sway.start(
                 u"for_window [app_id=\"wendlark_x11_peer\"] floating enable, move position 0 0\n"_s),
             qPrintable(m_sway.errorString()));
    // Plugged in before any client starts, and kept: the seat has a keyboard throughout.
    QVERIFY(startInput({QStringLiteral(INPUT_PATH)}));
    QVERIFY(startDaemon());
}

void SwayPanelTest::stopDesktop(const QString &log)
{
    // The clients end first, while sway still runs under them.
    endAll(log);
    m_sway.stop();
}

bool SwayPanelTest::focusThePeer()
{
    // Succeeds only when swaymsg gives back a result for the focus command.
    return m_sway.swaymsg({u"[app_id=\"wendlark_x11_peer\"] focus"_s}).has_value();
}

QString SwayPanelTest::withTestsCommand(QString line) const
{
    // Also the compositor's socket by its full path: the running application is found by it, and
    // sway's own `exec` names it by its short name.
    const QStringList variables{u"HOME="_s + m_home,
                                u"WAYLAND_DISPLAY="_s
                                    + m_sway.clientEnvironment({}).value(u"WAYLAND_DISPLAY"_s),
                                u"XDG_CONFIG_HOME="_s + m_home + u"/xdg"_s,
                                u"XDG_RUNTIME_DIR="_s + m_home,
                                u"WENDLARK_SETTINGS_DIR="_s + m_home + u"/settings"_s,
                                u"WENDLARK_SOCKET="_s + socketPath(),
                                u"WENDLARK_DAEMON="_s + QStringLiteral(DAEMON_PATH),
                                u"QT_PLUGIN_PATH="_s + QStringLiteral(PLUGIN_DIR)};
    // Each occurrence of the toggle command in `line` becomes `env <variables> <APP_PATH>
    // --toggle`, so sway's exec starts the built application with this test's home, settings,
    // socket and plugins rather than the user's.
    return line.replace(QLatin1String(CompositorBinding::toggleCommand),
                        u"env %1 %2 --toggle"_s.arg(variables.join(u' '), QStringLiteral(APP_PATH)));
}

} // namespace wendlark::test
