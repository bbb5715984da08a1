#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace wendlark {

// How the application meets the desktop session it starts in. Where the Wayland compositor offers
// the layer-shell protocol and our plugin for it is installed, the application runs on Qt's
// wayland platform with that plugin: the pill and the panel are layer surfaces on the docked
// edge. Elsewhere it needs X11 (the hover, the hot key, the panel's window states and handing the
// keyboard back are X11's), so a Wayland session without layer-shell (GNOME) runs it through
// XWayland and the user is told what that cannot see. Decided by probing what the session has, not
// by the desktop's name; the decision itself is a pure function of the probed facts.
struct DesktopSession {
    // The Qt platform the application asks for when the user named none.
    static constexpr char x11Platform[] = "xcb";
    static constexpr char waylandPlatform[] = "wayland";
    // Our shell integration's key, as its plugin's metadata names it.
    static constexpr char layerShellIntegration[] = "wendlark-layer-shell";
    // The compositor's global that our plugin needs.
    static constexpr char layerShellGlobal[] = "zwlr_layer_shell_v1";
    // Exit statuses of a start that cannot show anything.
    static constexpr int noDisplayStatus = 1;
    static constexpr int displayRefusedStatus = 2;

    struct Environment {
        // $WAYLAND_DISPLAY and $DISPLAY, or Qt's -display option for the latter.
        QString waylandDisplay;
        QString display;
        // The Qt platform the user named: Qt's -platform option, else $QT_QPA_PLATFORM. Empty
        // when the user named none.
        QString platform;
        // Probed: the compositor announces layer-shell, our plugin is installed, the X server at
        // `display` refused a connection.
        bool layerShell = false;
        bool layerShellPlugin = false;
        bool displayRefused = false;

        // `platformArgument` and `displayArgument` are Qt's options from the command line
        // (empty when not given); they win over the environment, as they do in Qt.
        static Environment of(const QProcessEnvironment &environment, const QString &platformArgument,
                              const QString &displayArgument);
        // Fills the probed facts by asking the compositor and the X server this environment
        // names, and by looking for the plugin where Qt will.
        void probe();
    };

    enum class Mode {
        // A platform the user named (offscreen for a test, xcb, or wayland without layer-shell).
        asNamed,
        x11,
        // A Wayland session whose compositor has no layer-shell: X11 through XWayland.
        xwayland,
        // A Wayland session run natively with our layer-shell plugin.
        layerShell,
    };

    struct Plan {
        Mode mode = Mode::asNamed;
        // Set QT_QPA_PLATFORM to this before the application object exists; empty for none.
        QByteArray forcePlatform;
        // Set QT_WAYLAND_SHELL_INTEGRATION to this; empty for none.
        QByteArray shellIntegration;
        // Why the application cannot start, one line without the program's name; empty when it
        // can. Then `errorStatus` is its exit status.
        QString error;
        int errorStatus = 0;
    };

    static Plan plan(const Environment &environment);

    // What the user is told once, in the log, for a session run in `mode` whose desktop offers
    // the GlobalShortcuts portal at `portalVersion` (0 for none) and shows a tray (`trayHost`: a
    // StatusNotifier host or an X tray; none is never sent to); empty for nothing to say. Through
    // XWayland, `panelTakesKeyboard` says whether the X window manager gives the panel the keyboard
    // when it asks (weston's does not: see X11Window::managerGivesFocus).
    static QString notice(Mode mode, unsigned portalVersion, bool trayHost,
                          bool panelTakesKeyboard = true);
    // The same, short enough for a line in the panel the first time it opens.
    static QString panelNotice(Mode mode, unsigned portalVersion, bool trayHost,
                               bool panelTakesKeyboard = true);

    // The notices of GNOME's Wayland session, which runs through XWayland: the hover opens the
    // panel but XWayland does not see the pointer leave it for a native window, the hot key is a
    // GNOME shortcut Wendlark offers to add, and the tray is named only where one shows (stock
    // GNOME Shell has none).
    static QString gnomeNotice(unsigned portalVersion, bool trayHost);
    static QString gnomePanelNotice(unsigned portalVersion, bool trayHost);

    // The notice of a Wayland session run through XWayland with no portal: the parts that work,
    // the parts that do not see native Wayland windows, and the other ways to open the panel.
    static QString waylandNotice(bool trayHost) { return notice(Mode::xwayland, 0, trayHost); }
};

} // namespace wendlark
