/*
 * Turns a left-button drag into panel moves. The press records where the pointer and the panel
 * were, each move sets the panel to its start plus the pointer's offset since, and the left
 * release ends it; other events go to QWidget.
 */
#include "views/DragHandleView.h"

#include "state/LarkState.h"

#include <QMouseEvent>

namespace wendlark {

DragHandleView::DragHandleView(LarkState &state, ScreenSource screens, QWidget *parent)
    : QWidget(parent), m_state(state), m_screens(std::move(screens))
{
}

DragHandleView::DragHandleView(LarkState &state, QWidget *parent)
    : DragHandleView(state, ScreenSource::of(state), parent)
{
}

void DragHandleView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_drag = Drag{m_screens.pointerFromQt(event->globalPosition()), m_state.panel().panelPosition()};
    event->accept();
}

void DragHandleView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF pointer = m_screens.pointerFromQt(event->globalPosition());
    // Pointer and panel position are in the same coordinates via ScreenSource: start pointer
    // (100,50), panel (400,300), pointer now (130,40) gives (430,290).
    m_state.panel().setPanelPosition(m_drag->startPosition + (pointer - m_drag->startPointer));
    event->accept();
}

void DragHandleView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_drag) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Only a left release ends the drag; another button's release is accepted while the drag goes
    // on.
    if (event->button() == Qt::LeftButton)
        m_drag.reset();
    event->accept();
}

} // namespace wendlark
