#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace wendlark {

// How the application meets the desktop session it starts in. It needs X11 (the hover, the hot
// key, the panel's window states and handing the keyboard back are X11's), so in a Wayland
// session it runs through XWayland and tells the user what that cannot see. Worked out from the
// environment alone, before the application object exists, so a table can test it.
struct DesktopSession {
    // The Qt platform the application asks for when the user named none.
    static constexpr char x11Platform[] = "xcb";

    struct Environment {
        // $WAYLAND_DISPLAY and $DISPLAY, or Qt's -display option for the latter.
        QString waylandDisplay;
        QString display;
        // The Qt platform the user named: Qt's -platform option, else $QT_QPA_PLATFORM. Empty
        // when the user named none.
        QString platform;

        // `platformArgument` and `displayArgument` are Qt's options from the command line
        // (empty when not given); they win over the environment, as they do in Qt.
        static Environment of(const QProcessEnvironment &environment,
                              const QString &platformArgument, const QString &displayArgument);
    };

    struct Plan {
        // Set QT_QPA_PLATFORM to x11Platform before the application object exists.
        bool forceX11 = false;
        // Why the application cannot start, one line without the program's name; empty when it
        // can.
        QString error;
        // What the user is told once, in the log; empty for nothing to say.
        QString notice;
        // The same, short enough for a line in the panel the first time it opens.
        QString panelNotice;
    };

    static Plan plan(const Environment &environment);

    // The notice of a Wayland session, with the parts that work, the parts that do not see native
    // Wayland windows, and the other ways to open the panel.
    static QString waylandNotice();
    static QString waylandPanelNotice();
};

} // namespace wendlark
