/*
 * Decides how the application shows itself in the desktop session, and writes what it tells the
 * user about that. Environment::of gathers the Wayland display, the X display and the Qt platform.
 * probe then asks the compositor for its globals, looks for the layer-shell plugin and tries the X
 * display. plan turns the result into a mode, a platform to force and a shell integration, or into
 * an error with an exit status. The notice functions give a long and a short text for each mode,
 * and GNOME has its own pair.
 */
#include "platform/DesktopSession.h"

#include "platform/WaylandRegistry.h"

#include <QDir>
#include <QLibraryInfo>

#include "platform/X11Support.h"

namespace wendlark {

namespace {

using namespace Qt::StringLiterals;

// Qt tries the platforms of a list ("wayland;xcb") in turn, and a name may carry options
// ("xcb:option"): the first name is the one that runs when its display is there.
QString firstPlatformName(const QString &platform)
{
    // "wayland;xcb" gives "wayland", " xcb:opt" gives "xcb", and an empty platform gives an empty
    // name.
    return platform.section(u';', 0, 0).section(u':', 0, 0).trimmed();
}

// Where Qt looks for shell integrations: $QT_PLUGIN_PATH's folders, then its own.
bool layerShellPluginInstalled()
{
    // The environment's folders are searched first and Qt's own plugin path last; a file found in
    // any of them counts.
    QStringList roots = qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts);
    roots.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    const QString file = u"wayland-shell-integration/lib"_s
                       + QLatin1String(DesktopSession::layerShellIntegration) + u".so"_s;
    for (const QString &root : std::as_const(roots)) {
        if (QFile::exists(QDir(root).filePath(file)))
            return true;
    }
    return false;
}

QString portalLine(unsigned portalVersion)
{
    // Zero means no portal: the line is empty, so every notice built with it ends without it.
    if (portalVersion == 0)
        return QString();
    return u" This desktop offers global shortcuts through its portal (version %1): Wendlark binds "
           u"the hot key there, the desktop may ask you to confirm it, and its shortcut settings "
           u"change it."_s.arg(portalVersion);
}

// Through XWayland under a window manager that ignores our asks for the keyboard (weston's): what
// still works, what does not, and the ways to open the panel that are left.
QString keyboardlessNotice(unsigned portalVersion, bool trayHost)
{
    // With a portal only the edge hover is named as not working; without one the global hot key is
    // named too. The tray sentence depends on trayHost, and the portal line, if any, closes the
    // text.
    return u"In this Wayland session Wendlark runs through XWayland, and the compositor's X window "
           u"manager does not give the panel the keyboard: the panel opens with `wendlark "
           u"--toggle` and shows its terminal, but what you type goes to the window that has the "
           u"keyboard, not to the panel, even after a click into it. The window manager also "
           u"places the panel itself, away from the screen edge, and the hover at the edge "_s
         + (portalVersion > 0 ? u"does"_s : u"and a global hot key do"_s) + u" not work. "_s
         + (trayHost ? u"The tray item opens the panel too. "_s : u"This desktop shows no tray. "_s)
         + u"Where the desktop can bind a key to a command, bind it to `wendlark --toggle`; to type "
           u"into the panel, use sway, KDE Plasma or GNOME."_s
         + portalLine(portalVersion);
}

} // namespace

DesktopSession::Environment DesktopSession::Environment::of(const QProcessEnvironment &environment,
                                                            const QString &platformArgument,
                                                            const QString &displayArgument)
{
    Environment result;
    result.waylandDisplay = environment.value(u"WAYLAND_DISPLAY"_s);
    // A non-empty argument from the command line wins over the environment variable; an empty one
    // falls back to it.
    result.display = displayArgument.isEmpty() ? environment.value(u"DISPLAY"_s) : displayArgument;
    result.platform = platformArgument.isEmpty() ? environment.value(u"QT_QPA_PLATFORM"_s)
                                                 : platformArgument;
    return result;
}

