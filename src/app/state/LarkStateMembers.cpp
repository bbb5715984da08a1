/*
 * Plain setters for the state's observed properties. Each one stores the value in its member and
 * then emits that property's change signal, with no check and no further work. This lets the panel
 * and tab methods chain them in any order, and every call reaches the listeners.
 */
#include "state/LarkState.h"

// Observed members without side effects: every write notifies, also of an equal value.

namespace wendlark {

void LarkState::setIsExpanded(bool v)
{
    // The member is assigned before the signal, so a handler that reads the property back sees the
    // new value.
    m_isExpanded = v;
    emit isExpandedChanged();
}

void LarkState::setIsPinned(bool v)
{
    m_isPinned = v;
    emit isPinnedChanged();
}

void LarkState::setTransitionPhase(TransitionPhase v)
{
    m_transitionPhase = v;
    emit transitionPhaseChanged();
}

void LarkState::setSessionNotice(const QString &v)
{
    m_sessionNotice = v;
    emit sessionNoticeChanged();
}

void LarkState::setPanelPosition(QPointF v)
{
    m_panelPosition = v;
    emit panelPositionChanged();
}

void LarkState::setPillEdgeOffset(double v)
{
    m_pillEdgeOffset = v;
    emit pillEdgeOffsetChanged();
}

void LarkState::setPillCorner(PillCorner v)
{
    m_pillCorner = v;
    emit pillCornerChanged();
}

void LarkState::setExpandedSize(QSizeF v)
{
    m_expandedSize = v;
    emit expandedSizeChanged();
}

void LarkState::setDockedEdge(ScreenEdge v)
{
    m_dockedEdge = v;
    emit dockedEdgeChanged();
}

void LarkState::setIsWindowActive(bool v)
{
    m_isWindowActive = v;
    emit isWindowActiveChanged();
}

void LarkState::setIsMaximized(bool v)
{
    m_isMaximized = v;
    emit isMaximizedChanged();
}

void LarkState::setShowSettings(bool v)
{
    m_showSettings = v;
    emit showSettingsChanged();
}

void LarkState::setShowAbout(bool v)
{
    m_showAbout = v;
    emit showAboutChanged();
}

void LarkState::setReduceMotion(bool v)
{
    m_reduceMotion = v;
    emit reduceMotionChanged();
}

void LarkState::setShowCommandHelp(bool v)
{
    m_showCommandHelp = v;
    emit showCommandHelpChanged();
}

void LarkState::setHelpTabActive(bool v)
{
    m_helpTabActive = v;
    emit helpTabActiveChanged();
}

void LarkState::setFindVisible(bool v)
{
    m_findVisible = v;
    emit findVisibleChanged();
}

void LarkState::setFindQuery(const QString & v)
{
    m_findQuery = v;
    emit findQueryChanged();
}

// Nothing checks the ID against the tab list: an ID that matches no tab makes activeSession()
// return null.
void LarkState::setActiveSessionID(const std::optional<QUuid> & v)
{
    m_activeSessionID = v;
    emit activeSessionIDChanged();
}

// checkForUpdates moves this through checking to available, up to date or error.
void LarkState::setUpdateState(const UpdateState & v)
{
    m_updateState = v;
    emit updateStateChanged();
}


} // namespace wendlark
