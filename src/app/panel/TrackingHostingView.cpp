#include "TrackingHostingView.h"

namespace wendlark {

TrackingHostingView::TrackingHostingView(QWidget *rootView, std::function<void()> onMouseExit,
                                         QWidget *parent)
    : QWidget(parent), onMouseExit(std::move(onMouseExit)), m_rootView(rootView)
{
    m_rootView->setParent(this);
    m_rootView->setGeometry(rect());
}

void TrackingHostingView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (onMouseExit)
        onMouseExit();
}

void TrackingHostingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_rootView->setGeometry(rect());
}

} // namespace wendlark
