#include "shell/WendlarkPanel.h"

#include "geometry/ScreenCoordinates.h"
#include "platform/LayerShellWindow.h"
#include "platform/QtScreens.h"
#include "platform/X11Window.h"

#include <QApplication>
#include <QMoveEvent>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace wendlark {

namespace {

// Enough for the frames of one expand and collapse and the notifications still under way.
constexpr qsizetype ownPositionsKept = 8;
constexpr int popupCheckMs = 100;

} // namespace

WendlarkPanel::WendlarkPanel(const ScreenRect &contentRect, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Wendlark"));
    setFrame(contentRect);
    // The native window exists from here on and is never recreated: its states, its input shape
    // and its focus hint are set on it once and changed in place.
    winId();
    QWindow *handle = windowHandle();
    X11Window::setSticky(handle, true);
    X11Window::setKeepAbove(handle, true);
    X11Window::setSkipTaskbar(handle, true);
    X11Window::setAcceptsFocus(handle, false);
    // On a compositor with layer-shell the window is a layer surface on the docked edge instead.
    LayerShellWindow::makeLayer(handle);
    LayerShellWindow::setFrame(handle, geometry());
    handle->installEventFilter(this);
}

void WendlarkPanel::setFrame(const ScreenRect &frame)
{
    m_frame = frame;
    const QRect geometry = ScreenCoordinates::rectToQt(frame, QtScreens::primaryGeometry()).toRect();
    m_ownPositions.append(geometry.topLeft());
    if (m_ownPositions.size() > ownPositionsKept)
        m_ownPositions.removeFirst();
    if (QWindow *handle = windowHandle())
        LayerShellWindow::setFrame(handle, geometry);
    setGeometry(geometry);
}

void WendlarkPanel::setIgnoresMouseEvents(bool ignores)
{
    m_ignoresMouse = ignores;
    X11Window::setTransparentForInput(windowHandle(), isTransparentForInput());
}

bool WendlarkPanel::isTransparentForInput() const
{
    // Through XWayland the X server sees the pointer only over an X window, and the compositor
    // honours the input shape: a pill that let the pointer through to a native window beneath
    // would never see it come, and hovering it would open nothing. It takes the pointer there.
    return m_ignoresMouse && !X11Window::isXWayland();
}

void WendlarkPanel::makeKey()
{
    if (LayerShellWindow::isAvailable()) {
        LayerShellWindow::setTakesKeyboard(windowHandle(), true);
        return;
    }
    if (!X11Window::isAvailable()) {
        activateWindow();
        return;
    }
    m_handBackPending = false;
    X11Window::setAcceptsFocus(windowHandle(), true);
    // A window that is not on the screen yet (hidden during the splash, or mapped a moment ago and
    // not yet managed) cannot be given the keyboard: it is given it once it is exposed.
    m_keyPendingExpose = !windowHandle()->isExposed();
    m_handback.takeKeyboard(windowHandle());
}

void WendlarkPanel::resignKey()
{
    // The compositor hands the keyboard back to the window that had it.
    if (LayerShellWindow::isAvailable()) {
        LayerShellWindow::setTakesKeyboard(windowHandle(), false);
        return;
    }
    if (!X11Window::isAvailable())
        return;
    X11Window::setAcceptsFocus(windowHandle(), false);
    m_keyPendingExpose = false;
    m_handBackPending = true;
    handBackOncePopupsClose();
}

void WendlarkPanel::handBackOncePopupsClose()
{
    if (!m_handBackPending)
        return;
    // A menu of ours that is open (the tray's) holds the keyboard: taking it away would close the
    // menu under the user's pointer. The keyboard goes back once the menu has closed.
    if (QApplication::activePopupWidget()) {
        QTimer::singleShot(popupCheckMs, this, &WendlarkPanel::handBackOncePopupsClose);
        return;
    }
    m_handBackPending = false;
    m_handback.handBack();
}

bool WendlarkPanel::isKey() const
{
    return windowHandle() && windowHandle()->isActive();
}

void WendlarkPanel::setContentView(QWidget *view)
{
    if (m_contentView && m_contentView != view)
        m_contentView->deleteLater();
    m_contentView = view;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
}

void WendlarkPanel::orderFront()
{
    show();
    raise();
}

void WendlarkPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (!isVisible() || m_ownPositions.contains(event->pos()))
        return;
    // Our recorded size: the window's own may still be an earlier one.
    const QRectF moved(QPointF(event->pos()), m_frame.size);
    emit onMoved(ScreenCoordinates::rectFromQt(moved, QtScreens::primaryGeometry()).origin);
}

bool WendlarkPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A window manager that frames the window copies the input shape to its frame only when told
    // of a change, and starts listening only once it manages the window, after we set the shape.
    // The window is exposed once it is managed and mapped: the shape is set again then.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        X11Window::setTransparentForInput(windowHandle(), isTransparentForInput());
        if (std::exchange(m_keyPendingExpose, false))
            X11Window::activate(windowHandle());
    }
    return QWidget::eventFilter(watched, event);
}

void WendlarkPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_contentView)
        m_contentView->setGeometry(rect());
}

} // namespace wendlark
