/*
 * Drags the panel by remembering, at a left-button press, where both the pointer and the panel
 * were. Each move after that sets the panel to its start position plus the pointer's offset.
 * Events that come outside a drag go to QWidget.
 */
#include "views/frame/DragHandleView.h"

#include "state/PanelStore.h"

#include <QMouseEvent>

namespace wendlark {

DragHandleView::DragHandleView(PanelStore &panel, ScreenSource screens, QWidget *parent)
    : QWidget(parent)
    , m_panel(panel)
    , m_screens(std::move(screens))
{
}

DragHandleView::DragHandleView(PanelStore &panel, QWidget *parent)
    : DragHandleView(panel, ScreenSource::of(panel), parent)
{
}

void DragHandleView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The pointer is converted through ScreenSource so it shares a coordinate space with the
    // panel's position.
    m_drag = Drag{m_screens.pointerFromQt(event->globalPosition()), m_panel.panelPosition()};
    event->accept();
}

void DragHandleView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF pointer = m_screens.pointerFromQt(event->globalPosition());
    // For example, pressing at (100, 100) with the panel at (500, 300), then moving to (130, 90),
    // puts the panel at (530, 290).
    m_panel.setPanelPosition(m_drag->startPosition + (pointer - m_drag->startPointer));
    event->accept();
}

void DragHandleView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_drag) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Releasing any other button keeps the drag going.
    if (event->button() == Qt::LeftButton)
        m_drag.reset();
    event->accept();
}

} // namespace wendlark
