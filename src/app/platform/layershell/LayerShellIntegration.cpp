#include "LayerShellIntegration.h"

#include "LayerPopup.h"
#include "LayerSurface.h"
#include "platform/LayerShellWindow.h"
#include "xdg-shell-popup-client-protocol.h"

#include <QGuiApplication>
#include <QtWaylandClient/private/qwaylandshellintegrationfactory_p.h>
#include <QtWaylandClient/private/qwaylandwindow_p.h>

namespace wendlark {

namespace {

// The version whose on-demand keyboard and whose destructor we use.
constexpr int layerShellVersion = 4;
constexpr int destroyRequestSince = 3;

// A window made to stand over a layer surface (a dialog of the panel) stays above it as one too.
bool isLayer(QWindow *window)
{
    for (QWindow *w = window; w; w = w->transientParent()) {
        if (w->property(LayerShellWindow::layerProperty).toBool())
            return true;
    }
    return false;
}

} // namespace

LayerShellIntegration::LayerShellIntegration()
    : QWaylandShellIntegrationTemplate<LayerShellIntegration>(layerShellVersion)
{
}

LayerShellIntegration::~LayerShellIntegration()
{
    if (m_popupShell)
        xdg_wm_base_destroy(m_popupShell);
    if (isInitialized() && QtWayland::zwlr_layer_shell_v1::version() >= destroyRequestSince)
        destroy();
}

bool LayerShellIntegration::initialize(QtWaylandClient::QWaylandDisplay *display)
{
    if (!QWaylandShellIntegrationTemplate<LayerShellIntegration>::initialize(display))
        return false;
    m_xdg.reset(
        QtWaylandClient::QWaylandShellIntegrationFactory::create(QStringLiteral("xdg-shell"), display));
    if (!m_xdg)
        return false;
    // Read once by Qt, here: programs started from the panel's terminals choose their own shell.
    qunsetenv("QT_WAYLAND_SHELL_INTEGRATION");
    m_popupShell = LayerPopup::bindShell(display);
    qGuiApp->setProperty(LayerShellWindow::activeProperty, true);
    return true;
}

QtWaylandClient::QWaylandShellSurface *LayerShellIntegration::createShellSurface(
    QtWaylandClient::QWaylandWindow *window)
{
    // Qt's xdg popups need a parent of Qt's own xdg-shell: the popups over our surfaces are ours.
    const Qt::WindowType type = window->window()->type();
    QtWaylandClient::QWaylandWindow *parent = window->transientParent();
    if ((type == Qt::Popup || type == Qt::ToolTip) && m_popupShell && LayerPopup::canParent(parent))
        return new LayerPopup(m_popupShell, window, parent);
    if (isLayer(window->window()))
        return new LayerSurface(this, window);
    return m_xdg->createShellSurface(window);
}

} // namespace wendlark
