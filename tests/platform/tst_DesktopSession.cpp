// The rule that decides, from the environment and the facts probed in it, how the application meets
// its session: the platform and shell it asks for, why it cannot start, and what it tells the user.

#include "platform/DesktopSession.h"

#include <QTest>

using namespace wendlark;

// Registers Mode so it can be a data column and compared by QCOMPARE.
Q_DECLARE_METATYPE(wendlark::DesktopSession::Mode)

class tst_DesktopSession : public QObject {
    Q_OBJECT

private slots:
    // Each row gives WAYLAND_DISPLAY, DISPLAY and the platform the user named, then the three
    // probed facts, then the whole expected plan: mode, forced platform, shell integration, error
    // text and exit status.
    void plan_data()
    {
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("platform");
        // Probed facts: the compositor's layer-shell, our plugin, an X server that refuses us.
        QTest::addColumn<bool>("layerShell");
        // Whether the layer-shell plugin is installed. Native mode needs it as well as the
        // compositor's layer-shell.
        QTest::addColumn<bool>("plugin");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<DesktopSession::Mode>("mode");
        QTest::addColumn<QByteArray>("forcePlatform");
        QTest::addColumn<QByteArray>("shell");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("status");

        using Mode = DesktopSession::Mode;
        // Empty values stand for both an unset variable in the inputs and a plan field left empty
        // in the expectations.
        const QString none;
        const QByteArray no;
        const QByteArray xcb = DesktopSession::x11Platform;
        // The native shell integration names layer-shell first and xdg-shell after it, joined by
        // ';'.
        const QByteArray layer = QByteArray(DesktopSession::layerShellIntegration) + ";xdg-shell";
        // The error texts are compared whole, so any change in their wording must be made here
        // too.
        const QString noXWayland = QStringLiteral(
            "this Wayland session has no XWayland (DISPLAY is not set), and Wendlark needs X11 "
            "where the compositor offers no layer-shell");
        const QString noDisplay = QStringLiteral("no X display to show on (DISPLAY is not set)");
        // The message quotes the display, so every refusing row below uses DISPLAY :3.
        const QString refused = QStringLiteral(
            "the X server at DISPLAY :3 refused the connection or is not running");
        const int noStatus = DesktopSession::noDisplayStatus;
        const int refusedStatus = DesktopSession::displayRefusedStatus;

        // DISPLAY alone gives plain X11, with xcb forced and no shell integration.
        QTest::newRow("an X11 session")
            << none << ":0" << none << false << false << false << Mode::x11 << xcb << no << none << 0;
        // Without layer-shell the installed plugin does not help, so the plan forces xcb onto
        // XWayland.
        QTest::newRow("a Wayland session without layer-shell goes through XWayland")
            << "wayland-0"
            << ":0" << none << false << true << false << Mode::xwayland << xcb << no << none << 0;
        // With both layer-shell and the plugin, the plan forces the wayland platform and sets the
        // layer-shell integration.
        QTest::newRow("layer-shell and the plugin: native")
            << "wayland-0"
            << ":0" << none << true << true << false << Mode::layerShell << QByteArray("wayland")
            << layer << none << 0;
        // Native mode works with DISPLAY unset, so a missing XWayland is no error here.
        QTest::newRow("native needs no XWayland")
            << "wayland-0" << none << none << true << true << false << Mode::layerShell
            << QByteArray("wayland") << layer << none << 0;
        // The refused probe is ignored once the plan is native.
        QTest::newRow("native does not care for a refusing X server")
            << "wayland-0"
            << ":3" << none << true << true << true << Mode::layerShell << QByteArray("wayland") << layer
            << none << 0;
        // Layer-shell alone is not enough; without the plugin the plan falls back to xcb.
        QTest::newRow("layer-shell without the plugin installed: XWayland")
            << "wayland-0"
            << ":0" << none << true << false << false << Mode::xwayland << xcb << no << none << 0;
        // The user already named wayland, so nothing is forced, but the shell integration is still
        // set so the plugin is used.
        QTest::newRow("wayland named by the user gets the plugin")
            << "wayland-0"
            << ":0"
            << "wayland" << true << true << false << Mode::layerShell << no << layer << none << 0;
        // Without layer-shell, a named wayland is left as it is: no forcing, no integration and no
        // error.
        QTest::newRow("wayland named without layer-shell is theirs")
            << "wayland-0"
            << ":0"
            << "wayland" << false << true << false << Mode::asNamed << no << no << none << 0;
        // A named xcb gives xwayland mode even where layer-shell and the plugin exist, and nothing
        // is forced.
        QTest::newRow("xcb named by the user wins over layer-shell")
            << "wayland-0"
            << ":1"
            << "xcb" << true << true << false << Mode::xwayland << no << no << none << 0;
        // Only the first entry of a ';' list decides, and only its name before ':'. Here
        // "xcb:nograb" counts as xcb.
        QTest::newRow("xcb with its options, first of a list")
            << "wayland-0"
            << ":1"
            << "xcb:nograb;wayland" << false << false << false << Mode::xwayland << no << no << none
            << 0;
        // A list whose first entry is wayland is taken as named. The xcb entry after it does not
        // make it xwayland.
        QTest::newRow("a list that tries wayland first")
            << "wayland-0"
            << ":0"
            << "wayland;xcb" << false << false << false << Mode::asNamed << no << no << none << 0;
        // Offscreen needs neither variable and reports no error.
        QTest::newRow("offscreen needs no display") << none << none << "offscreen" << false << false
                                                    << false << Mode::asNamed << no << no << none << 0;
        // A refusing X server does not matter when the user asked for offscreen.
        QTest::newRow("offscreen beside a refusing X server")
            << none << ":3"
            << "offscreen" << false << false << true << Mode::asNamed << no << no << none << 0;
        // A Wayland session with neither layer-shell nor DISPLAY cannot start and exits with
        // noDisplayStatus.
        QTest::newRow("a Wayland session without XWayland or layer-shell")
            << "wayland-0" << none << none << false << true << false << Mode::asNamed << no << no
            << noXWayland << noStatus;
        // With no display of either kind, the error names the missing DISPLAY.
        QTest::newRow("no display at all") << none << none << none << false << false << false
                                           << Mode::asNamed << no << no << noDisplay << noStatus;
        // A refusal gives its own message and status, apart from the missing-display case.
        QTest::newRow("a refusing X server") << none << ":3" << none << false << false << true
                                             << Mode::asNamed << no << no << refused << refusedStatus;
        // Through XWayland a refusal is still fatal; there is no layer-shell to fall back to.
        QTest::newRow("a refusing XWayland") << "wayland-0"
                                             << ":3" << none << false << false << true << Mode::asNamed
                                             << no << no << refused << refusedStatus;
        // Naming xcb does not get round the refusal.
        QTest::newRow("xcb named with a refusing X server")
            << none << ":3"
            << "xcb" << false << false << true << Mode::asNamed << no << no << refused << refusedStatus;
        // WAYLAND_DISPLAY made of whitespace counts as unset. The session is plain X11 even though
        // layer-shell was probed.
        QTest::newRow("a blank WAYLAND_DISPLAY is none")
            << "  "
            << ":0" << none << true << true << false << Mode::x11 << xcb << no << none << 0;
        // A blank DISPLAY counts as unset too, so this Wayland session has no XWayland.
        QTest::newRow("a blank DISPLAY is none") << "wayland-0"
                                                 << " " << none << false << false << false
                                                 << Mode::asNamed << no << no << noXWayland << noStatus;
    }

