#include "LayerShellIntegration.h"

#include "LayerSurface.h"
#include "platform/LayerShellWindow.h"

#include <QGuiApplication>
#include <QtWaylandClient/private/qwaylandshellintegrationfactory_p.h>
#include <QtWaylandClient/private/qwaylandwindow_p.h>

namespace wendlark {

namespace {

// The version whose on-demand keyboard and whose destructor we use.
constexpr int layerShellVersion = 4;
constexpr int destroyRequestSince = 3;

// A popup or tooltip over a layer surface must be one too: Qt's xdg popups need an xdg parent.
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
    qGuiApp->setProperty(LayerShellWindow::activeProperty, true);
    return true;
}

QtWaylandClient::QWaylandShellSurface *LayerShellIntegration::createShellSurface(
    QtWaylandClient::QWaylandWindow *window)
{
    if (isLayer(window->window()))
        return new LayerSurface(this, window);
    return m_xdg->createShellSurface(window);
}

} // namespace wendlark
