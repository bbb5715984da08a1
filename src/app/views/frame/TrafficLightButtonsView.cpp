/*
 * Paints the three window buttons as circles in a row and turns a left click into quitting or
 * toggling the panel's size. Entering or leaving the widget runs m_fade, which drives the
 * glyphOpacity property through setGlyphOpacity into a repaint, so the glyphs ease in and out. The
 * panel store's active and maximised signals also repaint, since they pick the colours and the
 * zoom arrows' direction. A press records the button under the pointer, and the release acts only
 * if it ends on that same button.
 */
#include "views/frame/TrafficLightButtonsView.h"

#include "state/LarkState.h"
#include "style/TimingCurve.h"
#include "views/frame/TrafficLightColors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <utility>

namespace wendlark {

namespace {

using namespace TrafficLightColors;

// The glyphs, drawn in a square of side `size` centred on `c`.

void drawCross(QPainter &p, QPointF c, qreal size)
{
    // With the 12 pt diameter the glyph square is 6.24 pt, so each stroke of the cross runs 2.62
    // pt out from the centre along both diagonals.
    const qreal h = size * 0.42;
    p.drawLine(QPointF(c.x() - h, c.y() - h), QPointF(c.x() + h, c.y() + h));
    p.drawLine(QPointF(c.x() - h, c.y() + h), QPointF(c.x() + h, c.y() - h));
}

void drawMinus(QPainter &p, QPointF c, qreal size)
{
    const qreal h = size * 0.48;
    p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
}

// Two solid right triangles on the diagonal from top left to bottom right: pointing out of the
// centre (expand) or into it (collapse).
void drawDiagonalArrows(QPainter &p, QPointF c, qreal size, bool outward)
{
    const qreal leg = size * 0.62;
    const qreal reach = size * 0.55; // the outward corners' distance from the centre, per axis
    const qreal near = size * 0.08; // the inward corners' distance from the centre, per axis
    // Expanding puts each right angle 3.43 pt out from the centre per axis, with the 3.87 pt legs
    // running back towards it, so the tips face the corners. Collapsing puts it 0.5 pt from the
    // centre with the legs running outward, so the tips face the centre.
    for (const int sign : {-1, 1}) {
        // The right angle of each triangle sits at `corner`; its legs run back along the axes.
        const qreal d = outward ? reach : near;
        const QPointF corner(c.x() + sign * d, c.y() + sign * d);
        const qreal back = outward ? -sign * leg : sign * leg;
        QPainterPath triangle;
        triangle.moveTo(corner);
        triangle.lineTo(corner.x() + back, corner.y());
        triangle.lineTo(corner.x(), corner.y() + back);
        triangle.closeSubpath();
        // Filled with the pen's colour, which paintButton sets to the glyph colour; the pen's
        // width and round caps don't apply to a fill.
        p.fillPath(triangle, p.pen().color());
    }
}

} // namespace

TrafficLightButtonsView::TrafficLightButtonsView(LarkState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_metrics(TrafficLightMetrics::shared())
    , m_fade(new QPropertyAnimation(this, "glyphOpacity", this))
{
    // m_metrics is already set here; with the fixed metrics this is 52 × 12 pt, two spacings of 20
    // plus one diameter.
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    m_fade->setDuration(hoverFadeMs);
    m_fade->setEasingCurve(TimingCurve::easingCurve(TimingCurve::Curve::easeOut));
    connect(&m_state.panel(), &PanelStore::isWindowActiveChanged, this, qOverload<>(&QWidget::update));
    connect(&m_state.panel(), &PanelStore::isMaximizedChanged, this, qOverload<>(&QWidget::update));
}

QSize TrafficLightButtonsView::sizeHint() const
{
    const qreal width = 2 * m_metrics.centerSpacing + m_metrics.diameter;
    return QSizeF(width, m_metrics.diameter).toSize();
}

QRectF TrafficLightButtonsView::buttonRect(Button button) const
{
    // The enum value is the button's index: zoom (2) spans x = 40 to 52, leaving an 8 pt gap after
    // each circle.
    const qreal x = int(button) * m_metrics.centerSpacing;
    return QRectF(x, 0, m_metrics.diameter, m_metrics.diameter);
}

std::optional<TrafficLightButtonsView::Button> TrafficLightButtonsView::buttonAt(QPointF position) const
{
    for (const Button button : {Button::close, Button::minimize, Button::zoom}) {
        // Hit-tests the bounding square, so its corners outside the circle count; a point in a
        // gap, such as x = 15, gives no button.
        if (buttonRect(button).contains(position))
            return button;
    }
    return std::nullopt;
}

void TrafficLightButtonsView::setHovered(bool hovered)
{
    // An unchanged state leaves a running fade alone.
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    m_fade->stop();
    // Starts from the current opacity, so leaving halfway through the fade-in eases back from
    // there instead of jumping.
    m_fade->setStartValue(m_glyphOpacity);
    m_fade->setEndValue(hovered ? 1.0 : 0.0);
    m_fade->start();
}

void TrafficLightButtonsView::setGlyphOpacity(qreal opacity)
{
    m_glyphOpacity = opacity;
    update();
}

void TrafficLightButtonsView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void TrafficLightButtonsView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void TrafficLightButtonsView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press in the gap between circles records none, so its release triggers nothing.
    m_pressed = buttonAt(event->position());
    event->accept();
}

void TrafficLightButtonsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared on every left release, so a later release without its own press cannot act.
    const std::optional<Button> pressed = std::exchange(m_pressed, std::nullopt);
    event->accept();
    // Like any button: it acts when released over the button it was pressed on.
    if (pressed && buttonAt(event->position()) == pressed)
        trigger(*pressed);
}

