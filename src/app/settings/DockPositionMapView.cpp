/*
 * The position map widget. It draws each screen's outline from a DisplayGeometry rebuilt from the
 * environment's screen layout on every use, and it owns the dot. Changes flow one way: dot input
 * goes to dragDotTo() or nudge(), then to the panel store's setPanelPosition(), whose
 * panelPositionChanged signal calls placeDot(). placeDot() maps the stored position back onto the
 * canvas and moves the dot. Screen additions, removals, primary changes and geometry changes all
 * end in the same placeDot(). An accessibility factory, installed once, exposes the dot as a
 * slider whose value is the stored position.
 */
#include "settings/DockPositionMapView.h"

#include "settings/DockMapMetrics.h"
#include "settings/DockPositionDot.h"
#include "settings/HandDrawnAccessible.h"
#include "state/LarkState.h"
#include "style/LarkRadius.h"
#include "views/controls/ThemeChanges.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace wendlark {

namespace {

// The map is found through the dot's parent widget. Anything that is not a dot inside a map gets
// null and is left to other factories.
QAccessibleInterface *dotAccessible(const QString &, QObject *object)
{
    auto *dot = qobject_cast<DockPositionDot *>(object);
    if (!dot)
        return nullptr;
    auto *map = qobject_cast<DockPositionMapView *>(dot->parentWidget());
    if (!map)
        return nullptr;
    return new HandDrawnAccessible(dot, QAccessible::Slider, [map] {
        return DockPositionMapView::accessibleValue(map->state().panel().panelPosition());
    });
}

} // namespace

DockPositionMapView::DockPositionMapView(LarkState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_dot(new DockPositionDot(state.preferences(), this))
{
    // A function-local static runs once, so the factory is installed once per process.
    static const bool accessibleInstalled = (QAccessible::installFactory(dotAccessible), true);
    Q_UNUSED(accessibleInstalled);

    setFixedSize(int(DockMapMetrics::canvasWidth), int(DockMapMetrics::canvasHeight));
    repaintOnThemeChange(state.preferences(), this);
    // Every stored-position change, whatever its source, moves the dot.
    connect(&state.panel(), &PanelStore::panelPositionChanged, this, &DockPositionMapView::placeDot);

    // Screen space is measured from the primary screen, so a new primary moves every frame too.
    auto *app = qGuiApp;
    // A new screen's geometry is watched before the map redraws, so its later resizes are caught
    // too.
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watchScreen(screen);
        screensChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &DockPositionMapView::screensChanged);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &DockPositionMapView::screensChanged);
    // Screens present at construction are watched here; later ones are added through screenAdded.
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        watchScreen(screen);
    // Places the dot once now, since no signal has fired yet.
    placeDot();
}

QWidget *DockPositionMapView::dot() const
{
    return m_dot;
}

bool DockPositionMapView::isDragging() const
{
    return m_dot->isDragging();
}

QSize DockPositionMapView::sizeHint() const
{
    return QSize(int(DockMapMetrics::canvasWidth), int(DockMapMetrics::canvasHeight));
}

// Frames keep the layout's order. An empty layout yields the geometry's fallback frame.
DisplayGeometry DockPositionMapView::displayGeometry() const
{
    QList<ScreenRect> frames;
    const ScreenLayout layout = m_state.environment().screens();
    for (const ScreenLayout::Screen &screen : layout.screens())
        frames.append(screen.frame);
    return DisplayGeometry(frames);
}

// Example with a union of (0,0)–(1440,900): position (1436, 450) with dx = +1 and no modifiers
// gives 1444, clamped to 1440. Shift with dx = -1 and dy = +1 gives (0, 900).
QPointF DockPositionMapView::nudged(QPointF position, int dx, int dy, Qt::KeyboardModifiers mods,
                                    const DisplayGeometry &geo)
{
    const ScreenRect &bounds = geo.unionRect();
    QPointF next = position;
    if (mods & Qt::ShiftModifier) {
        if (dx != 0)
            next.setX(dx > 0 ? bounds.maxX() : bounds.minX());
        if (dy != 0)
            next.setY(dy > 0 ? bounds.maxY() : bounds.minY());
    } else {
        const double step = (mods & Qt::AltModifier) ? DockMapMetrics::keyboardFineStep
                                                     : DockMapMetrics::keyboardStep;
        next += QPointF(step * dx, step * dy);
    }
    return geo.clampToUnion(next);
}

QString DockPositionMapView::accessibleValue(QPointF position)
{
    return HandDrawnAccessible::wholeNumber(position.x()) + QStringLiteral(", ")
         + HandDrawnAccessible::wholeNumber(position.y());
}

// The map point is converted to screen space, then clamped. A drag past the map's edge pins the
// position to the union's border.
void DockPositionMapView::dragDotTo(QPointF mapPoint)
{
    const DisplayGeometry geo = displayGeometry();
    m_state.panel().setPanelPosition(geo.clampToUnion(geo.screenPoint(mapPoint)));
    // The edge hints follow the dot even when the position did not change.
    update();
}

void DockPositionMapView::nudge(int dx, int dy, Qt::KeyboardModifiers mods)
{
    // Nudges start from the stored position, not from where the dot is drawn.
    m_state.panel().setPanelPosition(
        nudged(m_state.panel().panelPosition(), dx, dy, mods, displayGeometry()));
}

void DockPositionMapView::placeDot()
{
    // The stored position is mapped through fresh geometry, so a screen change alone is enough to
    // move the dot.
    m_dot->placeCentre(displayGeometry().mapPoint(m_state.panel().panelPosition()));
    update();
}

void DockPositionMapView::watchScreen(QScreen *screen)
{
    // One connection per screen; each geometry change re-places the dot.
    connect(screen, &QScreen::geometryChanged, this, &DockPositionMapView::screensChanged);
}

void DockPositionMapView::screensChanged()
{
    // Every drawing reads the screens afresh, so placing the dot anew and drawing again is all a
    // change of the desktop's screens needs.
    placeDot();
}

void DockPositionMapView::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_state.preferences().theme();
    // The geometry is rebuilt here as well, so the outlines match the screens present now.
    const DisplayGeometry geo = displayGeometry();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    QPen outline(theme.mapStroke(), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dashes in line widths; at width 1 that is points.
    outline.setDashPattern({DockMapMetrics::dash[0], DockMapMetrics::dash[1]});
    outline.setMiterLimit(10);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    for (const QRectF &r : geo.displayRects())
        p.drawRoundedRect(r, LarkRadius::xs, LarkRadius::xs);

    if (isDragging()) {
        p.setPen(Qt::NoPen);
        // Hints are computed from the stored position mapped back onto the map, so the lit edges
        // show where the clamped position is, not the raw pointer.
        const QList<QRectF> hints = geo.edgeHints(geo.mapPoint(m_state.panel().panelPosition()));
        for (const QRectF &hint : hints)
            p.fillRect(hint, theme.accent());
    }
}

} // namespace wendlark
