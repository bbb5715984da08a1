/*
 * Draws the expanded panel as a rounded card and lays out its children. The children are a
 * dragging header with the window buttons, a terminal frame topped by a corner-rounding overlay,
 * and resize handles. The constructor ties state signals to three updaters: session changes
 * re-point the terminal and the title's repaint, docked-edge changes rebuild the handles, and
 * appearance changes recolour. layoutChildren places everything from PanelContentLayout on each
 * resize, and paintEvent draws the card and the elided title. The state is held through a
 * QPointer, and most methods do nothing once it is gone.
 */
#include "ExpandedPanelView.h"

#include "DragHandleView.h"
#include "LarkRadius.h"
#include "LarkState.h"
#include "LarkType.h"
#include "ResizeHandleView.h"
#include "TerminalSession.h"
#include "TerminalSessionView.h"
#include "TrafficLightButtonsView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace wendlark {

namespace {

// The card's outline is a 0.5-point stroke; the card is inset by half of it so the stroke stays
// inside the widget.
constexpr qreal hairline = 0.5;
constexpr qreal terminalRadius = LarkRadius::md;
constexpr int buttonsLeading = 14;
using PanelContentLayout::headerHeight;

// Rounds the terminal's corners: paints the card's colour outside a rounded rectangle and a faint
// edge along it, over the terminal, without taking the pointer.
class TerminalCorners : public QWidget {
public:
    // Passes the pointer through to the terminal beneath it. Without a system background, only the
    // painted corners cover the terminal.
    TerminalCorners(LarkState *state, QWidget *parent) : QWidget(parent), m_state(state)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_state)
            return;
        const LarkTheme theme = m_state->theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Subtracting the rounded rectangle from the full one leaves the four corner slivers,
        // which take the card's L0 colour.
        QPainterPath outside;
        outside.addRect(rect());
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()), terminalRadius, terminalRadius);
        p.fillPath(outside.subtracted(inside), theme.L0());
        p.setPen(QPen(theme.stroke1(), 1));
        // Inset by half a point so the 1-point edge falls wholly inside the overlay.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), terminalRadius,
                          terminalRadius);
    }

private:
    QPointer<LarkState> m_state;
};

// A handle is kept unless it moves the docked edge. Docked left, for instance, drops every edge
// for which movesLeft holds.
bool handleAllowed(ResizeEdge edge, ScreenEdge docked)
{
    switch (docked) {
    case ScreenEdge::left:
        return !movesLeft(edge);
    case ScreenEdge::right:
        return !movesRight(edge);
    case ScreenEdge::top:
        return !movesTop(edge);
    case ScreenEdge::bottom:
        return !movesBottom(edge);
    }
    // Reached only for a ScreenEdge value outside the four cases, which keeps all handles.
    return true;
}

// Sides are full-length strips t thick, and corners are t × t squares over their ends. At 400 ×
// 300 with t = 12, the right strip is (388, 0, 12, 300).
QRect handleRect(ResizeEdge edge, const QSize &size, int t)
{
    const int w = size.width();
    const int h = size.height();
    switch (edge) {
    case ResizeEdge::right:
        return QRect(w - t, 0, t, h);
    case ResizeEdge::bottom:
        return QRect(0, h - t, w, t);
    case ResizeEdge::left:
        return QRect(0, 0, t, h);
    case ResizeEdge::top:
        return QRect(0, 0, w, t);
    case ResizeEdge::topLeft:
        return QRect(0, 0, t, t);
    case ResizeEdge::topRight:
        return QRect(w - t, 0, t, t);
    case ResizeEdge::bottomLeft:
        return QRect(0, h - t, t, t);
    case ResizeEdge::bottomRight:
        return QRect(w - t, h - t, t, t);
    }
    return QRect();
}

} // namespace

ExpandedPanelView::ExpandedPanelView(LarkState *state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    // The terminal area and the corner overlay are children of the frame. The overlay is made
    // last, so it starts above the terminal.
    m_header = new DragHandleView(state, this);
    m_buttons = new TrafficLightButtonsView(state, this);
    m_terminalFrame = new QWidget(this);
    m_terminalFrame->setAutoFillBackground(true);
    m_terminalArea = new TerminalSessionView(state->activeSession(), m_terminalFrame);
    m_corners = new TerminalCorners(state, m_terminalFrame);

    connect(state, &LarkState::activeSessionIDChanged, this, &ExpandedPanelView::showActiveSession);
    connect(state, &LarkState::sessionsChanged, this, &ExpandedPanelView::showActiveSession);
    connect(state, &LarkState::dockedEdgeChanged, this, &ExpandedPanelView::rebuildHandles);
    connect(state, &LarkState::appearanceChanged, this, &ExpandedPanelView::applyAppearance);
    // The initial calls run after the connections, so the view starts with the current colours,
    // session and handles.
    applyAppearance();
    showActiveSession();
    rebuildHandles();
}