void TrafficLightButtonsView::trigger(Button button)
{
    // isButtonEnabled is false only for minimise, which therefore returns here.
    if (!isButtonEnabled(button))
        return;
    switch (button) {
    case Button::close: m_state.quitApp(); break;
    case Button::minimize: break;
    case Button::zoom: m_state.panel().toggleMaxMin(); break;
    }
}

void TrafficLightButtonsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool active = m_state.panel().isWindowActive();
    for (const Button button : {Button::close, Button::minimize, Button::zoom})
        paintButton(painter, button, active);
}

void TrafficLightButtonsView::paintButton(QPainter &painter, Button button, bool active) const
{
    // Grey is the starting look: minimise always keeps it, and the others keep it while the panel
    // window is inactive.
    QColor fill = tlInactive();
    QColor border = tlInactiveBorder();
    QColor glyph = tlMinimizeGlyph();
    if (button == Button::close) {
        glyph = tlCloseGlyph();
        if (active) {
            fill = tlClose();
            border = tlCloseBorder();
        }
    } else if (button == Button::zoom) {
        glyph = tlFullscreenGlyph();
        if (active) {
            fill = tlFullscreen();
            border = tlFullscreenBorder();
        }
    }

    const QRectF circle = buttonRect(button);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    // A 1 pt border inside the edge.
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // Half the pen width in from each side, so the stroke doesn't spill past the fill.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));

    // No glyph on an inactive window, on the disabled minimise button, or before the hover fade
    // has begun.
    if (!active || !isButtonEnabled(button) || m_glyphOpacity <= 0)
        return;
    painter.save();
    painter.setOpacity(m_glyphOpacity);
    painter.setPen(QPen(glyph, m_metrics.diameter * 0.1, Qt::SolidLine, Qt::RoundCap));
    const qreal size = m_metrics.glyphSize();
    const QPointF centre = circle.center();
    switch (button) {
    case Button::close: drawCross(painter, centre, size); break;
    case Button::minimize: drawMinus(painter, centre, size); break;
    // The arrows point out while the panel is not maximised and in while it is.
    case Button::zoom: drawDiagonalArrows(painter, centre, size, !m_state.panel().isMaximized()); break;
    }
    painter.restore();
}

} // namespace wendlark
