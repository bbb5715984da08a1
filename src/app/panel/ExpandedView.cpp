/*
 * Builds the full expanded panel. It owns a terminal container that lives as long as the panel,
 * the navigation for the current tab layout, the notes, help and empty views, a save-problem label
 * and a session notice stacked at the content's foot, resize handles, and a host for sheets. Store
 * signals lead to showLayout, showContent, rebuildHandles, applyAppearance and the two foot
 * updaters. showContent chooses the content through contentFor, creates any missing view on first
 * use and sets visibility. layoutChildren then places every part and sets the stacking order:
 * content, then foot lines, then handles, then any open sheet.
 */
#include "panel/ExpandedView.h"

#include "geometry/PanelContentLayout.h"
#include "help/HelpTabFullView.h"
#include "models/TerminalSession.h"
#include "notes/NotesTabFullView.h"
#include "notes/NotesView.h"
#include "panel/NavBarView.h"
#include "panel/SidebarNavView.h"
#include "settings/GnomeShortcutOffer.h"
#include "state/LarkState.h"
#include "style/LarkRadius.h"
#include "views/terminal/EmptySessionsView.h"
#include "views/controls/LarkSheet.h"
#include "views/frame/NoticeLine.h"
#include "views/frame/ResizeHandleView.h"
#include "views/terminal/TerminalContainerView.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>

namespace wendlark {

namespace {

// The card's outline is a 0.5-point stroke; the card is inset by half of it so the stroke stays
// inside the widget.
constexpr qreal hairline = 0.5;
// The save-problem label gets 8 points of side margin and half that above and below.
constexpr int saveProblemPadding = 8;

// A handle is kept unless it moves the docked edge; any value outside the four cases keeps all
// handles.
bool handleAllowed(ResizeEdge edge, ScreenEdge docked)
{
    switch (docked) {
    case ScreenEdge::left: return !movesLeft(edge);
    case ScreenEdge::right: return !movesRight(edge);
    case ScreenEdge::top: return !movesTop(edge);
    case ScreenEdge::bottom: return !movesBottom(edge);
    }
    return true;
}

// Sides are full-length strips t thick, and corners are t × t squares over their ends. At 400 ×
// 300 with t = 12, the bottom strip is (0, 288, 400, 12).
QRect handleRect(ResizeEdge edge, const QSize &size, int t)
{
    const int w = size.width();
    const int h = size.height();
    switch (edge) {
    case ResizeEdge::right: return QRect(w - t, 0, t, h);
    case ResizeEdge::bottom: return QRect(0, h - t, w, t);
    case ResizeEdge::left: return QRect(0, 0, t, h);
    case ResizeEdge::top: return QRect(0, 0, w, t);
    case ResizeEdge::topLeft: return QRect(0, 0, t, t);
    case ResizeEdge::topRight: return QRect(w - t, 0, t, t);
    case ResizeEdge::bottomLeft: return QRect(0, h - t, t, t);
    case ResizeEdge::bottomRight: return QRect(w - t, h - t, t, t);
    }
    return QRect();
}

} // namespace

ExpandedView::ExpandedView(LarkState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("expandedView"));
    // The questions that its parts ask cover the whole card, one at a time.
    LarkSheet::makeHost(this, LarkRadius::xl);
    // The terminal container lives as long as the panel, so an open find bar and the terminal's
    // host survive switching tabs; the navigation and the other tabs are made when first shown.
    m_container = new TerminalContainerView(state.panel(), state.preferences(), this);
    // Changes to the active session, to the session list and to the selected tab all re-run the
    // content choice.
    connect(&state.tabs(), &TabList::activeSessionIDChanged, this, &ExpandedView::showContent);
    connect(&state.tabs(), &TabList::sessionsChanged, this, &ExpandedView::showContent);
    connect(&state.tabs(), &TabList::selectedChanged, this, &ExpandedView::showContent);
    connect(&state.preferences(), &PreferencesStore::tabLayoutChanged, this, &ExpandedView::showLayout);
    connect(&state.panel(), &PanelStore::dockedEdgeChanged, this, &ExpandedView::rebuildHandles);
    connect(&state.preferences(), &PreferencesStore::appearanceChanged, this,
            &ExpandedView::applyAppearance);
    // A panel that collapses drops its question unanswered, as Escape does; the keyboard then
    // goes back where the collapse sends it.
    connect(&state.panel(), &PanelStore::transitionPhaseChanged, this,
            &ExpandedView::cancelSheetOnCollapse);
    connect(&state.panel(), &PanelStore::isExpandedChanged, this, &ExpandedView::cancelSheetOnCollapse);
    // Over the foot of the content, where it stays in sight whatever tab is shown.
    m_saveProblem = new QLabel(this);
    m_saveProblem->setObjectName(QStringLiteral("settingsSaveProblem"));
    m_saveProblem->setTextFormat(Qt::PlainText);
    m_saveProblem->setWordWrap(true);
    m_saveProblem->setAutoFillBackground(true);
    m_saveProblem->setContentsMargins(saveProblemPadding, saveProblemPadding / 2, saveProblemPadding,
                                      saveProblemPadding / 2);
    connect(&state.preferences(), &PreferencesStore::settingsSaveProblemChanged, this,
            &ExpandedView::showSaveProblem);
    // Above the save problem, which matters more and keeps its place at the foot.
    m_sessionNotice = new NoticeLine(this);
    m_sessionNotice->setObjectName(QStringLiteral("sessionNotice"));
    // The notice's text lives in the store, so dismissal clears it there. showSessionNotice then
    // hides the line once the text is empty.
    connect(m_sessionNotice, &NoticeLine::dismissed, this,
            [this] { m_state.panel().setSessionNotice(QString()); });
    connect(&state.panel(), &PanelStore::sessionNoticeChanged, this, &ExpandedView::showSessionNotice);
    // On GNOME's Wayland session the hot key needs a GNOME shortcut: asked for over the panel.
    new GnomeShortcutOffer(state, this);
    // Colours are set before showLayout, which creates the navigation and the content. Both foot
    // lines are then filled, and each relays the view.
    applyAppearance();
    showLayout();
    rebuildHandles();
    showSaveProblem();
    showSessionNotice();
}

