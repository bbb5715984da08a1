/*
 * Builds a frameless popup whose shape is a rounded card joined to a triangular arrow, and
 * positions it beside an anchor rectangle. showNextTo stores the anchor, the preferred side and
 * the available area, then place() asks PopoverGeometry for a frame and a side, moves the arrow's
 * margin strip to the edge facing the anchor, and moves the window. outline() builds the
 * card-plus-arrow path that both applyMask and paintEvent use, so the mask and the painting follow
 * one shape. resizeEvent places the window again while it is visible, and m_placing keeps the
 * resizes that place() itself causes from starting a second placement.
 */
#include "views/controls/LarkPopoverWindow.h"

#include "geometry/ScreenCoordinates.h"
#include "platform/QtScreens.h"
#include "style/LarkRadius.h"
#include "views/controls/CardPainting.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace wendlark {

LarkPopoverWindow::LarkPopoverWindow()
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("larkPopover"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    // The margins keep a one-pixel border on every side, plus arrowHeight on top, which matches
    // m_edge's starting value; setArrowEdge moves that strip later.
    layout->setContentsMargins(border, arrowHeight + border, border, border);
    layout->setSpacing(0);
    // SetFixedSize makes the window follow its content's size hint, so content that grows resizes
    // the window and reaches resizeEvent.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void LarkPopoverWindow::setContent(QWidget *content)
{
    // The previous content is scheduled for deletion rather than deleted at once; passing null
    // leaves the window empty.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void LarkPopoverWindow::setColors(const QColor &fill, const QColor &stroke)
{
    m_fill = fill;
    m_stroke = stroke;
    update();
}

void LarkPopoverWindow::setArrowEdge(ArrowEdge edge)
{
    m_edge = edge;
    // a is the strip on the arrow's side, 7 + 1 = 8 pixels, against 1 pixel on the other three
    // sides.
    const int a = arrowHeight + border;
    switch (edge) {
    case ArrowEdge::top: layout()->setContentsMargins(border, a, border, border); break;
    case ArrowEdge::bottom: layout()->setContentsMargins(border, border, border, a); break;
    case ArrowEdge::left: layout()->setContentsMargins(a, border, border, border); break;
    case ArrowEdge::right: layout()->setContentsMargins(border, border, a, border); break;
    }
    // Activating the layout before adjustSize makes the new margins count at once, so place()
    // reads the size for this edge.
    layout()->activate();
    adjustSize();
}

namespace {

// Keeps the arrow's base clear of the card's rounded corners.
int arrowPosition(double wanted, int length)
{
    // The arrow's centre may come no nearer either end than lowest (lg plus half of 16), so its
    // base never overlaps a corner arc. The upper bound is raised to at least lowest, so on a
    // window shorter than 2 * lowest clamp still gets a valid range and returns lowest.
    const int lowest = int(LarkRadius::lg) + LarkPopoverWindow::arrowWidth / 2;
    return std::clamp(int(std::lround(wanted)), lowest, std::max(lowest, length - lowest));
}

bool arrowOnTopOrBottom(PopoverGeometry::ArrowEdge edge)
{
    return edge == PopoverGeometry::ArrowEdge::top || edge == PopoverGeometry::ArrowEdge::bottom;
}

} // namespace

void LarkPopoverWindow::showNextTo(const QRectF &anchor, Side preferred, const QRect &available)
{
    m_anchor = anchor;
    m_preferred = preferred;
    m_available = available;
    place();
    applyMask();
    show();
    raise();
}

void LarkPopoverWindow::place()
{
    // Its own resizes (a new arrow edge) come back through resizeEvent: they are part of this one.
    m_placing = true;
    setArrowEdge(m_edge); // the size of the content as it is now
    const QRectF primary = QtScreens::primaryGeometry();
    const QSize size = this->size();
    const bool vertical = arrowOnTopOrBottom(m_edge);
    // The card leaves out the arrow strip along the axis the arrow points: a 200x107 window with a
    // top arrow gives a 200x100 card.
    const QSizeF card(size.width() - (vertical ? 0 : arrowHeight),
                      size.height() - (vertical ? arrowHeight : 0));
    std::optional<ScreenRect> available;
    // An invalid m_available leaves the optional empty.
    if (m_available.isValid())
        available = ScreenCoordinates::rectFromQt(QRectF(m_available), primary);
    // The anchor and the area are converted from Qt's global space into ScreenRect with the
    // primary screen's geometry before the placement is asked for.
    const PopoverGeometry::Placement placement = PopoverGeometry::place(
        ScreenCoordinates::rectFromQt(m_anchor, primary), m_preferred, card, arrowHeight, available);
    // The chosen side may differ from the preferred one, so the margins and size are set again for
    // the edge that faces the anchor before the arrow is measured against this->size().
    setArrowEdge(PopoverGeometry::arrowEdgeFor(placement.side));
    const ScreenRect &frame = placement.frame;
    // The tip becomes a position along the arrow's edge: for top and bottom, x from the frame's
    // left; for the sides, the distance from frame.maxY() down to the tip's y.
    m_arrowAt = arrowOnTopOrBottom(m_edge)
                  ? arrowPosition(placement.tip.x() - frame.minX(), this->size().width())
                  : arrowPosition(frame.maxY() - placement.tip.y(), this->size().height());
    // Only the top-left corner is taken from the converted frame; the size stays the one
    // setArrowEdge gave.
    move(ScreenCoordinates::rectToQt(frame, primary).toRect().topLeft());
    m_placing = false;
    update();
}

QPainterPath LarkPopoverWindow::outline() const
{
    const qreal a = arrowHeight;
    // Inset by half a pixel, so a one-pixel line along the path lies on whole pixels.
    QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath arrow;
    const qreal half = arrowWidth / 2.0;
    // The card gives up the arrowHeight strip on the arrow's side. The arrow's base starts one
    // pixel inside the card, so the united shape has no seam, and its tip reaches the window's
    // outer half-pixel line.
    switch (m_edge) {
    case ArrowEdge::top:
        card.setTop(card.top() + a);
        arrow.moveTo(m_arrowAt - half, card.top() + 1);
        arrow.lineTo(m_arrowAt, 0.5);
        arrow.lineTo(m_arrowAt + half, card.top() + 1);
        break;
    case ArrowEdge::bottom:
        card.setBottom(card.bottom() - a);
        arrow.moveTo(m_arrowAt - half, card.bottom() - 1);
        arrow.lineTo(m_arrowAt, height() - 0.5);
        arrow.lineTo(m_arrowAt + half, card.bottom() - 1);
        break;
    case ArrowEdge::left:
        card.setLeft(card.left() + a);
        arrow.moveTo(card.left() + 1, m_arrowAt - half);
        arrow.lineTo(0.5, m_arrowAt);
        arrow.lineTo(card.left() + 1, m_arrowAt + half);
        break;
    case ArrowEdge::right:
        card.setRight(card.right() - a);
        arrow.moveTo(card.right() - 1, m_arrowAt - half);
        arrow.lineTo(width() - 0.5, m_arrowAt);
        arrow.lineTo(card.right() - 1, m_arrowAt + half);
        break;
    }
    arrow.closeSubpath();
    QPainterPath shape;
    shape.addRoundedRect(card, LarkRadius::lg, LarkRadius::lg);
    return shape.united(arrow);
}

void LarkPopoverWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Content that grows (a list opened inside it) must not carry the window off the screen.
    if (isVisible() && !m_placing)
        place();
    // The mask is rebuilt on every resize, because the outline depends on the window's size.
    applyMask();
}

void LarkPopoverWindow::applyMask()
{
    // Where no compositor blends the translucent corners, the window's shape cuts them instead.
    QPainterPath grown = outline();
    // The outline's stroke is added, so the mask also covers the pixels on the border line and not
    // just the interior.
    grown.addPath(QPainterPathStroker().createStroke(outline()));
    // Flattening to an integer polygon makes the mask take whole pixels only.
    setMask(QRegion(grown.toFillPolygon().toPolygon()));
}

void LarkPopoverWindow::paintEvent(QPaintEvent *)
{
    // Where no compositor blends the window with what lies behind it, a see-through pixel shows
    // dark, and the shape keeps whole pixels: everything the shape lets through is painted
    // opaque, the border as a whole pixel along its edge.
    QColor fill = m_fill;
    fill.setAlphaF(1);
    // The border colour comes from the stroke over the opaque fill, through CardPainting::over.
    const QColor edge = CardPainting::over(m_stroke, fill);
    QPainter p(this);
    // Clipping to the mask, or to the whole rectangle before any mask is set, keeps the painting
    // inside the shape.
    p.setClipRegion(mask().isEmpty() ? QRegion(rect()) : mask());
    // Everything is filled in the border colour first; the fill then covers all but a stroke-wide
    // band along the outline, and that band stays as the border.
    p.fillRect(rect(), edge);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = outline();
    p.fillPath(shape.subtracted(QPainterPathStroker().createStroke(shape)), fill);
}

void LarkPopoverWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Every hide emits hidden, whether Qt closed the popup or the owner hid it.
    emit hidden();
}

} // namespace wendlark
