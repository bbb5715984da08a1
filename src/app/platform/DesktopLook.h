#pragma once

#include <QColor>
#include <QtGlobal>

#include <optional>

// What the desktop tells about how our windows will look: whether translucent pixels show what
// lies beneath, and the colour the system tray asks its icons to be drawn in. Asked of the X
// server each time (both can change while the application runs); without an X11 display the
// answers are those of a desktop that composites and announces nothing.
namespace wendlark::DesktopLook {

// Whether a compositing manager blends translucent windows with what lies beneath: on X11, whether
// the _NET_WM_CM_S<screen> selection has an owner. Without one, the X server shows a translucent
// pixel as its colour on black. Elsewhere (Wayland, offscreen) always true.
bool compositorRunning();

// The window of the system tray on X11 (the owner of _NET_SYSTEM_TRAY_S<screen>); 0 when no tray
// runs or there is no X11 display.
quint64 systemTray();

// The foreground colour that the system tray announces for symbolic icons (the first of the
// four colours in its _NET_SYSTEM_TRAY_COLORS); nothing when no tray runs or it announces none.
std::optional<QColor> trayForeground();

} // namespace wendlark::DesktopLook
