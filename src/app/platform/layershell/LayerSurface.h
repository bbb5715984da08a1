#pragma once

#include "qwayland-wlr-layer-shell-unstable-v1.h"

#include <QRect>
#include <QtWaylandClient/private/qwaylandshellsurface_p.h>

struct xdg_popup;

namespace wendlark {

class LayerShellIntegration;

// One window as a layer surface in the top layer, anchored to the output edges nearest to it so
// it stays on the docked edge, at the size and place the app gives it. It takes the keyboard only
// while the app says so (the open panel); the compositor hands the keyboard back when it stops.
class LayerSurface : public QtWaylandClient::QWaylandShellSurface,
                     public QtWayland::zwlr_layer_surface_v1 {
    Q_OBJECT

public:
    LayerSurface(QtWayland::zwlr_layer_shell_v1 *shell, QtWaylandClient::QWaylandWindow *window);
    ~LayerSurface() override;

    bool isExposed() const override { return m_configured || m_pendingSerial != 0; }
    void applyConfigure() override;
    void setWindowGeometry(const QRect &rect) override;
    void setWindowPosition(const QPoint &position) override;
    bool requestActivate() override;

    // While the app wants the keyboard here, asks for it again: a popup of ours took it and
    // closed.
    void takeKeyboardBack();
    // Makes `popup`, an xdg popup made without a parent, one of this surface.
    void adoptPopup(::xdg_popup *popup);

protected:
    void zwlr_layer_surface_v1_configure(uint32_t serial, uint32_t width, uint32_t height) override;
    void zwlr_layer_surface_v1_closed() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Tells the app whether the keyboard is asked back and not here yet.
    void setReturning(bool returning);
    // Whether the compositor's keyboard is on this surface now (not Qt's idea of the focus).
    bool hasCompositorKeyboard();
    // Anchors and margins that put the window at `frame` (in the compositor's space) on its
    // screen; the commit that follows applies them.
    void place(const QRect &frame);
    void applyKeyboard();

    QRect m_frame;
    QSize m_pendingSize;
    uint32_t m_pendingSerial = 0;
    bool m_configured = false;
    // The keyboard reached the surface since the app last asked for it.
    bool m_keyboardArrived = false;
};

} // namespace wendlark
