#include "shell/PanelController.h"

#include "geometry/PanelGeometry.h"
#include "shell/PanelWindow.h"
#include "state/LarkState.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace wendlark {

PanelController::PanelController(LarkState *state, PanelWindow *window, Environment environment,
                                 QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_window(window)
    , m_env(std::move(environment))
{
    Q_ASSERT(state && window && m_env.screens && m_env.pointer && m_env.post);
    const ScreenRect stored(m_state->panel().panelPosition(), m_state->panel().expandedSize());
    m_dockScreen = m_env.screens().screenIntersecting(stored);
    for (auto signal : {&PanelStore::panelPositionChanged, &PanelStore::expandedSizeChanged})
        connect(&m_state->panel(), signal, this, &PanelController::panelGeometryChangedByUser);
}

qint64 PanelController::nowMs() const
{
    if (m_env.nowMs)
        return m_env.nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PanelController::panelGeometryChangedByUser()
{
    // Ours are made with the flag up; any other change of an open panel's frame is the user's
    // (the drag handle, a resize handle, zoom, the dock map, the layout's width).
    if (!m_isUpdatingFrame && m_state->panel().isExpanded())
        m_userPlaced = true;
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

void PanelController::expand(ExpandOrigin origin)
{
    if (m_state->panel().isExpanded())
        return;
    const ScreenLayout screens = m_env.screens();
    const QPointF pointer = m_env.pointer();
    const QSizeF storedSize = m_state->panel().expandedSize();
    const QPointF storedOrigin = m_state->panel().panelPosition();
    const auto target = origin == ExpandOrigin::keyboard ? keyboardTarget(screens)
                                                         : screens.screenContaining(pointer);
    QSizeF size = storedSize;
    QPointF placed = storedOrigin;
    if (target) {
        const ScreenRect &to = target->visibleFrame;
        size = QSizeF(std::min(size.width(), to.width()), std::min(size.height(), to.height()));
        const ScreenRect from = m_dockScreen ? m_dockScreen->visibleFrame : to;
        placed = PanelGeometry::relocateOrigin(storedOrigin, size, from, to);
        // Hovering opens the panel under the pointer; the keyboard opens it where it is docked.
        if (origin == ExpandOrigin::hover)
            placed = PanelGeometry::clampOrigin(
                PanelGeometry::originAroundPointer(placed, size, pointer), size, to);
    }

    m_userOrigin = storedOrigin;
    m_userSize = storedSize;
    m_isUpdatingFrame = true;
    m_state->panel().setExpandedSize(size);
    m_state->panel().setPanelPosition(placed);
    m_window->setFrame(ScreenRect(placed, size));
    m_window->setIgnoresMouseEvents(false);
    m_isUpdatingFrame = false;

    m_origin = origin;
    m_pointerEntered = false;
    m_hadKeyboard = false;
    m_pointerWasOutside = !ScreenRect(placed, size).contains(pointer);
    m_userPlaced = false;
    m_movesUndone = 0;
    m_lastKeyMs.reset();
    m_pointerLeftBehind.reset();
    m_dragSeen = false;
    m_state->panel().setTransitionPhase(TransitionPhase::expanding);
    m_state->expand();
    takeKeyboard();
    m_expandPending = true;
    QPointer<PanelController> self = this;
    m_env.post(currentPhaseDelayMs(), [self] {
        if (!self || !self->m_state)
            return;
        self->m_expandPending = false;
        self->m_state->panel().setTransitionPhase(TransitionPhase::expanded);
        self->takeWaitingHotKeys();
    });
}

void PanelController::showFromKeyboard()
{
    if (m_state->panel().isExpanded())
        takeKeyboard();
    else
        expand(ExpandOrigin::keyboard);
}

void PanelController::hotKeyPressed()
{
    if (openingOrClosing() || m_waitingHotKeys > 0) {
        ++m_waitingHotKeys;
        return;
    }
    applyHotKey();
}

void PanelController::applyHotKey()
{
    if (!m_state->panel().isExpanded())
        expand(ExpandOrigin::keyboard);
    else if (!m_hasKeyboard)
        takeKeyboard();
    else
        collapse(PanelStore::Pin::keep);
}

void PanelController::takeWaitingHotKeys()
{
    while (m_waitingHotKeys > 0 && !openingOrClosing()) {
        --m_waitingHotKeys;
        applyHotKey();
    }
}

void PanelController::takeKeyboard()
{
    m_hasKeyboard = true;
    m_window->makeKey();
}

void PanelController::giveBackKeyboard()
{
    m_hasKeyboard = false;
    m_window->resignKey();
}

std::optional<ScreenLayout::Screen> PanelController::keyboardTarget(const ScreenLayout &screens) const
{
    if (const auto chosen = screens.screenNamed(m_state->preferences().openOnScreen()))
        return chosen;
    if (const std::optional<QString> entered = m_env.enteredScreen ? m_env.enteredScreen()
                                                                   : std::nullopt) {
        if (const auto screen = screens.screenNamed(*entered))
            return screen;
        return dockScreenNow(screens);
    }
    return screens.screenContaining(m_env.pointer());
}

std::optional<ScreenLayout::Screen> PanelController::dockScreenNow(const ScreenLayout &screens) const
{
    if (m_dockScreen) {
        if (const auto now = screens.sameOrNearest(*m_dockScreen))
            return now;
    }
    return screens.mainOrFirst();
}

void PanelController::collapse(PanelStore::Pin pin)
{
    if (!m_state->panel().isExpanded() || m_collapsePending)
        return;
    m_collapsePending = true;
    giveBackKeyboard();
    const bool userPlaced = std::exchange(m_userPlaced, false);
    if (userPlaced)
        projectDockedEdge();
    m_state->panel().setTransitionPhase(TransitionPhase::collapsing);
    QPointer<PanelController> self = this;
    m_env.post(currentPhaseDelayMs(), [self, userPlaced, pin] {
        if (!self || !self->m_state)
            return;
        self->m_collapsePending = false;
        LarkState *state = self->m_state;
        state->panel().collapse(pin);
        state->panel().setTransitionPhase(TransitionPhase::collapsed);
        if (!userPlaced) {
            // Unmoved by the user, the panel goes back to the frame the user left it at: where
            // we opened it (under the pointer, on another monitor) is no place of the user's.
            self->m_isUpdatingFrame = true;
            state->panel().setExpandedSize(self->m_userSize);
            state->panel().setPanelPosition(self->m_userOrigin);
            self->m_isUpdatingFrame = false;
        }
        self->m_movesUndone = 0;
        self->setWindowFrame(self->dockedPillFrame());
        self->m_window->setIgnoresMouseEvents(true);
        self->takeWaitingHotKeys();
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
            } else if (!m_state->panel().isPinned() && !pointerHeld() && leaveCollapses()) {
                if (typingHoldLeftMs() == 0) {
                    collapse();
                    return;
                }
                if (!m_exitCheckPending)
                    pointerExited();
            }
        }
        m_window->setIgnoresMouseEvents(false);
        takeKeyboard();
        return;
    }
    giveBackKeyboard();
    setWindowFrame(dockedPillFrame());
    m_window->setIgnoresMouseEvents(true);
}

void PanelController::projectDockedEdge()
{
    // The user's frame, on the monitor it lies on: that monitor holds the dock from now on.
    const ScreenRect stored(m_state->panel().panelPosition(), m_state->panel().expandedSize());
    m_dockScreen = m_env.screens().screenIntersecting(stored);
    const ScreenRect visible = m_dockScreen ? m_dockScreen->visibleFrame : panelScreenVisibleFrame();
    const PanelGeometry::DockedPill dock = PanelGeometry::projectDockedEdge(stored, visible);
    m_state->panel().setDockedEdge(dock.edge);
    m_state->panel().setPillEdgeOffset(dock.offset);
    m_state->panel().updatePillCorner(visible);
}

QPointF PanelController::pillOrigin(const ScreenRect &visibleFrame) const
{
    return PanelGeometry::pillOrigin(m_state->panel().dockedEdge(), m_state->panel().pillEdgeOffset(),
                                     visibleFrame);
}

ScreenRect PanelController::pillFrame(const ScreenRect &visibleFrame) const
{
    return PanelGeometry::pillFrame(m_state->panel().dockedEdge(), m_state->panel().pillEdgeOffset(),
                                    visibleFrame);
}

ScreenRect PanelController::dockedPillFrame() const
{
    const ScreenLayout screens = m_env.screens();
    const auto screen = dockScreenNow(screens);
    if (!screen)
        return pillFrame(ScreenRect());
    const ScreenEdge edge = m_state->panel().dockedEdge();
    const double offset = m_dockScreen
                            ? PanelGeometry::relocatePillOffset(edge, m_state->panel().pillEdgeOffset(),
                                                                m_dockScreen->visibleFrame,
                                                                screen->visibleFrame)
                            : m_state->panel().pillEdgeOffset();
    return PanelGeometry::pillFrame(edge, offset, screen->visibleFrame);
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
    // Entering counts from outside: a pointer the panel opened around has to leave it first.
    if (!m_window->frame().contains(pointer))
        m_pointerWasOutside = true;
    else if (m_pointerWasOutside)
        m_pointerEntered = true;
    // The window's own leave is lost when the pointer jumps out before the server has told the
    // toolkit that it entered the grown window (the toolkit drops a leave without an enter); a
    // move seen outside stands in for it.
    if (!m_exitCheckPending && !m_collapsePending && pointerHasLeft(pointer))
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

bool PanelController::leaveCollapses() const
{
    return m_origin == ExpandOrigin::hover || m_pointerEntered;
}

int PanelController::typingHoldLeftMs() const
{
    if (!m_lastKeyMs)
        return 0;
    const qint64 since = nowMs() - *m_lastKeyMs;
    return since >= typingHoldMs ? 0 : int(typingHoldMs - since);
}

void PanelController::keyTyped()
{
    if (m_state->panel().isExpanded())
        m_lastKeyMs = nowMs();
}

void PanelController::keyboardArrived()
{
    if (m_state->panel().isExpanded())
        m_hadKeyboard = m_hasKeyboard = true;
}

void PanelController::keyboardTakenElsewhere()
{
    m_hasKeyboard = false;
    const bool closes = m_origin == ExpandOrigin::keyboard || m_env.leavesUnseen;
    if (closes && m_hadKeyboard && m_state->panel().isExpanded() && !m_state->panel().isPinned())
        collapse();
}

void PanelController::screensChanged()
{
    if (m_state->panel().isExpanded())
        applyStateChange();
    else
        setWindowFrame(dockedPillFrame());
}

void PanelController::pointerExited()
{
    postExitCheck(exitCheckDelayMs);
}

void PanelController::postExitCheck(int delayMs)
{
    m_exitCheckPending = true;
    QPointer<PanelController> self = this;
    m_env.post(delayMs, [self] {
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
    // Keys still being typed keep the panel: the check comes back once they have stopped.
    if (const int holdMs = typingHoldLeftMs(); holdMs > 0) {
        postExitCheck(holdMs);
        return;
    }
    const QPointF pointer = m_env.pointer();
    if (std::exchange(m_dragSeen, false) && !m_window->frame().contains(pointer)) {
        m_pointerLeftBehind = pointer;
        return;
    }
    if (!m_state->panel().isPinned() && leaveCollapses() && pointerHasLeft(pointer))
        collapse();
}

void PanelController::windowMoved(QPointF origin)
{
    if (m_isUpdatingFrame || m_window->frame().origin == origin
        || m_movesUndone >= foreignMovesUndoneAtMost)
        return;
    ++m_movesUndone;
    setWindowFrame(m_window->frame());
}

void PanelController::togglePanel()
{
    if (m_state->panel().isExpanded())
        collapse();
    else
        expand(ExpandOrigin::keyboard);
}

void PanelController::togglePinFromMenu()
{
    m_state->panel().setIsPinned(!m_state->panel().isPinned());
    // Chosen in a menu, it is a keyboard's opening: at the dock's place, never the pointer's.
    if (m_state->panel().isPinned() && !m_state->panel().isExpanded())
        expand(ExpandOrigin::keyboard);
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