// With no active session the result is empty, whatever is selected. For example, notes selected
// with no session still give Content::empty.
ExpandedView::Content ExpandedView::contentFor(bool hasActiveSession, const SelectedContent &selected)
{
    if (!hasActiveSession)
        return Content::empty;
    switch (selected.kind()) {
    case SelectedContent::Kind::notes: return Content::notes;
    case SelectedContent::Kind::help: return Content::help;
    case SelectedContent::Kind::terminal: break;
    }
    return Content::terminal;
}

TerminalSessionView *ExpandedView::terminalArea() const
{
    return m_container->terminalSessionView();
}

QWidget *ExpandedView::emptyState() const
{
    return m_empty;
}

QList<ResizeEdge> ExpandedView::handleEdges() const
{
    QList<ResizeEdge> edges;
    for (const ResizeHandleView *handle : m_handles)
        edges.append(handle->edge());
    return edges;
}

void ExpandedView::showLayout()
{
    const bool sidebar = m_state.preferences().tabLayout() == TabLayout::leftSidebar;
    // Each navigation view is made once and kept; switching layout hides the other in showContent
    // instead of deleting it.
    if (sidebar && !m_sidebar)
        m_sidebar = new SidebarNavView(m_state, this);
    if (!sidebar && !m_navBar)
        m_navBar = new NavBarView(m_state, this);
    showContent();
}

void ExpandedView::showContent()
{
    TerminalSession *session = m_state.tabs().activeSession();
    m_content = contentFor(session != nullptr, m_state.tabs().selected());
    if (m_content == Content::notes && !m_notesTab)
        m_notesTab = new NotesTabFullView(m_state, this);
    if (m_content == Content::help && !m_helpTab)
        m_helpTab = new HelpTabFullView(m_state.tabs(), m_state.preferences(), this);
    if (m_content == Content::empty && !m_empty)
        m_empty = new EmptySessionsView(m_state.tabs(), m_state.preferences(), this);
    // With no session the container keeps its last session and is hidden, since the content is
    // empty.
    if (session)
        m_container->setSession(session);
    m_container->setDark(m_state.preferences().appearance() == Appearance::dark);

    // With no active session the empty state takes the whole card, navigation included.
    const bool navigation = m_content != Content::empty;
    const bool sidebar = m_state.preferences().tabLayout() == TabLayout::leftSidebar;
    if (m_sidebar)
        m_sidebar->setVisible(navigation && sidebar);
    if (m_navBar)
        m_navBar->setVisible(navigation && !sidebar);
    m_container->setVisible(m_content == Content::terminal);
    if (m_notesTab)
        m_notesTab->setVisible(m_content == Content::notes);
    if (m_helpTab)
        m_helpTab->setVisible(m_content == Content::help);
    if (m_empty)
        m_empty->setVisible(m_content == Content::empty);
    layoutChildren();
}

