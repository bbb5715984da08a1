/*
 * Switches the panel between the pill and the expanded view with an animated transition. Changes
 * to the panel store's expanded flag and transition phase go through scheduleSync, which gathers
 * them into a single sync on the next event-loop turn. sync asks WendlarkViewPresenter for the
 * target child and opacity, takes pictures of the leaving and arriving children, hides both real
 * children, and has RootTransitionOverlay paint the pictures while m_motionClock advances. When
 * the clock finishes, or a new sync interrupts it, settle hides the overlay and shows the current
 * child. shape gives the window the outline of the child shown, and shapeChanged fires whenever
 * that outline may change.
 */
#include "panel/WendlarkView.h"

#include "geometry/PanelGeometry.h"
#include "panel/ExpandedView.h"
#include "state/LarkState.h"
#include "style/LarkRadius.h"
#include "views/frame/PillView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QTimer>
#include <QVariantAnimation>

namespace wendlark {

using WendlarkViewPresenter::Child;
using WendlarkViewPresenter::Motion;
using WendlarkViewPresenter::Transition;

// Pictures of the children, each scaled about the centre and faded by the motion's progress.
class RootTransitionOverlay : public QWidget {
public:
    struct Layer {
        QPixmap picture;
        Transition transition;
    };

    explicit RootTransitionOverlay(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("rootTransitionOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    // Starts at progress 0 and raises itself above both children.
    void begin(QList<Layer> layers)
    {
        m_layers = std::move(layers);
        m_progress = 0;
        show();
        raise();
        update();
    }
    void setProgress(double progress)
    {
        m_progress = progress;
        update();
    }
    void end()
    {
        hide();
        m_layers.clear();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = QRectF(rect()).center();
        for (const Layer &layer : std::as_const(m_layers)) {
            // Every layer takes its own opacity and scale from its Transition at the shared
            // progress. Layers that are fully faded or have an empty picture are skipped.
            const qreal opacity = layer.transition.opacityAt(m_progress);
            if (opacity <= 0 || layer.picture.isNull())
                continue;
            const qreal scale = layer.transition.scaleAt(m_progress);
            p.save();
            p.setOpacity(opacity);
            // Translating to the centre, scaling, then translating back scales the picture about
            // the widget's centre rather than its top-left corner.
            p.translate(centre);
            p.scale(scale, scale);
            p.translate(-centre);
            p.drawPixmap(QRectF(rect()), layer.picture, QRectF(layer.picture.rect()));
            p.restore();
        }
    }

private:
    QList<Layer> m_layers;
    double m_progress = 0;
};

WendlarkView::WendlarkView(LarkState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_pill(new PillView(state.panel(), state.tabs(), state.preferences(), this))
    , m_expanded(new ExpandedView(state, this))
    , m_overlay(new RootTransitionOverlay(this))
    , m_motionClock(new QVariantAnimation(this))
{
    // startMotion sets the end value equal to the duration, so the clock's value is the elapsed
    // time in milliseconds, and m_motion.progressAt turns that into the overlay's progress.
    m_motionClock->setStartValue(0);
    connect(m_motionClock, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_overlay->setProgress(m_motion.progressAt(value.toInt()));
    });
    // settle runs before transitionFinished, so listeners find the overlay gone and the real child
    // in place.
    connect(m_motionClock, &QVariantAnimation::finished, this, [this] {
        settle();
        emit transitionFinished();
    });
    // The phase and the child change in separate signals of one step; both are taken together.
    connect(&state.panel(), &PanelStore::isExpandedChanged, this, &WendlarkView::scheduleSync);
    connect(&state.panel(), &PanelStore::transitionPhaseChanged, this, &WendlarkView::scheduleSync);
    connect(&state.panel(), &PanelStore::dockedEdgeChanged, this, &WendlarkView::shapeChanged);
    connect(&state.panel(), &PanelStore::pillCornerChanged, this, &WendlarkView::shapeChanged);
    // The starting child, phase and opacity are taken as already shown, with no motion, and settle
    // shows that child directly.
    m_shownChild = WendlarkViewPresenter::childFor(state.panel().isExpanded());
    m_shownPhase = state.panel().transitionPhase();
    m_shownOpacity = WendlarkViewPresenter::opacityOf(m_shownChild, m_shownPhase);
    settle();
}

WendlarkView::~WendlarkView() = default;

QWidget *WendlarkView::transitionOverlay() const
{
    return m_overlay;
}

bool WendlarkView::isTransitionRunning() const
{
    return m_motionClock->state() == QAbstractAnimation::Running;
}

QWidget *WendlarkView::widgetFor(Child child) const
{
    return child == Child::expanded ? static_cast<QWidget *>(m_expanded) : m_pill;
}

void WendlarkView::scheduleSync()
{
    // Several signals in one step schedule just one sync. The flag is cleared inside the timer
    // callback, so a change after that sync schedules another.
    if (m_syncPending)
        return;
    m_syncPending = true;
    QTimer::singleShot(0, this, [this] {
        m_syncPending = false;
        sync();
    });
}

QPixmap WendlarkView::pictureOf(QWidget *child)
{
    // A hidden child is shown for the picture only: the real one stays hidden under the overlay.
    const bool wasHidden = child->isHidden();
    if (wasHidden)
        child->show();
    const QPixmap picture = child->grab();
    if (wasHidden)
        child->hide();
    return picture;
}

void WendlarkView::sync()
{
    const Child target = WendlarkViewPresenter::childFor(m_state.panel().isExpanded());
    const TransitionPhase phase = m_state.panel().transitionPhase();
    // Whether the phase moved, together with the reduce-motion setting, is all motionFor uses to
    // choose the motion. m_shownPhase is updated straight away.
    const bool phaseChanged = phase != m_shownPhase;
    const qreal targetOpacity = WendlarkViewPresenter::opacityOf(target, phase);
    const bool reduce = m_state.panel().reduceMotion();
    m_lastMotion = WendlarkViewPresenter::motionFor(phaseChanged, reduce);
    m_shownPhase = phase;
    // A motion still running ends where it was going before the next one starts.
    if (isTransitionRunning()) {
        m_motionClock->stop();
        settle();
    }
    // There is no animation when the motion kind is none, when the view is hidden or when it has
    // no size. Then no layers are built, and settle applies the new child and opacity at once.
    const bool animate = m_lastMotion.kind != Motion::Kind::none && isVisible() && !size().isEmpty();

    QList<RootTransitionOverlay::Layer> layers;
    if (target != m_shownChild) {
        if (animate) {
            QWidget *leaving = widgetFor(m_shownChild);
            // A child that was already fully faded adds no leaving layer. Otherwise the removal
            // starts from the opacity the child actually had, so a shown opacity of 0.5 halves the
            // removal's starting opacity.
            if (m_shownOpacity > 0) {
                Transition out = WendlarkViewPresenter::removal(m_shownChild, reduce);
                out.fromOpacity *= m_shownOpacity;
                layers.append({pictureOf(leaving), out});
            }
            Transition in = WendlarkViewPresenter::insertion(target, reduce);
            // The arriving layer ends at the insertion's own end opacity scaled by the target
            // opacity.
            in.toOpacity *= targetOpacity;
            layers.append({pictureOf(widgetFor(target)), in});
        }
        m_shownChild = target;
    } else if (animate && targetOpacity != m_shownOpacity) {
        // Same child with a new opacity: a single layer carries the change from the shown opacity
        // to the target one.
        layers.append({pictureOf(widgetFor(target)), Transition{1, 1, m_shownOpacity, targetOpacity}});
    }
    m_shownOpacity = targetOpacity;

    if (layers.isEmpty()) {
        settle();
        return;
    }
    // Both real children stay hidden while the overlay plays, so only the pictures are seen.
    // shapeChanged lets the window take the new outline as the motion starts.
    m_pill->hide();
    m_expanded->hide();
    m_overlay->begin(layers);
    startMotion(m_lastMotion);
    emit shapeChanged();
}

// The end value equals the duration, so the value the clock reports is the elapsed time in
// milliseconds.
void WendlarkView::startMotion(const Motion &motion)
{
    m_motion = motion;
    m_motionClock->setEndValue(motion.durationMs);
    m_motionClock->setDuration(motion.durationMs);
    m_motionClock->start();
}

// Ends any overlay and shows the current child only while its opacity is above zero, so a fully
// faded phase leaves both children hidden.
void WendlarkView::settle()
{
    m_overlay->end();
    QWidget *shown = widgetFor(m_shownChild);
    QWidget *other = widgetFor(m_shownChild == Child::expanded ? Child::pill : Child::expanded);
    // Hidden first, so the terminal is laid out only in a visible, full-size panel.
    other->hide();
    shown->setVisible(m_shownOpacity > 0);
    emit shapeChanged();
}

namespace {

// The rounded outline becomes a polygon and then an integer region, so the window shape's corners
// fall on whole pixels.
QRegion roundedRegion(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

// The expanded card uses the full rect with the xl radius. The pill's outline is its bar with
// fully round ends, radius half the shorter side, joined with a square half on the docked side.
// Example: a bar 40 wide and 200 tall docked left gets radius 20, and its left half, 20 wide, is
// square.
QRegion WendlarkView::shape() const
{
    if (m_shownChild == Child::expanded)
        return roundedRegion(QRectF(rect()), LarkRadius::xl);
    const QRectF bar = m_pill->barRect();
    const qreal radius = std::min(bar.width(), bar.height()) / 2;
    // The half towards the docked edge stays square.
    QRectF square = bar;
    switch (m_state.panel().dockedEdge()) {
    case ScreenEdge::left: square.setWidth(bar.width() / 2); break;
    case ScreenEdge::right: square.setLeft(bar.center().x()); break;
    case ScreenEdge::top: square.setHeight(bar.height() / 2); break;
    case ScreenEdge::bottom: square.setTop(bar.center().y()); break;
    }
    return roundedRegion(bar, radius) | QRegion(square.toAlignedRect());
}

// The pill, the expanded view and the overlay all share the full rect, so the pictures taken at
// that size land exactly over the children.
void WendlarkView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_pill->setGeometry(rect());
    m_expanded->setGeometry(rect());
    m_overlay->setGeometry(rect());
    emit shapeChanged();
}

} // namespace wendlark
