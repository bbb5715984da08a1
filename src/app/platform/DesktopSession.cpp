#include "platform/DesktopSession.h"

namespace wendlark {

namespace {

using namespace Qt::StringLiterals;

// Qt tries the platforms of a list ("wayland;xcb") in turn, and a name may carry options
// ("xcb:option"): the first name is the one that runs when its display is there.
QString firstPlatformName(const QString &platform)
{
    return platform.section(u';', 0, 0).section(u':', 0, 0).trimmed();
}

} // namespace

DesktopSession::Environment DesktopSession::Environment::of(const QProcessEnvironment &environment,
                                                            const QString &platformArgument,
                                                            const QString &displayArgument)
{
    Environment result;
    result.waylandDisplay = environment.value(u"WAYLAND_DISPLAY"_s);
    result.display = displayArgument.isEmpty() ? environment.value(u"DISPLAY"_s) : displayArgument;
    result.platform = platformArgument.isEmpty() ? environment.value(u"QT_QPA_PLATFORM"_s)
                                                 : platformArgument;
    return result;
}

DesktopSession::Plan DesktopSession::plan(const Environment &environment)
{
    Plan plan;
    const bool wayland = !environment.waylandDisplay.trimmed().isEmpty();
    const QString named = firstPlatformName(environment.platform);
    // A platform the user named is theirs to run (offscreen for a test, wayland to try it).
    if (!named.isEmpty() && named != QLatin1String(x11Platform))
        return plan;
    plan.forceX11 = named.isEmpty();
    if (environment.display.trimmed().isEmpty()) {
        plan.forceX11 = false;
        plan.error = wayland
            ? u"this Wayland session has no XWayland (DISPLAY is not set), and Wendlark needs "
              u"X11"_s
            : u"no X display to show on (DISPLAY is not set)"_s;
        return plan;
    }
    if (wayland) {
        plan.notice = waylandNotice();
        plan.panelNotice = waylandPanelNotice();
    }
    return plan;
}

QString DesktopSession::waylandNotice()
{
    return u"In this Wayland session Wendlark runs through XWayland: the panel, the tray item and "
           u"typing work, but the hover at the screen edge, the global hot key and handing the "
           u"keyboard back to the window that had it do not see native Wayland windows. Open the "
           u"panel from the tray item, or bind a desktop shortcut to `wendlark --toggle`."_s;
}

QString DesktopSession::waylandPanelNotice()
{
    return u"Wayland session: the panel, the tray and typing work; the edge hover, the hot key and "
           u"handing the keyboard back miss Wayland windows. Open the panel from the tray or a "
           u"shortcut bound to wendlark --toggle."_s;
}

} // namespace wendlark
