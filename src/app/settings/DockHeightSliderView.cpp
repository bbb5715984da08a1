/*
 * A horizontal slider that reads and writes the expanded panel's height in the state's panel
 * store. Static helpers do all the arithmetic: fraction() and thumbCentre() place the thumb when
 * painting, heightAt() turns a pointer x into a height, and nudged() turns an arrow key into a
 * height. The event handlers only keep the focus, hover and drag flags and call those helpers.
 * Every write goes through writeHeight(), which keeps the stored width. The store's
 * expandedSizeChanged signal triggers the repaint, so the drawing follows the stored height, not
 * the pointer.
 */
#include "settings/DockHeightSliderView.h"

#include "geometry/ResizeGeometry.h"
#include "settings/HandDrawnAccessible.h"
#include "settings/HandDrawnKnob.h"
#include "state/LarkState.h"
#include "views/controls/ThemeChanges.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace wendlark {

namespace {

// The low end of the range is a fixed minimum. The high end is asked of the panel at each use.
double minHeight()
{
    return ResizeGeometry::minExpandedSize.height();
}

// Qt asks each installed factory about every accessible object. Returning null for anything but a
// slider leaves those objects to other factories. The value lambda reads the store when queried,
// so it always reports the current height.
QAccessibleInterface *sliderAccessible(const QString &, QObject *object)
{
    auto *slider = qobject_cast<DockHeightSliderView *>(object);
    if (!slider)
        return nullptr;
    return new HandDrawnAccessible(slider, QAccessible::Slider, [slider] {
        return DockHeightSliderView::accessibleValue(slider->state().panel().expandedSize().height());
    });
}

// A radius of half the shorter side gives fully round ends. A 4-point-high track gets a radius of
// 2.
void fillCapsule(QPainter &p, const QRectF &rect, const QColor &color)
{
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, color);
}

} // namespace

DockHeightSliderView::DockHeightSliderView(LarkState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    // A function-local static runs its initializer once, so the factory is installed once per
    // process however many sliders are built.
    static const bool accessibleInstalled = (QAccessible::installFactory(sliderAccessible), true);
    Q_UNUSED(accessibleInstalled);

    // 3 points on each side plus the 16-point control makes the widget 22 points high.
    setContentsMargins(ringMargin, ringMargin, ringMargin, ringMargin);
    setFixedHeight(int(DockMapMetrics::thumb) + 2 * ringMargin);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus is shown by the ring drawn here, so the style's own focus frame has nothing to draw.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAccessibleName(QStringLiteral("Panel height"));
    connect(&state.panel(), &PanelStore::expandedSizeChanged, this, [this] { update(); });
    repaintOnThemeChange(state.preferences(), this);
}

QSize DockHeightSliderView::sizeHint() const
{
    // Preferred width is the map's 232 plus both ring margins, 238. The minimum, 2·16 + 6 = 38,
    // still leaves a 16-point track span.
    return QSize(int(DockMapMetrics::canvasWidth) + 2 * ringMargin, height());
}

QSize DockHeightSliderView::minimumSizeHint() const
{
    return QSize(int(DockMapMetrics::thumb) * 2 + 2 * ringMargin, height());
}

// Heights outside the range read as 0 or 1. std::clamp requires minH not above maxH. Example:
// range 200–600 and height 500 give 300/400 = 0.75.
double DockHeightSliderView::fraction(double height, double minH, double maxH)
{
    return (std::clamp(height, minH, maxH) - minH) / (maxH - minH);
}

// The centre travels from thumb/2 to width - thumb/2, so the thumb never leaves the control. Width
// 200 and fraction 0.75 give 8 + 184·0.75 = 146.
double DockHeightSliderView::thumbCentre(double width, double fraction)
{
    return DockMapMetrics::thumb / 2 + (width - DockMapMetrics::thumb) * fraction;
}

// Inverse of thumbCentre(). With width 200 and range 200–600, x = 146 gives 200 + 138/184·400 =
// 500. x = 0 is first clamped to 8 and gives 200. The negated test also returns none for a NaN
// span.
std::optional<double> DockHeightSliderView::heightAt(double x, double width, double minH, double maxH)
{
    const double half = DockMapMetrics::thumb / 2;
    const double span = width - DockMapMetrics::thumb;
    if (!(span > 0))
        return std::nullopt;
    const double clamped = std::min(std::max(x, half), width - half);
    return minH + (clamped - half) / span * (maxH - minH);
}

