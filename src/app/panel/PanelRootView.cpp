/*
 * Stacks the collapsed pill and the expanded panel as two full-size children and shows one of them
 * by LarkState::isExpanded. shape() gives the region of the visible one: a rounded rectangle for
 * the panel, or the pill's bar rounded at its ends with the half facing the docked edge squared
 * off. shapeChanged is emitted on expansion, docked-edge, pill-corner and size changes so
 * listeners can reapply the region.
 */
#include "PanelRootView.h"

#include "ExpandedView.h"
#include "LarkRadius.h"
#include "LarkState.h"
#include "PanelGeometry.h"
#include "PillView.h"

#include <QPainterPath>
#include <QRegion>

namespace wendlark {

PanelRootView::PanelRootView(LarkState *state, QWidget *parent)
    : QWidget(parent),
      m_state(state),
      m_pill(new PillView(state, this)),
      m_expanded(new ExpandedView(state, this))
{
    connect(state, &LarkState::isExpandedChanged, this, &PanelRootView::showCurrent);
    connect(state, &LarkState::dockedEdgeChanged, this, &PanelRootView::shapeChanged);
    connect(state, &LarkState::pillCornerChanged, this, &PanelRootView::shapeChanged);
    showCurrent();
}

void PanelRootView::showCurrent()
{
    const bool expanded = m_state && m_state->isExpanded();
    // Hidden first, so the terminal is laid out only in a visible, full-size panel.
    (expanded ? static_cast<QWidget *>(m_pill) : m_expanded)->hide();
    (expanded ? static_cast<QWidget *>(m_expanded) : m_pill)->show();
    // The visible child changed, so the region does too.
    emit shapeChanged();
}

namespace {

QRegion roundedRegion(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    // The rounded path is flattened to a polygon and rounded to integer points, because QRegion
    // holds only whole pixels.
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

QRegion PanelRootView::shape() const
{
    // With no state, or while expanded, the whole view is one rectangle rounded with the xl
    // radius.
    if (!m_state || m_state->isExpanded())
        return roundedRegion(QRectF(rect()), LarkRadius::xl);
    const QRectF bar = m_pill->barRect();
    // Half the shorter side makes the bar's ends fully round; a 120×36 bar gets radius 18.
    const qreal radius = std::min(bar.width(), bar.height()) / 2;
    // The half towards the docked edge stays square.
    QRectF square = bar;
    switch (m_state->dockedEdge()) {
    case ScreenEdge::left:
        // Docked left, a bar spanning x 0 to 120 keeps x 0 to 60 square, so that side sits flat
        // against the edge.
        square.setWidth(bar.width() / 2);
        break;
    case ScreenEdge::right:
        square.setLeft(bar.center().x());
        break;
    case ScreenEdge::top:
        square.setHeight(bar.height() / 2);
        break;
    case ScreenEdge::bottom:
        square.setTop(bar.center().y());
        break;
    }
    // The union gives rounded corners away from the edge and square corners on the docked half.
    return roundedRegion(bar, radius) | QRegion(square.toAlignedRect());
}

void PanelRootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Both children always fill the root, hidden or not, so showCurrent only toggles visibility.
    m_pill->setGeometry(rect());
    m_expanded->setGeometry(rect());
    emit shapeChanged();
}

} // namespace wendlark
