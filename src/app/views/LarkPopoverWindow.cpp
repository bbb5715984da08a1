#include "LarkPopoverWindow.h"

#include "LarkRadius.h"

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
    layout->setContentsMargins(border, arrowHeight + border, border, border);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void LarkPopoverWindow::setContent(QWidget *content)
{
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

void LarkPopoverWindow::showBelow(QPoint tip, const QRect &screen)
{
    layout()->activate();
    adjustSize();
    const QSize size = this->size();
    int x = tip.x() - size.width() / 2;
    if (screen.isValid())
        x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    m_arrowX = std::clamp(tip.x() - x, int(LarkRadius::lg) + arrowWidth / 2,
                          std::max(int(LarkRadius::lg) + arrowWidth / 2,
                                   size.width() - int(LarkRadius::lg) - arrowWidth / 2));
    move(x, tip.y());
    applyMask();
    show();
    raise();
}

QPainterPath LarkPopoverWindow::outline() const
{
    const QRectF card = QRectF(rect()).adjusted(0.5, arrowHeight + 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, LarkRadius::lg, LarkRadius::lg);
    QPainterPath arrow;
    arrow.moveTo(m_arrowX - arrowWidth / 2.0, card.top() + 1);
    arrow.lineTo(m_arrowX, 0.5);
    arrow.lineTo(m_arrowX + arrowWidth / 2.0, card.top() + 1);
    arrow.closeSubpath();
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
    grown.addPath(QPainterPathStroker().createStroke(outline()));
    setMask(QRegion(grown.toFillPolygon().toPolygon()));
}

void LarkPopoverWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = outline();
    p.fillPath(shape, m_fill);
    p.setPen(QPen(m_stroke, 1));
    p.drawPath(shape);
}

void LarkPopoverWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit hidden();
}

} // namespace wendlark