void ExpandedView::cancelSheetOnCollapse()
{
    // Does nothing while the panel is expanded and not collapsing; otherwise any open sheet is
    // cancelled.
    if (m_state.panel().isExpanded() && m_state.panel().transitionPhase() != TransitionPhase::collapsing)
        return;
    if (LarkSheet *sheet = LarkSheet::openOver(this))
        sheet->cancel();
}

void ExpandedView::applyAppearance()
{
    m_container->setDark(m_state.preferences().appearance() == Appearance::dark);
    const LarkTheme theme = m_state.preferences().theme();
    QPalette palette = m_saveProblem->palette();
    // The save problem is shown in the danger colour on an L2 background.
    palette.setColor(QPalette::Window, theme.L2());
    palette.setColor(QPalette::WindowText, theme.danger());
    m_saveProblem->setPalette(palette);
    m_sessionNotice->setColors(theme.L2(), theme.fg(), theme.iconFgMute());
    update();
}

void ExpandedView::rebuildHandles()
{
    // The handles are deleted and rebuilt on each docked-edge change, one for each allowed edge.
    qDeleteAll(m_handles);
    m_handles.clear();
    for (const ResizeEdge edge : allResizeEdges) {
        if (!handleAllowed(edge, m_state.panel().dockedEdge()))
            continue;
        auto *handle = new ResizeHandleView(edge, m_state.panel(), this);
        handle->setGeometry(handleRect(edge, size(), handleThickness));
        handle->show();
        m_handles.append(handle);
    }
}

void ExpandedView::layoutChildren()
{
    const QRect content =
        PanelContentLayout::contentArea(size(), m_state.preferences().tabLayout()).toRect();
    if (m_sidebar)
        m_sidebar->setGeometry(
            PanelContentLayout::navigationArea(size(), TabLayout::leftSidebar).toRect());
    if (m_navBar)
        m_navBar->setGeometry(PanelContentLayout::navigationArea(size(), TabLayout::topBar).toRect());
    m_container->setGeometry(content);
    if (m_notesTab)
        m_notesTab->setGeometry(content);
    if (m_helpTab)
        m_helpTab->setGeometry(content);
    // The empty state is given the whole card, not only the content area.
    if (m_empty)
        m_empty->setGeometry(rect());
    // QRect::bottom() is inclusive, so 1 is added to get the first row below the content. With
    // content at top 40 and height 300, foot starts at 340.
    int foot = content.bottom() + 1;
    if (!m_saveProblem->isHidden()) {
        // The label is capped at the content's height; a 30-point label then sits at y 310.
        const int height = std::min(m_saveProblem->heightForWidth(content.width()), content.height());
        foot -= height;
        m_saveProblem->setGeometry(content.left(), foot, content.width(), height);
        m_saveProblem->raise();
    }
    if (!m_sessionNotice->isHidden()) {
        // The notice stacks above the save problem and is capped to the room left down to the
        // content's top. In the example that room is 310 − 40 = 270.
        const int height = std::min(m_sessionNotice->heightForWidth(content.width()),
                                    foot - content.top());
        foot -= height;
        m_sessionNotice->setGeometry(content.left(), foot, content.width(), height);
        m_sessionNotice->raise();
    }
    // The handles lie over everything, along the edges.
    for (ResizeHandleView *handle : std::as_const(m_handles)) {
        handle->setGeometry(handleRect(handle->edge(), size(), handleThickness));
        handle->raise();
    }
    // An open sheet stays above all of them.
    if (LarkSheet *sheet = LarkSheet::openOver(this))
        sheet->raise();
}

void ExpandedView::showSaveProblem()
{
    const QString problem = m_state.preferences().settingsSaveProblem();
    m_saveProblem->setText(problem);
    // Empty text hides the label, and layoutChildren then skips it when stacking the foot.
    m_saveProblem->setVisible(!problem.isEmpty());
    layoutChildren();
}

void ExpandedView::showSessionNotice()
{
    const QString notice = m_state.panel().sessionNotice();
    m_sessionNotice->setText(notice);
    // Empty text hides the notice, and the relayout lets the save problem keep the foot alone.
    m_sessionNotice->setVisible(!notice.isEmpty());
    layoutChildren();
}

void ExpandedView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Draws the card's fill, outline and fading rim highlight; every other part draws itself.
void ExpandedView::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_state.preferences().theme();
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
}

} // namespace wendlark
