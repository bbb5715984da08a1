#pragma once

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QtWaylandClient/private/qwaylandshellsurface_p.h>

struct xdg_wm_base;
struct xdg_surface;
struct xdg_popup;

namespace QtWaylandClient {
class QWaylandDisplay;
}

namespace wendlark {

class LayerSurface;

// A popup or tooltip over the pill or the panel (a popover, a menu) as an xdg popup of their
// layer surface: the compositor places it against its parent, stacks it above the panel and,
// for a popup that grabs, gives it the keyboard and closes it on a click elsewhere. Qt's own
// xdg-shell makes popups only of its own toplevels, so a layer surface's popups are made here,
// on a binding of xdg_wm_base of our own.
class LayerPopup : public QtWaylandClient::QWaylandShellSurface {
    Q_OBJECT

public:
    // Binds xdg_wm_base on `display` for the popups; null when the compositor has none.
    static xdg_wm_base *bindShell(QtWaylandClient::QWaylandDisplay *display);
    // Whether `parent` is a surface of ours that popups can hang from.
    static bool canParent(QtWaylandClient::QWaylandWindow *parent);

    LayerPopup(xdg_wm_base *shell, QtWaylandClient::QWaylandWindow *window,
               QtWaylandClient::QWaylandWindow *parent);
    ~LayerPopup() override;

    bool isExposed() const override { return m_configured || m_pendingSerial != 0; }
    void applyConfigure() override;

    ::xdg_surface *xdgSurface() const { return m_surface; }

private:
    static void handleSurfaceConfigure(void *data, ::xdg_surface *surface, uint32_t serial);
    static void handlePopupConfigure(void *data, ::xdg_popup *popup, int32_t x, int32_t y, int32_t width,
                                     int32_t height);
    static void handlePopupDone(void *data, ::xdg_popup *popup);
    // The layer surface this popup hangs from, through any popups between.
    LayerSurface *rootLayer() const;

    QPointer<QtWaylandClient::QWaylandWindow> m_parent;
    ::xdg_surface *m_surface = nullptr;
    ::xdg_popup *m_popup = nullptr;
    QPoint m_pendingPosition;
    QSize m_pendingSize;
    uint32_t m_pendingSerial = 0;
    bool m_configured = false;
    // Took the keyboard when it opened.
    bool m_grabs = false;
};

} // namespace wendlark
