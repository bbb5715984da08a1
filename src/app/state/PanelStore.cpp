/*
 * Holds the panel's geometry and view flags, with every setter going through assignIfChanged. The
 * screen layout and the clock are injected functions, called on each use, so geometry always reads
 * the screens as they are now. Sizes come from ResizeGeometry and docking from PanelGeometry.
 * dockAtStartup sets a default dock, and restore then applies the stored panel clamped to today's
 * screens. Only after that does restore connect the five geometry and pin signals, so each later
 * change writes the whole panel back to the preferences.
 */
#include "state/PanelStore.h"

#include "base/AssignIfChanged.h"
#include "geometry/PanelContentLayout.h"
#include "geometry/PanelGeometry.h"
#include "geometry/ResizeGeometry.h"
#include "models/PreferencesStore.h"

namespace wendlark {

PanelStore::PanelStore(std::function<ScreenLayout()> screens, std::function<qint64()> nowMs,
                       QObject *parent)
    : QObject(parent)
    , m_screens(std::move(screens))
    , m_nowMs(std::move(nowMs))
{
}

void PanelStore::setIsExpanded(bool v)
{
    assignIfChanged(this, m_isExpanded, v, &PanelStore::isExpandedChanged);
}

void PanelStore::setIsPinned(bool v)
{
    assignIfChanged(this, m_isPinned, v, &PanelStore::isPinnedChanged);
}

void PanelStore::setTransitionPhase(TransitionPhase v)
{
    assignIfChanged(this, m_transitionPhase, v, &PanelStore::transitionPhaseChanged);
}

void PanelStore::setPanelPosition(QPointF v)
{
    assignIfChanged(this, m_panelPosition, v, &PanelStore::panelPositionChanged);
}

void PanelStore::setPillEdgeOffset(double v)
{
    assignIfChanged(this, m_pillEdgeOffset, v, &PanelStore::pillEdgeOffsetChanged);
}

void PanelStore::setPillCorner(PillCorner v)
{
    assignIfChanged(this, m_pillCorner, v, &PanelStore::pillCornerChanged);
}

void PanelStore::setExpandedSize(QSizeF v)
{
    assignIfChanged(this, m_expandedSize, v, &PanelStore::expandedSizeChanged);
}

void PanelStore::setDockedEdge(ScreenEdge v)
{
    assignIfChanged(this, m_dockedEdge, v, &PanelStore::dockedEdgeChanged);
}

void PanelStore::setIsWindowActive(bool v)
{
    assignIfChanged(this, m_isWindowActive, v, &PanelStore::isWindowActiveChanged);
}

void PanelStore::setIsMaximized(bool v)
{
    assignIfChanged(this, m_isMaximized, v, &PanelStore::isMaximizedChanged);
}

void PanelStore::setFillsScreen(bool v)
{
    assignIfChanged(this, m_fillsScreen, v, &PanelStore::fillsScreenChanged);
}

void PanelStore::setReduceMotion(bool v)
{
    assignIfChanged(this, m_reduceMotion, v, &PanelStore::reduceMotionChanged);
}

void PanelStore::setShowSettings(bool v)
{
    assignIfChanged(this, m_showSettings, v, &PanelStore::showSettingsChanged);
}

void PanelStore::setShowAbout(bool v)
{
    assignIfChanged(this, m_showAbout, v, &PanelStore::showAboutChanged);
}

void PanelStore::setShowNotes(bool v)
{
    assignIfChanged(this, m_showNotes, v, &PanelStore::showNotesChanged);
}

void PanelStore::setShowCommandHelp(bool v)
{
    assignIfChanged(this, m_showCommandHelp, v, &PanelStore::showCommandHelpChanged);
}

void PanelStore::setNotesMenuCollapsed(bool v)
{
    assignIfChanged(this, m_notesMenuCollapsed, v, &PanelStore::notesMenuCollapsedChanged);
}

void PanelStore::setFindVisible(bool v)
{
    assignIfChanged(this, m_findVisible, v, &PanelStore::findVisibleChanged);
}

void PanelStore::setFindQuery(const QString &v)
{
    assignIfChanged(this, m_findQuery, v, &PanelStore::findQueryChanged);
}

void PanelStore::setSessionNotice(const QString &v)
{
    assignIfChanged(this, m_sessionNotice, v, &PanelStore::sessionNoticeChanged);
}

bool PanelStore::isVerticalEdge() const
{
    return PanelGeometry::isVerticalEdge(m_dockedEdge);
}

void PanelStore::collapse(Pin pin)
{
    // Only Pin::drop unpins; any other value keeps the pin through the collapse.
    if (pin == Pin::drop)
        setIsPinned(false);
    setIsExpanded(false);
    // Said once: the opening that showed the session's notice was its one chance.
    setSessionNotice(QString());
}

void PanelStore::togglePin()
{
    setIsPinned(!m_isPinned);
}

void PanelStore::updatePillCorner(const ScreenRect &screenFrame)
{
    setPillCorner(derivePillCorner(m_dockedEdge, m_pillEdgeOffset, screenFrame));
}

PillCorner PanelStore::derivePillCorner(ScreenEdge edge, double offset, const ScreenRect &screenFrame)
{
    return PanelGeometry::derivePillCorner(edge, offset, screenFrame);
}

void PanelStore::toggleMaxMin()
{
    // The top-left corner stays: the window buttons, and the pointer that pressed one, stay
    // together, so the panel neither runs away from the pointer nor hides the button again.
    const double top = m_panelPosition.y() + m_expandedSize.height();
    setIsMaximized(!m_isMaximized);
    if (m_isMaximized) {
        // The screen is the one the panel's current frame overlaps, not the main screen.
        const auto screen = m_screens().screenIntersecting(ScreenRect(m_panelPosition, m_expandedSize));
        // With no such screen, ResizeGeometry gets no visible size and its limit from the
        // fills-screen flag alone.
        const std::optional<QSizeF> visible = screen ? std::optional<QSizeF>(screen->visibleFrame.size)
                                                     : std::nullopt;
        setExpandedSize(
            ResizeGeometry::maximizedSize(visible, ResizeGeometry::sizeLimit(m_fillsScreen, visible)));
    } else {
        setExpandedSize(ResizeGeometry::restoredSize());
    }
    // Only y moves; x is kept.
    setPanelPosition(QPointF(m_panelPosition.x(), top - m_expandedSize.height()));
}

double PanelStore::maxExpandedHeight() const
{
    const auto screen = m_screens().screenIntersecting(ScreenRect(m_panelPosition, m_expandedSize));
    // A panel that lies on no screen gets ResizeGeometry's height limit for an unknown screen.
    if (!screen)
        return ResizeGeometry::maxExpandedHeight(std::nullopt);
    return ResizeGeometry::maxExpandedHeight(
        screen->visibleFrame.height(),
        ResizeGeometry::sizeLimit(m_fillsScreen, screen->visibleFrame.size));
}

QSizeF PanelStore::terminalContentSize(TabLayout layout) const
{
    return PanelContentLayout::terminalArea(m_expandedSize, layout).size();
}

bool PanelStore::canTogglePopover(const QString &key) const
{
    const auto it = m_lastPopoverDismiss.constFind(key);
    // A key never dismissed can always toggle. One dismissed at 1000 ms can toggle again from 1000
    // plus popoverDebounceMs.
    return it == m_lastPopoverDismiss.constEnd() || m_nowMs() - *it >= popoverDebounceMs;
}

void PanelStore::notePopoverDismissed(const QString &key)
{
    // A later dismissal overwrites the earlier time for the same key.
    m_lastPopoverDismiss.insert(key, m_nowMs());
}

void PanelStore::dockAtStartup()
{
    // The members are written directly, with no signals. With no screen, only the position is
    // reset, to the origin, and the dock stays as it was.
    m_panelPosition = QPointF(0, 0);
    const auto screen = m_screens().mainOrFirst();
    if (!screen)
        return;
    const PanelGeometry::DockedPill dock = PanelGeometry::startupDock(screen->visibleFrame);
    m_dockedEdge = dock.edge;
    m_pillEdgeOffset = dock.offset;
    m_pillCorner = dock.corner;
}

void PanelStore::restore(PreferencesStore &stored)
{
    const StoredPanel kept = stored.storedPanel();
    const auto main = m_screens().mainOrFirst();
    // With no main screen, the size, position and dock are left as they are; only the pin is
    // restored.
    if (main) {
        const ScreenRect visible = main->visibleFrame;
        // The panel starts on the main screen: a height stored on a taller one would be cut.
        if (kept.expandedSize)
            setExpandedSize(ResizeGeometry::clampExpandedSize(
                *kept.expandedSize, visible.height(),
                ResizeGeometry::sizeLimit(m_fillsScreen, visible.size)));
        const ScreenLayout screens = m_screens();
        // With no stored position, the panel sits at the top-left of the visible frame. A frame
        // from y 0 to 1000 and a height of 600 gives y 400.
        setPanelPosition(kept.panelPosition
                             ? screens.clampToContainingScreen(*kept.panelPosition, m_expandedSize)
                             : QPointF(visible.minX(), visible.maxY() - m_expandedSize.height()));
        // The dock's offset is along the monitor the panel's frame lies on.
        const auto dockScreen = screens.screenIntersecting(ScreenRect(m_panelPosition, m_expandedSize));
        // When the panel lies on no screen, the main screen's visible frame is used instead.
        const ScreenRect dockVisible = dockScreen ? dockScreen->visibleFrame : visible;
        // The stored offset is clamped to the chosen screen's frame for the stored edge.
        if (kept.dock) {
            setDockedEdge(kept.dock->edge);
            setPillEdgeOffset(
                PanelGeometry::clampPillOffset(kept.dock->edge, kept.dock->offset, dockVisible));
        }
        // The corner is recomputed even without a stored dock, from the current edge and offset.
        updatePillCorner(dockVisible);
    }
    setIsPinned(kept.isPinned);
    // Writes size, position, dock and pin together, so a single change stores the whole panel.
    const auto handOver = [this, &stored] {
        stored.storePanel({m_expandedSize, m_panelPosition,
                           StoredPanel::Dock{m_dockedEdge, m_pillEdgeOffset}, m_isPinned});
    };
    // Connected only after the restore's own setters have run, so restoring does not write the
    // stored panel back. The connections use stored as their context, so they end when the
    // preferences store is destroyed.
    for (auto changed : {&PanelStore::expandedSizeChanged, &PanelStore::panelPositionChanged,
                         &PanelStore::dockedEdgeChanged, &PanelStore::pillEdgeOffsetChanged,
                         &PanelStore::isPinnedChanged})
        connect(this, changed, &stored, handOver);
}

} // namespace wendlark
