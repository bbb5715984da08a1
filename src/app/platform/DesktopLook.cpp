#include "platform/DesktopLook.h"

#include <QByteArray>

#include "platform/X11Support.h"

#include <X11/Xatom.h>

namespace wendlark::DesktopLook {

namespace {

// The owner of a selection named after the default screen, as the manager selections are.
Window screenSelectionOwner(Display *display, const char *prefix)
{
    const QByteArray name = QByteArray(prefix) + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, X11Support::atom(display, name.constData()));
}

} // namespace

bool compositorRunning()
{
    Display *display = X11Support::qtDisplay();
    if (!display)
        return true;
    return screenSelectionOwner(display, "_NET_WM_CM_S") != X11Support::noWindow;
}

quint64 systemTray()
{
    Display *display = X11Support::qtDisplay();
    return display ? screenSelectionOwner(display, "_NET_SYSTEM_TRAY_S") : X11Support::noWindow;
}

std::optional<QColor> trayForeground()
{
    Display *display = X11Support::qtDisplay();
    const Window tray = display ? Window(systemTray()) : X11Support::noWindow;
    if (tray == X11Support::noWindow)
        return std::nullopt;
    // Foreground, error, warning and success, each as red, green and blue of 16 bits.
    const QList<unsigned long> colors = X11Support::property32(
        display, tray, X11Support::atom(display, "_NET_SYSTEM_TRAY_COLORS"), XA_CARDINAL);
    if (colors.size() < 3)
        return std::nullopt;
    return QColor::fromRgba64(quint16(colors[0]), quint16(colors[1]), quint16(colors[2]));
}

} // namespace wendlark::DesktopLook
