#include "LayerPopup.h"

#include "LayerSurface.h"
#include "xdg-shell-popup-client-protocol.h"

#include <QWindow>

#include <utility>
#include <QtWaylandClient/private/qwaylanddisplay_p.h>
#include <QtWaylandClient/private/qwaylandinputdevice_p.h>
#include <QtWaylandClient/private/qwaylandwindow_p.h>

namespace wendlark {

namespace {

void answerPing(void *, xdg_wm_base *shell, uint32_t serial)
{
    xdg_wm_base_pong(shell, serial);
}

const xdg_wm_base_listener shellListener = {answerPing};

} // namespace

xdg_wm_base *LayerPopup::bindShell(QtWaylandClient::QWaylandDisplay *display)
{
    for (const auto &global : display->globals()) {
        if (global.interface == QLatin1String(xdg_wm_base_interface.name)) {
            auto *shell = static_cast<xdg_wm_base *>(
                wl_registry_bind(display->wl_registry(), global.id, &xdg_wm_base_interface, 1));
            // A compositor ends a client that leaves its pings unanswered.
            xdg_wm_base_add_listener(shell, &shellListener, nullptr);
            return shell;
        }
    }
    return nullptr;
}

bool LayerPopup::canParent(QtWaylandClient::QWaylandWindow *parent)
{
    return parent
        && (qobject_cast<LayerSurface *>(parent->shellSurface())
            || qobject_cast<LayerPopup *>(parent->shellSurface()));
}

LayerPopup::LayerPopup(xdg_wm_base *shell, QtWaylandClient::QWaylandWindow *window,
                       QtWaylandClient::QWaylandWindow *parent)
    : QWaylandShellSurface(window)
    , m_parent(parent)
{
    static const xdg_surface_listener surfaceListener = {handleSurfaceConfigure};
    static const xdg_popup_listener popupListener = {handlePopupConfigure, handlePopupDone};

    m_surface = xdg_wm_base_get_xdg_surface(shell, window->wlSurface());
    xdg_surface_add_listener(m_surface, &surfaceListener, this);

    // Where the app put the popup, against its parent: the compositor only moves it to keep it
    // on the output.
    const QRect frame = window->window()->geometry();
    const QPoint at = frame.topLeft() - parent->window()->geometry().topLeft();
    xdg_positioner *positioner = xdg_wm_base_create_positioner(shell);
    xdg_positioner_set_size(positioner, qMax(1, frame.width()), qMax(1, frame.height()));
    xdg_positioner_set_anchor_rect(positioner, at.x(), at.y(), 1, 1);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(positioner,
                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X
                                                 | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
    auto *parentPopup = qobject_cast<LayerPopup *>(parent->shellSurface());
    m_popup = xdg_surface_get_popup(m_surface, parentPopup ? parentPopup->xdgSurface() : nullptr,
                                    positioner);
    xdg_positioner_destroy(positioner);
    xdg_popup_add_listener(m_popup, &popupListener, this);
    // A popup of the layer surface itself gets its parent from the layer surface, before the
    // first commit.
    if (auto *layer = qobject_cast<LayerSurface *>(parent->shellSurface()))
        layer->adoptPopup(m_popup);

    // A popup (a popover, a menu) takes the keyboard and closes on a click elsewhere; a tooltip
    // takes nothing.
    QtWaylandClient::QWaylandDisplay *display = window->display();
    m_grabs = window->window()->type() == Qt::Popup && display->lastInputDevice();
    if (m_grabs)
        xdg_popup_grab(m_popup, display->lastInputDevice()->wl_seat(), display->lastInputSerial());
    wl_surface_commit(window->wlSurface());
}

LayerPopup::~LayerPopup()
{
    xdg_popup_destroy(m_popup);
    xdg_surface_destroy(m_surface);
    // The keyboard the popup held goes back to the layer surface under it, before any key typed
    // after the popup closed. A tooltip never held it.
    if (LayerSurface *layer = m_grabs ? rootLayer() : nullptr)
        layer->takeKeyboardBack();
}

LayerSurface *LayerPopup::rootLayer() const
{
    QtWaylandClient::QWaylandWindow *parent = m_parent;
    while (parent) {
        if (auto *layer = qobject_cast<LayerSurface *>(parent->shellSurface()))
            return layer;
        auto *popup = qobject_cast<LayerPopup *>(parent->shellSurface());
        parent = popup ? popup->m_parent.data() : nullptr;
    }
    return nullptr;
}

void LayerPopup::handlePopupConfigure(void *data, xdg_popup *, int32_t x, int32_t y, int32_t width,
                                      int32_t height)
{
    auto *self = static_cast<LayerPopup *>(data);
    self->m_pendingPosition = QPoint(x, y);
    self->m_pendingSize = QSize(width, height);
}

void LayerPopup::handleSurfaceConfigure(void *data, xdg_surface *, uint32_t serial)
{
    auto *self = static_cast<LayerPopup *>(data);
    self->m_pendingSerial = serial;
    if (!self->m_configured) {
        // The first configure: draw at once so the popup maps.
        self->applyConfigure();
        self->window()->handleExpose(QRect(QPoint(), self->window()->windowContentGeometry().size()));
        return;
    }
    self->applyConfigureWhenPossible();
}

void LayerPopup::handlePopupDone(void *data, xdg_popup *)
{
    // Dismissed by the compositor (a click outside): closed as a click outside closes it on X11.
    static_cast<LayerPopup *>(data)->window()->window()->close();
}

void LayerPopup::applyConfigure()
{
    const QRect frame = window()->window()->geometry();
    if (!m_pendingSize.isEmpty() && m_pendingSize != frame.size())
        resizeFromApplyConfigure(m_pendingSize);
    const QPoint position = m_parent ? m_parent->window()->geometry().topLeft() + m_pendingPosition
                                     : frame.topLeft();
    if (!m_pendingSize.isEmpty() && position != frame.topLeft())
        repositionFromApplyConfigure(position);
    if (m_pendingSerial != 0)
        xdg_surface_ack_configure(m_surface, std::exchange(m_pendingSerial, 0));
    m_configured = true;
}

} // namespace wendlark
