/*
 * Draws the collapsed panel and keeps its status capsule in step with the tabs. The constructor
 * subscribes to the panel's edge and corner, to the theme and to the tab list. On each sessions
 * change, watchSessions rewires the per-session signals and refreshStatus recomputes the kind. The
 * pulse starts or stops only when attention begins or ends while the widget is visible, and
 * showEvent and hideEvent bring it back in line. The breathing and settle animations both write
 * through setCapsuleOpacity, which paintEvent reads.
 */
#include "views/frame/PillView.h"

#include "geometry/PanelGeometry.h"
#include "models/TerminalSession.h"
#include "models/PreferencesStore.h"
#include "state/PanelStore.h"
#include "state/TabList.h"
#include "style/TimingCurve.h"
#include "views/controls/ThemeChanges.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QStyle>
#include <QVariantAnimation>

#include <algorithm>

namespace wendlark {

namespace {

// Leading and trailing flags let QStyle::alignedRect mirror the corner under a right-to-left
// layout.
Qt::Alignment alignmentOf(PillCorner corner)
{
    switch (corner) {
    case PillCorner::topLeading: return Qt::AlignTop | Qt::AlignLeading;
    case PillCorner::topTrailing: return Qt::AlignTop | Qt::AlignTrailing;
    case PillCorner::bottomLeading: return Qt::AlignBottom | Qt::AlignLeading;
    case PillCorner::bottomTrailing: return Qt::AlignBottom | Qt::AlignTrailing;
    }
    // Reached only for a value outside the enum.
    return Qt::AlignTop | Qt::AlignLeading;
}

struct CornerRadii {
    qreal topLeft = 0;
    qreal topRight = 0;
    qreal bottomRight = 0;
    qreal bottomLeft = 0;
};

// Square against the docked edge; the exposed corners as round as the bar allows (the shape
// limits an oversized radius to half the bar's thickness).
CornerRadii radiiFor(ScreenEdge edge, const QSizeF &bar)
{
    // Half the shorter side makes the exposed ends fully round; for example, a bar 12 wide and 48
    // tall gets r = 6.
    const qreal r = std::min(bar.width(), bar.height()) / 2;
    switch (edge) {
    // On the left edge the two left corners stay square and the two right ones are rounded.
    case ScreenEdge::left: return {0, r, r, 0};
    case ScreenEdge::right: return {r, 0, 0, r};
    case ScreenEdge::top: return {0, 0, r, r};
    case ScreenEdge::bottom: return {r, r, 0, 0};
    }
    return {};
}

QPainterPath roundedPath(const QRectF &rect, const CornerRadii &r)
{
    QPainterPath path;
    // Traces the rectangle clockwise from the top edge, adding an arc only where a radius is
    // positive so zero corners stay sharp. Each arc's angles are in degrees from three o'clock,
    // with a negative sweep going clockwise.
    path.moveTo(rect.left() + r.topLeft, rect.top());
    path.lineTo(rect.right() - r.topRight, rect.top());
    if (r.topRight > 0)
        path.arcTo(rect.right() - 2 * r.topRight, rect.top(), 2 * r.topRight, 2 * r.topRight, 90, -90);
    path.lineTo(rect.right(), rect.bottom() - r.bottomRight);
    if (r.bottomRight > 0)
        path.arcTo(rect.right() - 2 * r.bottomRight, rect.bottom() - 2 * r.bottomRight,
                   2 * r.bottomRight, 2 * r.bottomRight, 0, -90);
    path.lineTo(rect.left() + r.bottomLeft, rect.bottom());
    if (r.bottomLeft > 0)
        path.arcTo(rect.left(), rect.bottom() - 2 * r.bottomLeft, 2 * r.bottomLeft, 2 * r.bottomLeft,
                   270, -90);
    path.lineTo(rect.left(), rect.top() + r.topLeft);
    if (r.topLeft > 0)
        path.arcTo(rect.left(), rect.top(), 2 * r.topLeft, 2 * r.topLeft, 180, -90);
    path.closeSubpath();
    return path;
}

CornerRadii insetRadii(const CornerRadii &r, qreal inset)
{
    // Shrinks each rounded corner by the inset, clamped at zero, so the border's arc stays
    // concentric with the fill; for example, radius 6 with inset 0.5 gives 5.5. Square corners
    // stay 0.
    auto in = [inset](qreal radius) { return radius > 0 ? std::max<qreal>(0, radius - inset) : 0; };
    return {in(r.topLeft), in(r.topRight), in(r.bottomRight), in(r.bottomLeft)};
}

QColor statusColor(PillStatus::Kind kind, const LarkTheme &theme)
{
    switch (kind) {
    case PillStatus::Kind::attention: return theme.dotAttn();
    case PillStatus::Kind::live: return theme.dotLive();
    case PillStatus::Kind::idle: return theme.dotIdle();
    }
    return theme.dotIdle();
}

} // namespace

PillView::PillView(const PanelStore &panel, const TabList &tabs, const PreferencesStore &preferences,
                   QWidget *parent)
    : QWidget(parent)
    , m_panel(panel)
    , m_tabs(tabs)
    , m_preferences(preferences)
    , m_breath(new QVariantAnimation(this))
    , m_settle(new QPropertyAnimation(this, "capsuleOpacity", this))
{
    // The pill never takes pointer input; clicks pass through to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);

    // Two breaths (down and back up) per loop; the curve itself comes from PillStatus.
    m_breath->setStartValue(0.0);
    // The end value equals the duration, so the animated value is the elapsed milliseconds within
    // a 4000 ms loop. Cycle 0 dims and cycle 1 brightens, so each loop restarts at full opacity
    // without a jump.
    m_breath->setEndValue(double(2 * PillStatus::breathMs));
    m_breath->setDuration(int(2 * PillStatus::breathMs));
    // A loop count of -1 repeats until setPulse or hideEvent stops it.
    m_breath->setLoopCount(-1);
    connect(m_breath, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        setCapsuleOpacity(PillStatus::breathingOpacity(qint64(value.toDouble())));
    });
    // Animates the capsuleOpacity property, so every step goes through setCapsuleOpacity and
    // repaints.
    m_settle->setDuration(settleMs);
    m_settle->setEasingCurve(TimingCurve::easingCurve(TimingCurve::Curve::easeInOut));