    // Builds the environment from the row and asks for a plan once. Every field of the plan is
    // compared, so an extra side effect in any mode fails the row.
    void plan()
    {
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, display);
        QFETCH(QString, platform);
        QFETCH(bool, layerShell);
        QFETCH(bool, plugin);
        QFETCH(bool, refused);
        QFETCH(DesktopSession::Mode, mode);
        QFETCH(QByteArray, forcePlatform);
        QFETCH(QByteArray, shell);
        QFETCH(QString, error);
        QFETCH(int, status);

        // The braces fill the first three members in this order: WAYLAND_DISPLAY, DISPLAY,
        // platform. The probed flags are set by name after that.
        DesktopSession::Environment environment{waylandDisplay, display, platform};
        environment.layerShell = layerShell;
        environment.layerShellPlugin = plugin;
        environment.displayRefused = refused;
        const DesktopSession::Plan plan = DesktopSession::plan(environment);
        QCOMPARE(plan.mode, mode);
        QCOMPARE(plan.forcePlatform, forcePlatform);
        QCOMPARE(plan.shellIntegration, shell);
        QCOMPARE(plan.error, error);
        QCOMPARE(plan.errorStatus, status);
    }

    // Each Wayland mode says something, says the portal's version when there is one, and sends
    // the user to the tray only where the desktop shows one; X11 and a platform the user named
    // say nothing. Through XWayland under a window manager that never gives the panel the
    // keyboard (weston's), both notices say so and neither says typing works.
    void notices_data()
    {
        using Mode = DesktopSession::Mode;
        QTest::addColumn<DesktopSession::Mode>("mode");
        QTest::addColumn<unsigned>("portal");
        QTest::addColumn<bool>("trayHost");
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<bool>("told");
        QTest::addColumn<bool>("toTray");
        // told says whether the mode says anything at all. toTrayWhereShown says whether it points
        // to the tray when a tray host exists; only xwayland does.
        const struct {
            const char *name;
            Mode mode;
            bool told;
            bool toTrayWhereShown;
        } modes[] = {{"x11", Mode::x11, false, false},
                     {"as named", Mode::asNamed, false, false},
                     {"xwayland", Mode::xwayland, true, true},
                     {"layer-shell", Mode::layerShell, true, false}};
        for (const auto &m : modes) {
            // A portal of 0 means there is none; 2 is a portal version.
            for (unsigned portal : {0u, 2u}) {
                for (bool tray : {false, true}) {
                    for (bool keyboard : {true, false}) {
                        // Only xwayland gets rows without the keyboard. That gives 4 × 2 × 2 = 16
                        // rows with the keyboard and 4 without, 20 in all.
                        if (!keyboard && m.mode != Mode::xwayland)
                            continue;
                        // Names each row like "xwayland, portal 2, tray, no keyboard".
                        QTest::addRow("%s, portal %u, %s%s", m.name, portal, tray ? "tray" : "no tray",
                                      keyboard ? "" : ", no keyboard")
                            << m.mode << portal << tray << keyboard << m.told
                            << (m.toTrayWhereShown && tray);
                    }
                }
            }
        }
    }

    void notices()
    {
        QFETCH(DesktopSession::Mode, mode);
        QFETCH(unsigned, portal);
        QFETCH(bool, trayHost);
        QFETCH(bool, keyboard);
        QFETCH(bool, told);
        QFETCH(bool, toTray);
        // The log line and the panel text take the same four inputs and must agree on whether to
        // say anything.
        const QString log = DesktopSession::notice(mode, portal, trayHost, keyboard);
        const QString panel = DesktopSession::panelNotice(mode, portal, trayHost, keyboard);
        QCOMPARE(!log.isEmpty(), told);
        QCOMPARE(!panel.isEmpty(), told);
        if (!told)
            return;
        // With portal 2 the log must carry the version in exactly this form. Without a portal it
        // must not mention a portal at all.
        QCOMPARE(log.contains(QLatin1String("portal (version 2)")), portal > 0);
        QCOMPARE(log.contains(QLatin1String("portal")), portal > 0);
        // Either of the two tray phrases counts as pointing to the tray.
        for (const QString &said : {log, panel}) {
            QCOMPARE(said.contains(QLatin1String("tray item"))
                         || said.contains(QLatin1String("from the tray")),
                     toTray);
            // Every told session has a way to open the panel that it names.
            QVERIFY(said.contains(QLatin1String("--toggle")) || said.contains(QLatin1String("portal")));
        }
        // The missing-keyboard warning and the claim that typing works exclude each other. The
        // claim appears only through XWayland with the keyboard.
        for (const QString &said : {log, panel}) {
            QCOMPARE(said.contains(QLatin1String("does not give the panel the keyboard")), !keyboard);
            QCOMPARE(said.contains(QLatin1String("typing work")),
                     keyboard && mode == DesktopSession::Mode::xwayland);
        }
        // Without the keyboard, the hot key is named as missing unless the portal binds one.
        if (!keyboard)
            QCOMPARE(log.contains(QLatin1String("a global hot key do not work")), portal == 0);
        // The log names its route: XWayland only in xwayland mode, layer-shell only in layer-shell
        // mode.
        QCOMPARE(log.contains(QLatin1String("XWayland")), mode == DesktopSession::Mode::xwayland);
        QCOMPARE(log.contains(QLatin1String("layer-shell")), mode == DesktopSession::Mode::layerShell);
    }

    // GNOME's notices say what its session does: the hover opens the panel, the pointer leaving
    // for a native window goes unseen, the hot key is the shortcut Wendlark offers to add; the
    // tray only where one shows, the portal only where there is one.
    void gnomeNotices_data()
    {
        // Each portal and tray pairing is one of four rows.
        QTest::addColumn<unsigned>("portal");
        QTest::addColumn<bool>("trayHost");
        for (unsigned portal : {0u, 2u}) {
            for (bool tray : {false, true})
                QTest::addRow("portal %u, %s", portal, tray ? "tray" : "no tray") << portal << tray;
        }
    }

    void gnomeNotices()
    {
        QFETCH(unsigned, portal);
        QFETCH(bool, trayHost);
        // GNOME's notices take no mode, only the portal version and whether a tray shows.
        const QString log = DesktopSession::gnomeNotice(portal, trayHost);
        const QString panel = DesktopSession::gnomePanelNotice(portal, trayHost);
        for (const QString &said : {log, panel}) {
            // The word "tray" must be absent entirely when no tray host exists.
            QCOMPARE(said.contains(QLatin1String("tray")), trayHost);
            QCOMPARE(said.contains(QLatin1String("portal")), portal > 0);
            QVERIFY(said.contains(QLatin1String("wendlark --toggle")));
            QVERIFY(said.contains(QLatin1String("hovering the pill")));
        }
        // Only the log states that the pointer leaving for a native window goes unseen.
        QVERIFY(log.contains(QLatin1String("XWayland does not see the pointer leave")));
        QCOMPARE(log.contains(QLatin1String("portal (version 2)")), portal > 0);
    }

    // Qt's -platform and -display options win over the environment, as they do in Qt.
    void environmentOf_data()
    {
        // An empty argument means the option was not given.
        QTest::addColumn<QString>("platformArgument");
        QTest::addColumn<QString>("displayArgument");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");

        const QString none;
        // With neither option, the platform and display come from QT_QPA_PLATFORM and DISPLAY.
        QTest::newRow("the environment") << none << none << "wayland"
                                         << ":5";
        QTest::newRow("-platform") << "xcb" << none << "xcb"
                                   << ":5";
        QTest::newRow("-display") << none << ":7"
                                  << "wayland"
                                  << ":7";
    }

    void environmentOf()
    {
        QFETCH(QString, platformArgument);
        QFETCH(QString, displayArgument);
        QFETCH(QString, platform);
        QFETCH(QString, display);

        // The environment is built by hand, so the host's own session variables cannot change the
        // result.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-1"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":5"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        const DesktopSession::Environment of = DesktopSession::Environment::of(
            environment, platformArgument, displayArgument);
        // No option overrides WAYLAND_DISPLAY, so each row reads it from the environment.
        QCOMPARE(of.waylandDisplay, QStringLiteral("wayland-1"));
        QCOMPARE(of.platform, platform);
        QCOMPARE(of.display, display);
    }
};

// No GUI application is needed: plan takes the probed facts as data, and no row opens a display.
QTEST_GUILESS_MAIN(tst_DesktopSession)
#include "tst_DesktopSession.moc"
