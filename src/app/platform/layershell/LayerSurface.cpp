#include "LayerSurface.h"

#include "platform/LayerShellWindow.h"

#include <QDynamicPropertyChangeEvent>
#include <QScreen>
#include <QWindow>
#include <QtWaylandClient/private/qwaylandinputdevice_p.h>
#include <QtWaylandClient/private/qwaylandscreen_p.h>
#include <QtWaylandClient/private/qwaylandwindow_p.h>

namespace wendlark {

namespace {

bool isKeyEvent(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod: return true;
    default: return false;
    }
}

wl_output *outputOf(QtWaylandClient::QWaylandWindow *window)
{
    QtWaylandClient::QWaylandScreen *screen = window->waylandScreen();
    return screen ? screen->output() : nullptr;
}

} // namespace

LayerSurface::LayerSurface(QtWayland::zwlr_layer_shell_v1 *shell,
                           QtWaylandClient::QWaylandWindow *window)
    : QWaylandShellSurface(window)
{
    init(shell->get_layer_surface(window->wlSurface(), outputOf(window),
                                  QtWayland::zwlr_layer_shell_v1::layer_top,
                                  QString::fromLatin1(LayerShellWindow::surfaceNamespace)));
    window->window()->installEventFilter(this);
    place(window->window()->geometry());
    applyKeyboard();
    // The compositor configures a layer surface once its first state is committed without a
    // buffer; Qt draws only after that.
    wl_surface_commit(window->wlSurface());
}

LayerSurface::~LayerSurface()
{
    destroy();
}

void LayerSurface::place(const QRect &frame)
{
    m_frame = frame;
    const QScreen *screen = window()->window()->screen();
    const QRect area = screen ? screen->geometry() : frame;
    // The nearer edge on each axis: a panel docked on the right keeps to the right edge when the
    // compositor's idea of the output's width differs from ours.
    const bool left = frame.center().x() - area.left() <= area.right() - frame.center().x();
    const bool top = frame.center().y() - area.top() <= area.bottom() - frame.center().y();
    uint32_t anchors = (left ? anchor_left : anchor_right) | (top ? anchor_top : anchor_bottom);
    set_anchor(anchors);
    const int horizontal = left ? frame.left() - area.left() : area.right() - frame.right();
    const int vertical = top ? frame.top() - area.top() : area.bottom() - frame.bottom();
    set_margin(top ? vertical : 0, left ? 0 : horizontal, top ? 0 : vertical, left ? horizontal : 0);
    set_size(uint32_t(qMax(1, frame.width())), uint32_t(qMax(1, frame.height())));
    // Other layer surfaces and windows keep their places: the panel floats over them.
    set_exclusive_zone(-1);
}

void LayerSurface::applyKeyboard()
{
    const bool takes = window()->window()->property(LayerShellWindow::keyboardProperty).toBool();
    if (!takes) {
        // The compositor gives the keyboard back to the window that had it.
        m_keyboardArrived = false;
        setReturning(false);
        set_keyboard_interactivity(keyboard_interactivity_none);
        return;
    }
    // Exclusive only until the keyboard arrives: on demand alone waits for a click, and the panel
    // opened by the hot key or the pointer takes the keys at once. From then on on demand, so a
    // click in another window takes the keyboard from an open panel, as anywhere else.
    set_keyboard_interactivity(m_keyboardArrived ? keyboard_interactivity_on_demand
                                                 : keyboard_interactivity_exclusive);
}

void LayerSurface::zwlr_layer_surface_v1_configure(uint32_t serial, uint32_t width, uint32_t height)
{
    m_pendingSerial = serial;
    m_pendingSize = QSize(int(width), int(height));
    if (!m_configured) {
        // The first configure: draw at once so the surface maps.
        applyConfigure();
        window()->handleExpose(QRect(QPoint(), window()->windowContentGeometry().size()));
        return;
    }
    applyConfigureWhenPossible();
}

void LayerSurface::applyConfigure()
{
    if (!m_pendingSize.isEmpty() && m_pendingSize != m_frame.size())
        resizeFromApplyConfigure(m_pendingSize);
    if (m_pendingSerial != 0)
        ack_configure(std::exchange(m_pendingSerial, 0));
    m_configured = true;
}

void LayerSurface::zwlr_layer_surface_v1_closed()
{
    // The compositor took the output away: Qt makes the surface anew when the window is shown.
    window()->window()->close();
}

void LayerSurface::setWindowGeometry(const QRect &rect)
{
    place(QRect(window()->window()->position(), rect.size()));
}

void LayerSurface::setWindowPosition(const QPoint &position)
{
    place(QRect(position, m_frame.size()));
    window()->commit();
}

bool LayerSurface::requestActivate()
{
    // Only the constants are shared with the app: the plugin links none of its code.
    if (window()->window()->property(LayerShellWindow::keyboardProperty).toBool())
        takeKeyboardBack();
    else
        window()->window()->setProperty(LayerShellWindow::keyboardProperty, true);
    return true;
}

void LayerSurface::takeKeyboardBack()
{
    if (!window()->window()->property(LayerShellWindow::keyboardProperty).toBool())
        return;
    // Exclusive again until the keyboard is back: a compositor that left it with no surface
    // (KWin after a popup closes) would otherwise hand it over only on the next key, or never.
    m_keyboardArrived = false;
    setReturning(true);
    applyKeyboard();
    window()->commit();
}

void LayerSurface::setReturning(bool returning)
{
    QWindow *qwindow = window()->window();
    if (qwindow->property(LayerShellWindow::keyboardReturningProperty).toBool() != returning)
        qwindow->setProperty(LayerShellWindow::keyboardReturningProperty, returning);
}

bool LayerSurface::hasCompositorKeyboard()
{
    QtWaylandClient::QWaylandInputDevice *seat = window()->display()->defaultInputDevice();
    return seat && seat->keyboardFocus() == window();
}

void LayerSurface::adoptPopup(::xdg_popup *popup)
{
    // The protocol file names the argument a wl_surface so it needs no xdg-shell code of its
    // own; only the object's id travels.
    get_popup(reinterpret_cast<::wl_surface *>(popup));
}

bool LayerSurface::eventFilter(QObject *watched, QEvent *event)
{
    // A surface that no longer asks for the keyboard may still be sent keys: KWin 5.27 leaves
    // it the active window (and the keyboard's) until the user clicks elsewhere. Those keys were
    // meant for another window and never reach the closed panel's terminal.
    if (isKeyEvent(event) && !window()->window()->property(LayerShellWindow::keyboardProperty).toBool())
        return true;
    // Arrived once the compositor's keyboard is on this surface: Qt also gives the window its
    // focus back by itself when a popup of ours closes, while the compositor may have left the
    // keyboard with no surface (KWin 5.27); on demand then, it would never come back.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress) && !m_keyboardArrived
        && window()->window()->property(LayerShellWindow::keyboardProperty).toBool()
        && hasCompositorKeyboard()) {
        m_keyboardArrived = true;
        setReturning(false);
        applyKeyboard();
        window()->commit();
    }
    if (event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName()
               == LayerShellWindow::keyboardProperty) {
        applyKeyboard();
        window()->commit();
    }
    return QWaylandShellSurface::eventFilter(watched, event);
}

} // namespace wendlark