void DesktopSession::Environment::probe()
{
    // Each probe runs only for a display that is named, so a blank one leaves its fields as they
    // were.
    if (!waylandDisplay.trimmed().isEmpty()) {
        layerShell =
            WaylandRegistry::globalsOf(waylandDisplay).contains(QLatin1String(layerShellGlobal));
        layerShellPlugin = layerShellPluginInstalled();
    }
    if (!display.trimmed().isEmpty())
        displayRefused = !X11Support::displayAccepts(display.toLocal8Bit());
}

DesktopSession::Plan DesktopSession::plan(const Environment &environment)
{
    Plan plan;
    // A WAYLAND_DISPLAY made only of spaces counts as no Wayland session.
    const bool wayland = !environment.waylandDisplay.trimmed().isEmpty();
    const QString named = firstPlatformName(environment.platform);
    const bool native = wayland && environment.layerShell && environment.layerShellPlugin;
    // Layer-shell needs the Wayland display, the compositor's layer-shell global and the installed
    // plugin, and the user must name no platform or the Wayland one. Without any of these, the
    // plan falls through to the X11 checks.
    if (native && (named.isEmpty() || named == QLatin1String(waylandPlatform))) {
        plan.mode = Mode::layerShell;
        // The Wayland platform is forced only when none was named; a named one already runs.
        plan.forcePlatform = named.isEmpty() ? QByteArray(waylandPlatform) : QByteArray();
        // Qt's own xdg-shell after it, should the plugin not start after all.
        plan.shellIntegration = QByteArray(layerShellIntegration) + ";xdg-shell";
        return plan;
    }
    // A platform the user named is theirs to run (offscreen for a test, wayland to try it).
    if (!named.isEmpty() && named != QLatin1String(x11Platform))
        return plan;
    // An unset DISPLAY is checked before a refused one, so it reports noDisplayStatus and never
    // displayRefusedStatus; the wording depends on whether Wayland runs.
    if (environment.display.trimmed().isEmpty()) {
        plan.error =
            wayland ? u"this Wayland session has no XWayland (DISPLAY is not set), and Wendlark needs "
                      u"X11 where the compositor offers no layer-shell"_s
                    : u"no X display to show on (DISPLAY is not set)"_s;
        plan.errorStatus = noDisplayStatus;
        return plan;
    }
    if (environment.displayRefused) {
        plan.error = u"the X server at DISPLAY %1 refused the connection or is not running"_s.arg(
            environment.display.trimmed());
        plan.errorStatus = displayRefusedStatus;
        return plan;
    }
    // A reachable X display means XWayland inside a Wayland session and plain X11 elsewhere; the
    // X11 platform is forced only when the user named none.
    plan.mode = wayland ? Mode::xwayland : Mode::x11;
    if (named.isEmpty())
        plan.forcePlatform = x11Platform;
    return plan;
}

QString DesktopSession::notice(Mode mode, unsigned portalVersion, bool trayHost, bool panelTakesKeyboard)
{
    switch (mode) {
    case Mode::asNamed:
    // Plain X11 and a platform the user named need no notice.
    case Mode::x11: return QString();
    case Mode::xwayland:
        // Without the keyboard, the whole text becomes the keyboardless one; with it, trayHost
        // decides how the panel is said to open.
        if (!panelTakesKeyboard)
            return keyboardlessNotice(portalVersion, trayHost);
        return u"In this Wayland session Wendlark runs through XWayland: "_s
             + (trayHost ? u"the panel, the tray item and typing work"_s
                         : u"the panel and typing work (this desktop shows no tray)"_s)
             + u", but the hover at the screen edge, the global hot key and handing the keyboard "
               u"back to the window that had it do not see native Wayland windows. Open the panel "_s
             + (trayHost ? u"from the tray item, or bind"_s : u"with `wendlark --toggle`: bind"_s)
             + u" a desktop shortcut to `wendlark --toggle` (on GNOME Wendlark offers to add one, "
               u"and the hot-key settings add or remove it)."_s
             + portalLine(portalVersion);
    case Mode::layerShell:
        // With a portal the last sentence is the portal line; without one the user is told to bind
        // the command in the compositor.
        return u"In this Wayland session the panel is native (layer-shell): the pill stays at the "
               u"screen edge above other windows, hovering it opens the panel, and the open panel "
               u"takes the keyboard. Closing it gives the keyboard back where the compositor does "
               u"so (sway does; KDE Plasma 5.27 leaves it to a click in the window you want)."_s
             + (portalVersion > 0
                    ? portalLine(portalVersion)
                    : u" The global hot key is the compositor's here: bind `wendlark --toggle` to "
                      u"a key in it (the hot-key settings show the line for sway)."_s);
    }
    // Reached only for a Mode value outside the listed ones.
    return QString();
}

