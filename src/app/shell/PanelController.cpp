#include "shell/PanelController.h"

#include "geometry/PanelGeometry.h"
#include "shell/PanelWindow.h"
#include "state/LarkState.h"

#include <utility>

namespace wendlark {

PanelController::PanelController(LarkState *state, PanelWindow *window, Environment environment,
                                 QObject *parent)
    : QObject(parent), m_state(state), m_window(window), m_env(std::move(environment))
{
    Q_ASSERT(state && window && m_env.screens && m_env.pointer && m_env.post);
}

int PanelController::currentPhaseDelayMs() const
{
    return m_state->panel().reduceMotion() ? reducedMotionPhaseDelayMs : PanelController::phaseDelayMs;
}

void PanelController::setWindowFrame(const ScreenRect &frame)
{
    // The move this causes is ours, not the user's.
    m_isUpdatingFrame = true;
    m_window->setFrame(frame);
    m_isUpdatingFrame = false;
}

void PanelController::expand()
{
    if (m_state->panel().isExpanded())
        return;
    const QSizeF size = m_state->panel().expandedSize();
    const QPointF origin =
        m_env.screens().expandedOrigin(m_state->panel().panelPosition(), size, m_env.pointer());

    m_isUpdatingFrame = true;
    m_state->panel().setPanelPosition(origin);
    m_window->setFrame(ScreenRect(origin, size));
    m_window->setIgnoresMouseEvents(false);
    m_isUpdatingFrame = false;

    m_pointerLeftBehind.reset();
    m_dragSeen = false;
    m_state->panel().setTransitionPhase(TransitionPhase::expanding);
    m_state->expand();
    m_window->makeKey();
    QPointer<LarkState> state = m_state;
    m_env.post(currentPhaseDelayMs(), [state] {
        if (state)
            state->panel().setTransitionPhase(TransitionPhase::expanded);
    });
}

void PanelController::collapse()
{
    if (!m_state->panel().isExpanded())
        return;
    m_window->resignKey();
    projectDockedEdge();
    m_state->panel().setTransitionPhase(TransitionPhase::collapsing);
    QPointer<PanelController> self = this;
    m_env.post(currentPhaseDelayMs(), [self] {
        if (!self || !self->m_state)
            return;
        LarkState *state = self->m_state;
        state->panel().collapse();
        state->panel().setTransitionPhase(TransitionPhase::collapsed);
        self->setWindowFrame(self->pillFrame(self->panelScreenVisibleFrame()));
        self->m_window->setIgnoresMouseEvents(true);
    });
}

void PanelController::applyStateChange()
{
    if (m_state->panel().isExpanded()) {
        const ScreenRect before = m_window->frame();
        const ScreenRect frame = m_env.screens().keepOnContainingScreen(m_state->panel().panelPosition(),
                                                                        m_state->panel().expandedSize());
        if (!(before == frame)) {
            m_isUpdatingFrame = true;
            if (frame.size != m_state->panel().expandedSize())
                m_state->panel().setExpandedSize(frame.size);
            m_state->panel().setPanelPosition(frame.origin);
            m_window->setFrame(frame);
            m_isUpdatingFrame = false;
        }
        if (dragUnderWay())
            m_dragSeen = true;
        const QPointF pointer = m_env.pointer();
        if (!frame.contains(pointer)) {
            // Moved away from the pointer by the change, the panel stays: the pointer did not
            // leave. One that was outside already, with nothing of ours holding it, has.
            if (before.contains(pointer) || pointer == m_pointerLeftBehind) {
                m_pointerLeftBehind = pointer;
            } else if (!m_state->panel().isPinned() && !pointerHeld()) {
                collapse();
                return;
            }
        }
        m_window->setIgnoresMouseEvents(false);
        m_window->makeKey();
        return;
    }
    m_window->resignKey();
    setWindowFrame(pillFrame(panelScreenVisibleFrame()));
    m_window->setIgnoresMouseEvents(true);
}

void PanelController::projectDockedEdge()
{
    const ScreenRect visible = panelScreenVisibleFrame();
    const ScreenRect stored(m_state->panel().panelPosition(), m_state->panel().expandedSize());
    const PanelGeometry::DockedPill dock = PanelGeometry::projectDockedEdge(stored, visible);
    m_state->panel().setDockedEdge(dock.edge);
    m_state->panel().setPillEdgeOffset(dock.offset);
    m_state->panel().updatePillCorner(visible);
}

QPointF PanelController::pillOrigin(const ScreenRect &visibleFrame) const
{
    return PanelGeometry::pillOrigin(m_state->panel().dockedEdge(), m_state->panel().pillEdgeOffset(), visibleFrame);
}

ScreenRect PanelController::pillFrame(const ScreenRect &visibleFrame) const
{
    return PanelGeometry::pillFrame(m_state->panel().dockedEdge(), m_state->panel().pillEdgeOffset(), visibleFrame);
}

ScreenRect PanelController::hitTestRect() const
{
    return PanelGeometry::hitTestRect(m_state->panel().dockedEdge(), m_window->frame());
}

ScreenRect PanelController::panelScreenVisibleFrame() const
{
    const auto screen = m_env.screens().screenIntersecting(m_window->frame());
    Q_ASSERT(screen); // the launch stops without a screen
    return screen ? screen->visibleFrame : ScreenRect();
}

QPointF PanelController::clampToContainingScreen(QPointF origin, QSizeF size) const
{
    return m_env.screens().clampToContainingScreen(origin, size);
}

void PanelController::pointerMoved(QPointF pointer)
{
    if (!m_state->panel().isExpanded()) {
        if (hitTestRect().contains(pointer))
            expand();
        return;
    }
    // Moved (the monitor reports no move while a button is down), the pointer is no longer where
    // the panel or a drag left it: where it goes now counts.
    m_dragSeen = false;
    if (m_pointerLeftBehind && pointer != *m_pointerLeftBehind)
        m_pointerLeftBehind.reset();
    // The window's own leave is lost when the pointer jumps out before the server has told the
    // toolkit that it entered the grown window (the toolkit drops a leave without an enter); a
    // move seen outside stands in for it.
    if (!m_exitCheckPending && m_state->panel().transitionPhase() != TransitionPhase::collapsing
        && pointerHasLeft(pointer))
        pointerExited();
}

bool PanelController::pointerHeld() const
{
    return (m_env.popupOpen && m_env.popupOpen()) || (m_env.buttonHeld && m_env.buttonHeld());
}

bool PanelController::dragUnderWay() const
{
    // A press inside a popup belongs to the popup, which decides on its own close.
    return m_env.buttonHeld && m_env.buttonHeld() && !(m_env.popupOpen && m_env.popupOpen());
}

bool PanelController::pointerHasLeft(QPointF pointer) const
{
    return !m_window->frame().contains(pointer) && pointer != m_pointerLeftBehind;
}

void PanelController::pointerExited()
{
    m_exitCheckPending = true;
    QPointer<PanelController> self = this;
    m_env.post(exitCheckDelayMs, [self] {
        if (!self || !self->m_state)
            return;
        self->m_exitCheckPending = false;
        self->exitCheck();
    });
}

void PanelController::exitCheck()
{
    // An open popup grabs the pointer, which reads as leaving the panel; so does a drag that
    // started on the panel and runs past its edge (a resize handle held at its limit, a
    // selection). The check waits until either has ended, and then looks where the pointer is.
    // Where a drag ends, the pointer was left, not moved out.
    if (pointerHeld()) {
        m_dragSeen = dragUnderWay();
        pointerExited();
        return;
    }
    const QPointF pointer = m_env.pointer();
    if (std::exchange(m_dragSeen, false) && !m_window->frame().contains(pointer)) {
        m_pointerLeftBehind = pointer;
        return;
    }
    if (!m_state->panel().isPinned() && pointerHasLeft(pointer))
        collapse();
}

void PanelController::windowMoved(QPointF origin)
{
    if (m_state->panel().isExpanded() && !m_isUpdatingFrame)
        m_state->panel().setPanelPosition(origin);
}

void PanelController::togglePanel()
{
    if (m_state->panel().isExpanded())
        collapse();
    else
        expand();
}

void PanelController::togglePinFromMenu()
{
    m_state->panel().setIsPinned(!m_state->panel().isPinned());
    if (m_state->panel().isPinned() && !m_state->panel().isExpanded())
        expand();
}

void PanelController::startObservingState()
{
    if (m_observing)
        return;
    m_observing = true;
    m_armed = true;
    for (auto signal : {&PanelStore::isExpandedChanged, &PanelStore::isMaximizedChanged,
                        &PanelStore::expandedSizeChanged, &PanelStore::panelPositionChanged})
        connect(&m_state->panel(), signal, this, &PanelController::observedChange);
}

void PanelController::stopObservingState()
{
    if (!m_observing)
        return;
    m_observing = false;
    for (auto signal : {&PanelStore::isExpandedChanged, &PanelStore::isMaximizedChanged,
                        &PanelStore::expandedSizeChanged, &PanelStore::panelPositionChanged})
        disconnect(&m_state->panel(), signal, this, &PanelController::observedChange);
}

void PanelController::observedChange()
{
    // Never inside the change itself; changes made before the block runs (its own included) are
    // covered by the values it reads then.
    if (!m_armed)
        return;
    m_armed = false;
    QPointer<PanelController> self = this;
    m_env.post(0, [self] {
        if (!self || !self->m_observing || !self->m_state)
            return;
        self->applyStateChange();
        self->m_armed = true;
    });
}

} // namespace wendlark