    auto repaint = [this] { update(); };
    connect(&m_panel, &PanelStore::dockedEdgeChanged, this, repaint);
    connect(&m_panel, &PanelStore::pillCornerChanged, this, repaint);
    repaintOnThemeChange(m_preferences, this);
    connect(&m_tabs, &TabList::sessionsChanged, this, [this] {
        // Rewiring comes first, so refreshStatus reads the new session list.
        watchSessions();
        refreshStatus();
    });
    watchSessions();
    refreshStatus();
}

QSize PillView::sizeHint() const
{
    return PanelGeometry::pillSize(m_panel.dockedEdge()).toSize();
}

QRectF PillView::barRect() const
{
    // The pill's fixed size for the docked edge, placed in the configured corner of a possibly
    // larger widget.
    const QSize size = PanelGeometry::pillSize(m_panel.dockedEdge()).toSize();
    return QStyle::alignedRect(layoutDirection(), alignmentOf(m_panel.pillCorner()), size, rect());
}

QRectF PillView::capsuleRect() const
{
    const ScreenEdge edge = m_panel.dockedEdge();
    const QRectF bar = barRect();
    const QSizeF size = PillStatus::capsuleSize(edge);
    QRectF capsule(QPointF(), size);
    // moveCenter fixes the cross axis, and the following move sets the other axis. Example: on a
    // vertical edge with the bar's bottom at 100, the upright 6×16 capsule spans 78 to 94. On
    // horizontal edges it sits at the trailing end, which is the left under right-to-left layout.
    if (PanelGeometry::isVerticalEdge(edge)) {
        capsule.moveCenter(QPointF(bar.center().x(), 0));
        capsule.moveBottom(bar.bottom() - PillStatus::capsuleInset);
    } else {
        capsule.moveCenter(QPointF(0, bar.center().y()));
        if (layoutDirection() == Qt::RightToLeft)
            capsule.moveLeft(bar.left() + PillStatus::capsuleInset);
        else
            capsule.moveRight(bar.right() - PillStatus::capsuleInset);
    }
    return capsule;
}

