#pragma once

#include "qwayland-wlr-layer-shell-unstable-v1.h"

#include <QtWaylandClient/private/qwaylandshellintegration_p.h>

#include <memory>

struct xdg_wm_base;

namespace wendlark {

// The shell of every window of the process: Qt applies one shell integration to all of them, so
// the windows the app marks as layer surfaces (the pill and the panel) get one of ours, the popups
// and tooltips over them xdg popups of ours, and every other window is handed to Qt's own
// xdg-shell integration.
class LayerShellIntegration
    : public QtWaylandClient::QWaylandShellIntegrationTemplate<LayerShellIntegration>,
      public QtWayland::zwlr_layer_shell_v1 {
public:
    LayerShellIntegration();
    ~LayerShellIntegration() override;

    bool initialize(QtWaylandClient::QWaylandDisplay *display) override;
    QtWaylandClient::QWaylandShellSurface *createShellSurface(
        QtWaylandClient::QWaylandWindow *window) override;

private:
    std::unique_ptr<QtWaylandClient::QWaylandShellIntegration> m_xdg;
    xdg_wm_base *m_popupShell = nullptr;
};

} // namespace wendlark
