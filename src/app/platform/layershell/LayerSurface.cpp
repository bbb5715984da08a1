#include "LayerSurface.h"

#include "platform/LayerShellWindow.h"

#include <QDynamicPropertyChangeEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QtWaylandClient/private/qwaylanddisplay_p.h>
#include <QtWaylandClient/private/qwaylandinputdevice_p.h>
#include <QtWaylandClient/private/qwaylandscreen_p.h>
#include <QtWaylandClient/private/qwaylandwindow_p.h>

namespace wendlark {

namespace {

using LayerShellWindow::isKeyEvent;

wl_output *outputOf(QtWaylandClient::QWaylandWindow *window)
{
    QtWaylandClient::QWaylandScreen *screen = window->waylandScreen();
    return screen ? screen->output() : nullptr;
}

// While a button is held, sway tells pointer positions over the surface from where the surface
// was at the press, however it moved since; KWin tells them from where it is now.
bool keepsPressReference()
{
    static const bool sway = qEnvironmentVariableIsSet("SWAYSOCK");
    return sway;
}

// Enough for the sizes of one drag on a resize handle that the compositor has not answered yet.
constexpr qsizetype askedSizesKept = 16;

} // namespace

LayerSurface::LayerSurface(QtWayland::zwlr_layer_shell_v1 *shell,
                           QtWaylandClient::QWaylandWindow *window)
    : QWaylandShellSurface(window)
    , m_output(outputOf(window))
{
    init(shell->get_layer_surface(window->wlSurface(), m_output,
                                  QtWayland::zwlr_layer_shell_v1::layer_top,
                                  QString::fromLatin1(LayerShellWindow::surfaceNamespace)));
    window->window()->installEventFilter(this);
    connect(window->window(), &QWindow::screenChanged, this, &LayerSurface::leavesOutput);
    place(QRect(appPosition(window->window()->position()), window->window()->size()));
    m_shownAt = m_frame.topLeft();
    applyKeyboard();
    // The compositor configures a layer surface once its first state is committed without a
    // buffer; Qt draws only after that.
    wl_surface_commit(window->wlSurface());
}

LayerSurface::~LayerSurface()
{
    for (const Told &told : m_told)
        wl_callback_destroy(told.sync);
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
    const QSize size(qMax(1, frame.width()), qMax(1, frame.height()));
    set_size(uint32_t(size.width()), uint32_t(size.height()));
    if (m_askedSizes.isEmpty() || m_askedSizes.last() != size) {
        m_askedSizes.removeAll(size);
        m_askedSizes.append(size);
        if (m_askedSizes.size() > askedSizesKept)
            m_askedSizes.removeFirst();
    }
    // Other layer surfaces and windows keep their places: the panel floats over them.
    set_exclusive_zone(-1);
}

bool LayerSurface::leavesOutput()
{
    if (m_leaving)
        return true;
    // The compositor's own reports (the surface entering an output) name this output; the app
    // placing the window on another screen does not.
    if (outputOf(window()) == m_output)
        return false;
    m_leaving = true;
    // A layer surface stays on the output it was made for. Qt makes the window's surface anew
    // when it hides and shows it at its level, below the app's notice, and the new one is made
    // on the new output; not from here, where Qt still uses this object.
    QPointer<QtWaylandClient::QWaylandWindow> waylandWindow = window();
    QMetaObject::invokeMethod(
        waylandWindow,
        [waylandWindow] {
        if (!waylandWindow || !waylandWindow->window()->isVisible())
            return;
        waylandWindow->setVisible(false);
        waylandWindow->setVisible(true);
        },
        Qt::QueuedConnection);
    return true;
}

void LayerSurface::placeTold()
{
    const QPoint last = m_told.empty() ? m_shownAt : m_told.back().position;
    if (m_frame.topLeft() != last) {
        static const wl_callback_listener listener = {&LayerSurface::placeShown};
        wl_callback *sync = wl_display_sync(window()->display()->wl_display());
        wl_callback_add_listener(sync, &listener, this);
        m_told.push_back({sync, m_frame.topLeft()});
    }
    mapPointer();
}

void LayerSurface::placeShown(void *data, wl_callback *sync, uint32_t)
{
    auto *self = static_cast<LayerSurface *>(data);
    // Round trips end in the order they began.
    while (!self->m_told.empty()) {
        const Told told = self->m_told.front();
        self->m_told.erase(self->m_told.begin());
        wl_callback_destroy(told.sync);
        self->m_shownAt = told.position;
        if (told.sync == sync)
            break;
    }
    self->mapPointer();
}

void LayerSurface::mapPointer()
{
    // Qt maps a pointer position over the window from the geometry of its platform window; the
    // window itself keeps the geometry the app gave it.
    QtWaylandClient::QWaylandWindow *platform = window();
    if (platform->geometry().topLeft() != pointerOrigin())
        platform->QPlatformWindow::setGeometry(QRect(pointerOrigin(), platform->geometry().size()));
}

QPoint LayerSurface::appPosition(const QPoint &qtPosition)
{
    const QVariant frame = window()->window()->property(LayerShellWindow::frameProperty);
    return frame.isValid() ? frame.toRect().topLeft() : qtPosition;
}

void LayerSurface::applyKeyboard()
{
    // The surface made anew asks for the keyboard as the window does then; this one never
    // takes it on the output it leaves.
    if (m_leaving)
        return;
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
    // Our own size coming back, perhaps after the app gave the window another one (the panel
    // closing to the pill while a resize was answered): the window keeps the size it has.
    const QSize size{int(width), int(height)};
    m_pendingSize = m_askedSizes.contains(size) ? QSize() : size;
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
    // Qt tells the surface of no geometry change while it is not exposed (before its first
    // configure: the panel opening at the start): it is placed now as the window is.
    const QRect now(appPosition(window()->geometry().topLeft()), window()->geometry().size());
    if (now != m_frame) {
        place(now);
        window()->commit();
    }
    placeTold();
}

void LayerSurface::zwlr_layer_surface_v1_closed()
{
    // The compositor took the output away: Qt makes the surface anew when the window is shown.
    window()->window()->close();
}

void LayerSurface::setWindowGeometry(const QRect &rect)
{
    // Not shown on this output at the other's place while it waits to be made anew.
    if (leavesOutput())
        return;
    // Qt tells the window's new position only after the size, and the window's own position is
    // an old one until the change has gone round its event queue.
    place(QRect(appPosition(window()->geometry().topLeft()), rect.size()));
    mapPointer();
}

void LayerSurface::placeAtAppFrame()
{
    // Qt passes a geometry on only when it differs from the window's, which pointer mapping
    // moves: the last frame of a drag could stay untold, and the surface a step behind it.
    const QRect frame = window()->window()->property(LayerShellWindow::frameProperty).toRect();
    if (!m_configured || frame.isEmpty() || frame == m_frame || leavesOutput())
        return;
    place(frame);
    window()->commit();
    placeTold();
}

void LayerSurface::setWindowPosition(const QPoint &position)
{
    if (leavesOutput())
        return;
    place(QRect(appPosition(position), m_frame.size()));
    window()->commit();
    placeTold();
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
    if (event->type() == QEvent::MouseButtonPress && !m_pressedAt && keepsPressReference()) {
        m_pressedAt = m_shownAt;
    } else if (event->type() == QEvent::MouseButtonRelease
               && static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton && m_pressedAt) {
        m_pressedAt.reset();
        mapPointer();
    }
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
    if (event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName();
        if (name == LayerShellWindow::keyboardProperty) {
            applyKeyboard();
            window()->commit();
        } else if (name == LayerShellWindow::frameProperty) {
            // Once the app's geometry has gone through Qt, which places it as it passes.
            QMetaObject::invokeMethod(this, &LayerSurface::placeAtAppFrame, Qt::QueuedConnection);
        }
    }
    return QWaylandShellSurface::eventFilter(watched, event);
}

} // namespace wendlark
