/*
 * Turns left-button drags on a handle into panel resizes. A press records the pointer in screen
 * space together with the panel's current size and position. Each move measures from that record,
 * clamps against the visible frame of the screen the starting frame overlaps, and writes the new
 * size and origin to the store. Releasing the left button ends the drag; any other button is
 * passed on to QWidget.
 */
#include "views/frame/ResizeHandleView.h"

#include "state/PanelStore.h"

#include <QMouseEvent>

namespace wendlark {

ResizeHandleView::ResizeHandleView(ResizeEdge edge, PanelStore &panel, ScreenSource screens,
                                   QWidget *parent)
    : QWidget(parent)
    , m_edge(edge)
    , m_panel(panel)
    , m_screens(std::move(screens))
{
    setCursor(cursorShapeFor(edge));
}

// Delegates with a source reading the panel's own screens and the running application's primary
// screen.
ResizeHandleView::ResizeHandleView(ResizeEdge edge, PanelStore &panel, QWidget *parent)
    : ResizeHandleView(edge, panel, ScreenSource::of(panel), parent)
{
}

void ResizeHandleView::setEdge(ResizeEdge edge)
{
    m_edge = edge;
    setCursor(cursorShapeFor(edge));
}

Qt::CursorShape ResizeHandleView::cursorShapeFor(ResizeEdge edge)
{
    switch (edge) {
    case ResizeEdge::left:
    case ResizeEdge::right: return Qt::SizeHorCursor;
    case ResizeEdge::top:
    case ResizeEdge::bottom: return Qt::SizeVerCursor;
    case ResizeEdge::topLeft:
    // Top-left and bottom-right resize along the same diagonal, so they share one cursor; the
    // other two share the opposite one.
    case ResizeEdge::bottomRight: return Qt::SizeFDiagCursor;
    case ResizeEdge::topRight:
    case ResizeEdge::bottomLeft: return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

void ResizeHandleView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The stored frame is the window's frame: the delegate keeps the window on it.
    m_drag = ResizeGeometry::ResizeDrag{m_screens.pointerFromQt(event->globalPosition()),
                                        m_panel.expandedSize(), m_panel.panelPosition()};
    event->accept();
}

void ResizeHandleView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves with no drag in progress, such as hovering, are left to QWidget.
    if (!m_drag) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const ScreenRect start(m_drag->startOrigin, m_drag->startSize);
    std::optional<ScreenRect> visible;
    // If the starting frame overlaps no screen, visible stays empty, so neither the size limit nor
    // the step has a screen frame to clamp to.
    if (const auto screen = m_screens.layout().screenIntersecting(start))
        visible = screen->visibleFrame;
    const QSizeF limit = ResizeGeometry::sizeLimit(
        m_panel.fillsScreen(), visible ? std::optional<QSizeF>(visible->size) : std::nullopt);
    const ScreenRect frame = ResizeGeometry::resizeStep(
        m_edge, *m_drag, m_screens.pointerFromQt(event->globalPosition()), visible, limit);
    // Size and origin come from the same step, so the store receives a matching pair.
    m_panel.setExpandedSize(frame.size);
    m_panel.setPanelPosition(frame.origin);
    event->accept();
}

void ResizeHandleView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_drag) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A release of another button during a drag is consumed without ending it.
    if (event->button() == Qt::LeftButton)
        m_drag.reset();
    event->accept();
}

} // namespace wendlark