// Shift jumps straight to an end; otherwise Alt steps by 1 and no modifier by 8, clamped into
// range. Example: 500 with step -1 gives 492, and 596 with step +1 gives 600 under a 600 maximum.
double DockHeightSliderView::nudged(double height, int step, Qt::KeyboardModifiers mods, double minH,
                                    double maxH)
{
    if (mods & Qt::ShiftModifier)
        return step > 0 ? maxH : minH;
    const double size = (mods & Qt::AltModifier) ? DockMapMetrics::keyboardFineStep
                                                 : DockMapMetrics::keyboardStep;
    return std::min(std::max(height + size * step, minH), maxH);
}

QString DockHeightSliderView::accessibleValue(double height)
{
    return HandDrawnAccessible::wholeNumber(height) + QStringLiteral(" points");
}

// Only the height is replaced, unrounded; the width is reread from the store.
void DockHeightSliderView::writeHeight(double height)
{
    m_state.panel().setExpandedSize(QSizeF(m_state.panel().expandedSize().width(), height));
}

// The drag flag is set even when heightAt() returns none, so the knob still shows a drag. The
// explicit repaint covers the flag change when the height itself stays the same.
void DockHeightSliderView::dragTo(double x)
{
    m_dragging = true;
    const QRect control = controlRect();
    const double maxHeight = m_state.panel().maxExpandedHeight();
    // The pointer x is shifted from widget to control coordinates before it is converted.
    if (const auto height = heightAt(x - control.left(), control.width(), minHeight(), maxHeight))
        writeHeight(*height);
    update();
}

// A press alone already sets the height. Other buttons are ignored so the event reaches the
// parent.
void DockHeightSliderView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragTo(event->position().x());
}

// Moves act only during a left-button drag begun on this slider.
void DockHeightSliderView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    dragTo(event->position().x());
}

// Ending the drag only clears the flag and repaints the knob; the height was already written
// during the drag.
void DockHeightSliderView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        event->ignore();
        return;
    }
    m_dragging = false;
    update();
}

void DockHeightSliderView::keyPressEvent(QKeyEvent *event)
{
    // Up maps to +1, Down to -1, and any other key to 0, which passes the event on.
    const int step = event->key() == Qt::Key_Up ? 1 : event->key() == Qt::Key_Down ? -1 : 0;
    // A held key moves the height once: repeats pass on like keys the slider does not handle.
    if (step == 0 || !m_focused || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Each step starts from the stored height, so repeated presses accumulate in the store itself.
    writeHeight(nudged(m_state.panel().expandedSize().height(), step, event->modifiers(), minHeight(),
                       m_state.panel().maxExpandedHeight()));
    event->accept();
}

// The focus and hover flags only change how the knob is painted.
void DockHeightSliderView::focusInEvent(QFocusEvent *event)
{
    m_focused = true;
    update();
    QWidget::focusInEvent(event);
}

void DockHeightSliderView::focusOutEvent(QFocusEvent *event)
{
    m_focused = false;
    update();
    QWidget::focusOutEvent(event);
}

void DockHeightSliderView::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void DockHeightSliderView::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

// The thumb is placed from the stored height, so a drag the store clamps shows the clamped value.
void DockHeightSliderView::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_state.preferences().theme();
    const QRectF control = controlRect();
    const double width = control.width();
    const double midY = control.height() / 2;
    const double stored = m_state.panel().expandedSize().height();
    const double thumbX = thumbCentre(
        width, fraction(stored, minHeight(), m_state.panel().maxExpandedHeight()));

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // After translating to the control's top-left corner, all drawing below uses control
    // coordinates.
    p.translate(control.topLeft());

    const double track = DockMapMetrics::trackHeight;
    fillCapsule(p, QRectF(0, midY - track / 2, width, track), theme.hoverBg());
    // The accent fill runs from the track's start to the thumb centre and is skipped when that
    // length is not positive.
    if (thumbX > 0)
        fillCapsule(p, QRectF(0, midY - track / 2, thumbX, track), theme.accent());

    const QPointF centre(thumbX, midY);
    HandDrawnKnob{m_focused, m_hovering, m_dragging}.paint(p, theme, centre, DockMapMetrics::thumb);
}

} // namespace wendlark
