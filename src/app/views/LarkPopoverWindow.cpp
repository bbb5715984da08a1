/*
 * A frameless popup card with an arrow on its top, left or right edge pointing at an anchor.
 * Content sits in a fixed-size layout whose margins leave room for the arrow on the chosen edge.
 * showBelow and showBeside pick that edge, clamp the window onto the screen and record where along
 * the edge the arrow tip falls. outline() builds the card-plus-arrow path that both the window
 * mask and painting use, so the mask is reapplied on every show and resize.
 */
#include "views/LarkPopoverWindow.h"

#include "style/LarkRadius.h"
#include "views/CardPainting.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>

namespace wendlark {

LarkPopoverWindow::LarkPopoverWindow()
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("larkPopover"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    // These margins match ArrowEdge::top; setArrowEdge replaces them for other edges.
    layout->setContentsMargins(border, arrowHeight + border, border, border);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void LarkPopoverWindow::setContent(QWidget *content)
{
    // deleteLater rather than delete, so the old content can outlive an event it is still
    // handling.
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
    const int a = arrowHeight + border;
    switch (edge) {
    case ArrowEdge::top:
        layout()->setContentsMargins(border, a, border, border);
        break;
    case ArrowEdge::left:
        layout()->setContentsMargins(a, border, border, border);
        break;
    case ArrowEdge::right:
        layout()->setContentsMargins(border, border, a, border);
        break;
    }
    // Activating then adjusting makes size() already include the new margins when the show
    // functions read it.
    layout()->activate();
    adjustSize();
}

namespace {

// Keeps the arrow's base clear of the card's rounded corners.
int arrowPosition(int wanted, int length)
{
    // Keeps the tip within radius plus half the arrow from each end; the max keeps clamp's upper
    // bound at least the lower one for short edges. If that minimum were 18, length 200 turns 5
    // into 18 and 195 into 182.
    const int lowest = int(LarkRadius::lg) + LarkPopoverWindow::arrowWidth / 2;
    return std::clamp(wanted, lowest, std::max(lowest, length - lowest));
}

} // namespace

void LarkPopoverWindow::showBelow(QPoint tip, const QRect &screen)
{
    setArrowEdge(ArrowEdge::top);
    const QSize size = this->size();
    // Centred under the tip, then kept on screen; right() is inclusive, hence the +1. Tip x 1900,
    // width 200, screen 0 to 1919: x 1800 becomes 1720, and the arrow sits 180 px in.
    int x = tip.x() - size.width() / 2;
    if (screen.isValid())
        x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    m_arrowAt = arrowPosition(tip.x() - x, size.width());
    showAt(QPoint(x, tip.y()));
}

void LarkPopoverWindow::showBeside(const QRect &anchor, const QRect &screen)
{
    setArrowEdge(ArrowEdge::right);
    QSize size = this->size();
    int x = anchor.left() - size.width();
    // Left of the anchor is tried first; if that spills past the screen's left edge, the popover
    // flips to the right side and size is read again because the margins moved.
    if (screen.isValid() && x < screen.left()) {
        setArrowEdge(ArrowEdge::left);
        size = this->size();
        x = anchor.left() + anchor.width();
    }
    const int tipY = anchor.center().y();
    int y = tipY - size.height() / 2;
    if (screen.isValid())
        y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    m_arrowAt = arrowPosition(tipY - y, size.height());
    showAt(QPoint(x, y));
}

void LarkPopoverWindow::showAt(QPoint topLeft)
{
    move(topLeft);
    // The mask is set before showing so the window never appears unclipped.
    applyMask();
    show();
    raise();
}

QPainterPath LarkPopoverWindow::outline() const
{
    const qreal a = arrowHeight;
    // A half-pixel inset puts the 1 px edge on pixel centres; the arrow's base reaches 1 px into
    // the card so the union leaves no seam.
    QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath arrow;
    const qreal half = arrowWidth / 2.0;
    switch (m_edge) {
    case ArrowEdge::top:
        card.setTop(card.top() + a);
        arrow.moveTo(m_arrowAt - half, card.top() + 1);
        arrow.lineTo(m_arrowAt, 0.5);
        arrow.lineTo(m_arrowAt + half, card.top() + 1);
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
    applyMask();
}

void LarkPopoverWindow::applyMask()
{
    // Where no compositor blends the translucent corners, the window's shape cuts them instead.
    QPainterPath grown = outline();
    // The mask covers the outline plus its stroke, so the border pixels straddling the outline
    // stay inside it once rounded to integer points.
    grown.addPath(QPainterPathStroker().createStroke(outline()));
    setMask(QRegion(grown.toFillPolygon().toPolygon()));
}

void LarkPopoverWindow::paintEvent(QPaintEvent *)
{
    // Where no compositor blends the window with what lies behind it, a see-through pixel shows
    // dark, and the shape keeps whole pixels: everything the shape lets through is painted
    // opaque, the border as a whole pixel along its edge.
    QColor fill = m_fill;
    fill.setAlphaF(1);
    const QColor border = CardPainting::over(m_stroke, fill);
    QPainter p(this);
    p.setClipRegion(mask().isEmpty() ? QRegion(rect()) : mask());
    // Everything inside the mask is first painted in the border colour; the fill then covers the
    // shape minus its stroke band, leaving that band as the border.
    p.fillRect(rect(), border);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = outline();
    p.fillPath(shape.subtracted(QPainterPathStroker().createStroke(shape)), fill);
}

void LarkPopoverWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Emitted on every hide, including the close a Qt::Popup gets from a click outside it.
    emit hidden();
}

} // namespace wendlark
