/*
 * Reparents the given root view into itself, resizes it to fill its own rect on every resize, and
 * emits onMouseExit each time the pointer leaves.
 */
#include "panel/TrackingHostingView.h"

namespace wendlark {

TrackingHostingView::TrackingHostingView(QWidget *rootView, QWidget *parent)
    : QWidget(parent)
    , m_rootView(rootView)
{
    m_rootView->setParent(this);
    m_rootView->setGeometry(rect());
}

void TrackingHostingView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    emit onMouseExit();
}

void TrackingHostingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_rootView->setGeometry(rect());
}

} // namespace wendlark
