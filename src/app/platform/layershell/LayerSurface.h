#pragma once

#include "qwayland-wlr-layer-shell-unstable-v1.h"

#include <QList>
#include <QRect>
#include <QtWaylandClient/private/qwaylandshellsurface_p.h>

#include <optional>
#include <vector>

struct wl_callback;
struct wl_output;
struct xdg_popup;

namespace wendlark {

class LayerShellIntegration;

// One window as a layer surface in the top layer, anchored to the output edges nearest to it so
// it stays on the docked edge, at the size and place the app gives it (the frame it tells the
// window, else the window's geometry), on the output of the window's screen. It takes the
// keyboard only while the app says so (the open panel); the compositor hands the keyboard back
// when it stops.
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
    // Where the app puts the window; `qtPosition` where it tells nothing.
    QPoint appPosition(const QPoint &qtPosition);
    // After a commit that carries the frame: the compositor tells pointer positions over the
    // surface from where it has it, so Qt maps them from there until a round trip shows that the
    // compositor has the new place (a drag that moves the surface under the pointer runs off
    // otherwise).
    void placeTold();
    // Places the surface at the frame the app gave the window, when it moved on from the last.
    void placeAtAppFrame();
    static void placeShown(void *data, wl_callback *sync, uint32_t);
    // Where pointer positions over the surface are told from: while a button is held, sway keeps
    // telling them from where the surface was at the press; elsewhere from where it is.
    QPoint pointerOrigin() const { return m_pressedAt.value_or(m_shownAt); }
    void mapPointer();
    void applyKeyboard();
    // Whether the window's screen is no longer this surface's output; the window's surface is
    // then made anew there, once.
    bool leavesOutput();

    QRect m_frame;
    ::wl_output *m_output = nullptr;
    bool m_leaving = false;
    // The sizes lately asked for, newest last: a configure that names one of them answers an ask
    // of ours, an older one perhaps, and never resizes the window.
    QList<QSize> m_askedSizes;
    QSize m_pendingSize;
    // Where the compositor has the surface, and the places told since, oldest first, each with the
    // round trip that ends once the compositor has it.
    QPoint m_shownAt;
    struct Told {
        wl_callback *sync;
        QPoint position;
    };
    std::vector<Told> m_told;
    std::optional<QPoint> m_pressedAt;
    uint32_t m_pendingSerial = 0;
    bool m_configured = false;
    // The keyboard reached the surface since the app last asked for it.
    bool m_keyboardArrived = false;
};

} // namespace wendlark