QRect ExpandedPanelView::terminalRect() const
{
    return PanelContentLayout::terminalFrame(size(), tabLayout()).toRect();
}

QList<ResizeEdge> ExpandedPanelView::handleEdges() const
{
    QList<ResizeEdge> edges;
    for (const ResizeHandleView *handle : m_handles)
        edges.append(handle->edge());
    return edges;
}

void ExpandedPanelView::showActiveSession()
{
    TerminalSession *session = m_state ? m_state->activeSession() : nullptr;
    // The previous session's title connection is dropped first, so only the active session's title
    // changes trigger repaints.
    disconnect(m_titleConnection);
    if (session) {
        m_titleConnection = connect(session, &TerminalSession::titleChanged, this,
                                    qOverload<>(&QWidget::update));
        m_terminalArea->setSession(session);
    }
    // With no session the terminal area keeps whatever session it had last, but the frame that
    // holds it is hidden.
    m_terminalFrame->setVisible(session != nullptr);
    update();
}

void ExpandedPanelView::applyAppearance()
{
    if (!m_state)
        return;
    // The terminal's own background fills the padding around its text.
    QPalette palette = m_terminalFrame->palette();
    // The frame's window colour is the terminal background, so the gap between frame and terminal
    // area matches the terminal.
    palette.setColor(QPalette::Window, m_state->theme().nsTermBg());
    m_terminalFrame->setPalette(palette);
    update();
    m_corners->update();
}

void ExpandedPanelView::rebuildHandles()
{
    // The handles are deleted and rebuilt on each docked-edge change. Without a state none remain.
    qDeleteAll(m_handles);
    m_handles.clear();
    if (!m_state)
        return;
    for (const ResizeEdge edge : allResizeEdges) {
        if (!handleAllowed(edge, m_state->dockedEdge()))
            continue;
        auto *handle = new ResizeHandleView(edge, m_state, this);
        handle->setGeometry(handleRect(edge, size(), handleThickness));
        handle->show();
        m_handles.append(handle);
    }
}

void ExpandedPanelView::layoutChildren()
{
    m_header->setGeometry(0, 0, width(), headerHeight);
    // Centres the buttons vertically in the header, 14 points from the left.
    m_buttons->move(buttonsLeading, (headerHeight - m_buttons->height()) / 2);
    m_terminalFrame->setGeometry(terminalRect());
    const QRectF area = PanelContentLayout::terminalArea(size(), tabLayout());
    // The terminal area is a child of the frame, so its rect is moved from view coordinates into
    // the frame's coordinates.
    m_terminalArea->setGeometry(area.translated(-terminalRect().topLeft()).toRect());
    m_corners->setGeometry(m_terminalFrame->rect());
    // Keeps the corner overlay above the terminal area after every layout.
    m_corners->raise();
    for (ResizeHandleView *handle : std::as_const(m_handles))
        handle->setGeometry(handleRect(handle->edge(), size(), handleThickness));
}

void ExpandedPanelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

TabLayout ExpandedPanelView::tabLayout() const
{
    // Without a state the layout is computed as for the top bar.
    return m_state ? m_state->tabLayout() : TabLayout::topBar;
}

QString ExpandedPanelView::activeTitle() const
{
    const TerminalSession *session = m_state ? m_state->activeSession() : nullptr;
    return session ? session->title() : QString();
}

void ExpandedPanelView::paintEvent(QPaintEvent *)
{
    if (!m_state)
        return;
    const LarkTheme theme = m_state->theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF card = QRectF(rect()).adjusted(hairline / 2, hairline / 2, -hairline / 2,
                                                -hairline / 2);
    QPainterPath shape;
    shape.addRoundedRect(card, LarkRadius::xl, LarkRadius::xl);
    p.fillPath(shape, theme.L0());
    p.setPen(QPen(theme.stroke0(), hairline));
    p.drawPath(shape);
    // A highlight along the upper rim that fades out halfway down.
    QLinearGradient rim(card.topLeft(), QPointF(card.left(), card.center().y()));
    rim.setColorAt(0, theme.innerHighlight());
    rim.setColorAt(1, Qt::transparent);
    p.setPen(QPen(QBrush(rim), hairline));
    p.drawPath(shape);

    // The title is shown as plain text, whatever the shell set it to.
    const int sideRoom = buttonsLeading + m_buttons->width() + 12;
    const QRect titleRect(sideRoom, 0, width() - 2 * sideRoom, headerHeight);
    p.setFont(LarkType::labelEmph());
    p.setPen(theme.fgMid());
    const QString title =
        p.fontMetrics().elidedText(activeTitle(), Qt::ElideMiddle, titleRect.width());
    p.drawText(titleRect, Qt::AlignCenter | Qt::TextSingleLine, title);
}

} // namespace wendlark