QString DesktopSession::panelNotice(Mode mode, unsigned portalVersion, bool trayHost,
                                    bool panelTakesKeyboard)
{
    // Checked before the switch, so the layerShell case below only ever speaks of a desktop
    // without a portal.
    if (mode == Mode::layerShell && portalVersion > 0)
        return u"Native Wayland panel: the hot key is bound through the desktop's shortcuts "
               u"portal; confirm it if the desktop asks."_s;
    switch (mode) {
    case Mode::asNamed:
    case Mode::x11: return QString();
    case Mode::xwayland:
        // Mirrors notice's keyboardless text in short: with a portal only the edge hover is named
        // as missing, without one the hot key is named as well.
        if (!panelTakesKeyboard) {
            return u"This desktop's window manager does not give the panel the keyboard: typing "
                   u"goes to the window that has it. "_s
                 + (portalVersion > 0 ? u"No edge hover; "_s : u"No hot key or edge hover; "_s)
                 + (trayHost ? u"open the panel from the tray or with wendlark --toggle."_s
                             : u"no tray; open the panel with wendlark --toggle."_s);
        }
        // With the keyboard but no tray, a shortcut bound to the command is the only way named.
        if (!trayHost)
            return u"Wayland session: the panel and typing work; the edge hover, the hot key and "
                   u"handing the keyboard back miss Wayland windows, and there is no tray. Open "
                   u"the panel with a shortcut bound to wendlark --toggle."_s;
        return u"Wayland session: the panel, the tray and typing work; the edge hover, the hot key "
               u"and handing the keyboard back miss Wayland windows. Open the panel from the tray "
               u"or a shortcut bound to wendlark --toggle."_s;
    case Mode::layerShell:
        return u"Native Wayland panel: the hot key is the compositor's. Bind a key to "
               u"wendlark --toggle there (the hot-key settings show the line)."_s;
    }
    return QString();
}

QString DesktopSession::gnomeNotice(unsigned portalVersion, bool trayHost)
{
    // GNOME's long text takes no mode and no keyboard flag; the tray sentence and the portal line
    // are added only when they apply.
    return u"In this GNOME Wayland session Wendlark runs through XWayland: the panel and typing "
           u"work, and hovering the pill at the screen edge opens the panel. XWayland does not see "
           u"the pointer leave the panel for a native Wayland window: a click in another window or "
           u"the shortcut closes it, and closing it does not give the keyboard back to a native "
           u"Wayland window. GNOME lets no application take a hot key: Wendlark offers to add a "
           u"GNOME keyboard shortcut that runs `wendlark --toggle` (the hot-key settings add or "
           u"remove it)."_s
         + (trayHost ? u" The tray item opens the panel too."_s : QString()) + portalLine(portalVersion);
}

QString DesktopSession::gnomePanelNotice(unsigned portalVersion, bool trayHost)
{
    QString said = u"GNOME session: hovering the pill opens the panel; a click elsewhere or the "
                   u"shortcut closes it. The hot key is a GNOME shortcut running wendlark --toggle, "
                   u"which Wendlark offers to add"_s;
    // With a portal and a tray the text ends "...offers to add, or the one bound through the
    // desktop's shortcuts portal; the tray item opens it too."; with neither it ends "offers to
    // add."
    if (portalVersion > 0)
        said += u", or the one bound through the desktop's shortcuts portal"_s;
    return said + (trayHost ? u"; the tray item opens it too."_s : u"."_s);
}

} // namespace wendlark
