#include "state/LarkState.h"

#include "geometry/PanelGeometry.h"
#include "geometry/ResizeGeometry.h"
#include "models/TerminalSession.h"

namespace wendlark {

bool LarkState::isVerticalEdge() const
{
    return PanelGeometry::isVerticalEdge(m_dockedEdge);
}

void LarkState::expand()
{
    if (!activeSession() && !m_sessions.isEmpty())
        setActiveSessionID(m_sessions.first()->id());
    setIsExpanded(true);
    if (TerminalSession *session = activeSession())
        session->setAttnAcknowledged(true);
}

bool LarkState::desktopShows(const TerminalSession &tab) const
{
    return m_isExpanded && activeSession() == &tab;
}

void LarkState::collapse()
{
    setIsPinned(false);
    setIsExpanded(false);
    // Said once: the opening that showed the session's notice was its one chance.
    if (!m_sessionNotice.isEmpty())
        setSessionNotice(QString());
}

void LarkState::togglePin()
{
    setIsPinned(!m_isPinned);
}

void LarkState::updatePillCorner(const ScreenRect &screenFrame)
{
    setPillCorner(derivePillCorner(m_dockedEdge, m_pillEdgeOffset, screenFrame));
}

PillCorner LarkState::derivePillCorner(ScreenEdge edge, double offset, const ScreenRect &screenFrame)
{
    return PanelGeometry::derivePillCorner(edge, offset, screenFrame);
}

void LarkState::toggleMaxMin()
{
    // The top-left corner stays: the window buttons, and the pointer that pressed one, stay
    // together, so the panel neither runs away from the pointer nor hides the button again.
    const double top = m_panelPosition.y() + m_expandedSize.height();
    setIsMaximized(!m_isMaximized);
    if (m_isMaximized) {
        const auto screen = m_env.screens().mainOrFirst();
        setExpandedSize(ResizeGeometry::maximizedSize(
            screen ? std::optional<QSizeF>(screen->visibleFrame.size) : std::nullopt));
    } else {
        setExpandedSize(ResizeGeometry::restoredSize());
    }
    setPanelPosition(QPointF(m_panelPosition.x(), top - m_expandedSize.height()));
}

double LarkState::maxExpandedHeight() const
{
    const auto screen =
        m_env.screens().screenIntersecting(ScreenRect(m_panelPosition, m_expandedSize));
    return ResizeGeometry::maxExpandedHeight(
            screen ? std::optional<double>(screen->visibleFrame.height()) : std::nullopt);
}

bool LarkState::canTogglePopover(const QString &key) const
{
    const auto it = m_lastPopoverDismiss.constFind(key);
    return it == m_lastPopoverDismiss.constEnd() || nowMs() - *it >= popoverDebounceMs;
}

void LarkState::notePopoverDismissed(const QString &key)
{
    m_lastPopoverDismiss.insert(key, nowMs());
}

void LarkState::openHelpTab()
{
    setHelpTabActive(true);
    setNotesTabActive(false);
    setShowCommandHelp(false);
}

void LarkState::closeHelpTab()
{
    setHelpTabActive(false);
}

void LarkState::quitApp()
{
    if (m_env.quit)
        m_env.quit();
}

void LarkState::setTabLayout(TabLayout v)
{
    if (v == tabLayout()) {
        emit tabLayoutChanged();
        return;
    }
    m_preferences->setTabLayout(v);
    if (m_isExpanded)
        setExpandedSize(QSizeF(v == TabLayout::leftSidebar ? 820 : 720, m_expandedSize.height()));
    // The user's choice of layout survives a restart, whatever else they change or not.
    saveSettings();
}

} // namespace wendlark