void PillView::watchSessions()
{
    // Drops every connection from the previously watched sessions to this view before
    // reconnecting. Without this, a session kept across a change would trigger refreshStatus
    // twice.
    for (const QPointer<TerminalSession> &session : std::as_const(m_watched)) {
        if (session)
            disconnect(session, nullptr, this, nullptr);
    }
    m_watched.clear();
    for (TerminalSession *session : m_tabs.sessions()) {
        connect(session, &TerminalSession::effectiveStatusChanged, this, &PillView::refreshStatus);
        // Lets a deleted session change the summary; refreshStatus skips any watched pointer that
        // has become null.
        connect(session, &QObject::destroyed, this, &PillView::refreshStatus);
        m_watched.append(session);
    }
}

void PillView::refreshStatus()
{
    QList<SessionStatus> statuses;
    for (const QPointer<TerminalSession> &session : std::as_const(m_watched)) {
        if (session)
            statuses.append(session->effectiveStatus());
    }
    const PillStatus::Kind kind = PillStatus::kindOf(statuses);
    // Only crossing into or out of attention touches the pulse. A live-to-idle change just
    // repaints with the new colour. While hidden, showEvent resynchronises later.
    const bool attentionChanged = (kind == PillStatus::Kind::attention)
                               != (m_kind == PillStatus::Kind::attention);
    m_kind = kind;
    if (attentionChanged && isVisible())
        setPulse(kind == PillStatus::Kind::attention);
    update();
}

void PillView::setPulse(bool pulse)
{
    // The guard makes repeated calls harmless. Both animations stop so that only one ever writes
    // the opacity.
    if (pulse == m_pulse)
        return;
    m_pulse = pulse;
    m_settle->stop();
    m_breath->stop();
    if (pulse) {
        m_breath->start();
        return;
    }
    // The settle starts from wherever the breathing left off, for example 0.5 rising to 1 over
    // settleMs, so there is no jump. A capsule already at full opacity needs none.
    if (m_capsuleOpacity < 1) {
        m_settle->setStartValue(m_capsuleOpacity);
        m_settle->setEndValue(1.0);
        m_settle->start();
    }
}

void PillView::setCapsuleOpacity(qreal opacity)
{
    m_capsuleOpacity = opacity;
    update();
}

void PillView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Resumes the breathing if a tab waited for attention while the pill was hidden.
    setPulse(m_kind == PillStatus::Kind::attention);
}

void PillView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden pill keeps no animation running; showing it again restarts the breathing.
    m_breath->stop();
    m_settle->stop();
    m_pulse = false;
    // m_pulse is reset so the next setPulse(true) from showEvent is not short-circuited, and the
    // opacity is reset so no settle is needed on showing.
    m_capsuleOpacity = 1;
}

void PillView::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_preferences.theme();
    const ScreenEdge edge = m_panel.dockedEdge();
    const QRectF bar = barRect();
    const CornerRadii radii = radiiFor(edge, bar.size());

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(bar, radii), theme.pillBg());

    // A 1 pt border inside the edge: its centre line runs half a point in.
    const qreal half = 0.5;
    painter.setPen(QPen(theme.pillBorder(), 1));
    painter.setBrush(Qt::NoBrush);
    // Insetting the radii by the same half point keeps the border's curves parallel to the filled
    // shape.
    painter.drawPath(roundedPath(bar.adjusted(half, half, -half, -half), insetRadii(radii, half)));

    const QRectF capsule = capsuleRect();
    // Half the shorter side gives pill-shaped ends; for example, a 6×16 capsule gets radius 3.
    const qreal capsuleRadius = std::min(capsule.width(), capsule.height()) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(statusColor(m_kind, theme));
    // Opacity is set only after the bar and border are drawn, so only the capsule fades.
    painter.setOpacity(m_capsuleOpacity);
    painter.drawRoundedRect(capsule, capsuleRadius, capsuleRadius);
}

} // namespace wendlark
