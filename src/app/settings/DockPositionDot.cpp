/*
 * The position map's knob: a child widget of the map that paints the dot and passes input to the
 * map. The map positions it with placeCentre(), which splits a fractional centre into a
 * whole-pixel widget position and a sub-pixel offset kept in m_centre. A left press inside the
 * round target starts a drag. Pointer positions are converted to map coordinates and sent to
 * dragDotTo(), and arrow keys go to nudge(). The map writes the state, and the state's change
 * signal moves the dot back through placeCentre().
 */
#include "settings/DockPositionDot.h"

#include "settings/DockMapMetrics.h"
#include "settings/DockPositionMapView.h"
#include "settings/HandDrawnKnob.h"
#include "models/PreferencesStore.h"
#include "views/controls/ThemeChanges.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace wendlark {

DockPositionDot::DockPositionDot(PreferencesStore &preferences, DockPositionMapView *map)
    : QWidget(map)
    , m_preferences(preferences)
    , m_map(map)
{
    // A 28-point square; hits() narrows the active area to the circle inside it.
    setFixedSize(int(DockMapMetrics::target), int(DockMapMetrics::target));
    // Tab focus only: a press takes focus itself, and only inside the round target.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Tracking delivers moves without a pressed button, which the hover ring needs.
    setMouseTracking(true);
    // Starts at the square's centre, (14, 14), until the map places the dot.
    m_centre = QRectF(rect()).center();
    setAccessibleName(QStringLiteral("Panel position"));
    setAccessibleDescription(QStringLiteral("Drag to move, or use the arrow keys to nudge"));
    repaintOnThemeChange(preferences, this);
}

void DockPositionDot::placeCentre(QPointF centre)
{
    // Example: centre (100.3, 40.7) gives top-left (86.3, 26.7), the widget moves to (86, 26) and
    // m_centre becomes (14.3, 14.7).
    const QPointF topLeft = centre - QPointF(DockMapMetrics::target, DockMapMetrics::target) / 2;
    // A position far off every screen (set elsewhere) still leaves the widget at a whole-pixel
    // place just outside the map, never at an overflowed one.
    const auto wholePixel = [](double v, double limit) {
        return std::isfinite(v) ? int(std::floor(std::clamp(v, -limit, limit))) : 0;
    };
    // 2·(232 + 28) = 520 points on either side of the map's origin.
    const double limit = 2 * (DockMapMetrics::canvasWidth + DockMapMetrics::target);
    const QPoint whole(wholePixel(topLeft.x(), limit), wholePixel(topLeft.y(), limit));
    m_centre = centre - QPointF(whole);
    move(whole);
    update();
}

// Distance is compared squared against 14² = 196. The square's corner (0, 0) with centre (14, 14)
// gives 392 and misses.
bool DockPositionDot::hits(QPointF p) const
{
    const QPointF offset = p - m_centre;
    const double radius = DockMapMetrics::target / 2;
    return QPointF::dotProduct(offset, offset) <= radius * radius;
}

void DockPositionDot::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

void DockPositionDot::mousePressEvent(QMouseEvent *event)
{
    // A press outside the circle is ignored, so it reaches the map beneath.
    if (event->button() != Qt::LeftButton || !hits(event->position())) {
        event->ignore();
        return;
    }
    // Focus is taken explicitly because the focus policy admits only Tab.
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    update();
    // The dot moves under the pointer while dragged, so locations are taken in the map's space.
    m_map->dragDotTo(event->position() + pos());
}

// Hover follows the circle in both branches. When there is no drag the move is also passed on to
// the map.
void DockPositionDot::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        setHovering(hits(event->position()));
        event->ignore();
        return;
    }
    setHovering(hits(event->position()));
    // pos() is read before the map moves the dot, so the conversion uses the dot's current place.
    m_map->dragDotTo(event->position() + pos());
}

void DockPositionDot::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        event->ignore();
        return;
    }
    m_dragging = false;
    update();
    // The map draws edge hints only while dragging, so it repaints to clear them.
    m_map->update();
}

void DockPositionDot::keyPressEvent(QKeyEvent *event)
{
    int dx = 0;
    int dy = 0;
    switch (event->key()) {
    // Up is +1 because screen space y grows upwards, as the map's nudged() expects.
    case Qt::Key_Up: dy = 1; break;
    case Qt::Key_Down: dy = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Left: dx = -1; break;
    default: break;
    }
    // A held key moves the panel once: repeats pass on like keys the dot does not handle.
    if ((dx == 0 && dy == 0) || !m_focused || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    m_map->nudge(dx, dy, event->modifiers());
    event->accept();
}

void DockPositionDot::focusInEvent(QFocusEvent *event)
{
    m_focused = true;
    update();
    QWidget::focusInEvent(event);
}

void DockPositionDot::focusOutEvent(QFocusEvent *event)
{
    m_focused = false;
    update();
    QWidget::focusOutEvent(event);
}

// There is no matching enterEvent: hovering starts only once a move lands inside the circle.
void DockPositionDot::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void DockPositionDot::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_preferences.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = m_centre;

    // The knob is drawn at the sub-pixel centre with the 16-point dot diameter, inside the
    // 28-point target.
    HandDrawnKnob{m_focused, m_hovering, m_dragging}.paint(p, theme, centre, DockMapMetrics::dot);
}

} // namespace wendlark
