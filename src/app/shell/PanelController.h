#pragma once

#include "geometry/ScreenLayout.h"
#include "geometry/ScreenRect.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <optional>

namespace wendlark {

class LarkState;
class PanelWindow;

// The panel's docking: the hover strip that expands the pill, expanding and collapsing with their
// phases, the delayed exit check, the projection of the expanded frame onto the nearest screen
// edge, and the rule that makes the window follow the state. The geometry itself is the pure
// functions of PanelGeometry and ScreenLayout; this class applies them to a PanelWindow. Main
// thread only.
class PanelController : public QObject {
    Q_OBJECT

public:
    // The exit check waits this long after the pointer left the panel.
    static constexpr int exitCheckDelayMs = 300;
    // Expanding and collapsing finish their phase change this much later.
    static constexpr int phaseDelayMs = 100;
    static constexpr int reducedMotionPhaseDelayMs = 120;

    struct Environment {
        std::function<ScreenLayout()> screens;
        // The pointer now, in screen space.
        std::function<QPointF()> pointer;
        // Runs `block` on the main thread `delayMs` from now (0: on a later turn). Posted blocks
        // are never cancelled.
        std::function<void(int delayMs, std::function<void()> block)> post;
        // Whether a popup of the panel (a popover, a tab's menu) holds the pointer now; optional.
        std::function<bool()> popupOpen;
        // Whether a mouse button pressed on the panel is still down (a drag on a resize handle,
        // a selection): the drag holds the pointer as a popup does; optional.
        std::function<bool()> buttonHeld;
    };

    PanelController(LarkState *state, PanelWindow *window, Environment environment,
                    QObject *parent = nullptr);

    void expand();
    void collapse();
    // Expanded: keeps the frame on its screen (no larger than the visible frame on either axis)
    // and the panel key; collapses an unpinned panel when the pointer is outside it and was
    // outside before, with no popup or drag of ours holding it. A pointer that the change itself
    // left outside has not left: it did not move. Collapsed: places the pill.
    void applyStateChange();
    void projectDockedEdge();
    QPointF pillOrigin(const ScreenRect &visibleFrame) const;
    // The pill's frame on `visibleFrame` for the docked edge and offset.
    ScreenRect pillFrame(const ScreenRect &visibleFrame) const;
    ScreenRect hitTestRect() const;
    // The visible frame of the screen the panel's frame lies on.
    ScreenRect panelScreenVisibleFrame() const;
    QPointF clampToContainingScreen(QPointF origin, QSizeF size) const;

    // The hover monitor: a pointer move anywhere, in screen space. While expanded, a move seen
    // outside the panel counts as leaving it.
    //
    // Leaving is the pointer's doing, never the panel's: the exit check collapses the panel only
    // for a pointer outside it that is not where the panel left it (a resize, a restore or the
    // end of a drag that put the pointer outside while it stood still).
    void pointerMoved(QPointF pointer);
    // The pointer left the panel's content: the exit check follows.
    void pointerExited();
    // The window moved to `origin` (not by us): an expanded panel records it as its position.
    void windowMoved(QPointF origin);

    // The status menu's actions and the hot key.
    void togglePanel();
    void togglePinFromMenu();

    // From now on, each change of isExpanded, isMaximized, expandedSize or panelPosition makes
    // the window follow on a later turn: one applyStateChange for all changes made before it runs.
    void startObservingState();
    void stopObservingState();

    bool isUpdatingFrame() const { return m_isUpdatingFrame; }

private:
    void exitCheck();
    bool pointerHasLeft(QPointF pointer) const;
    // A popup of the panel or a drag begun on it has the pointer.
    bool pointerHeld() const;
    // A drag begun on the panel itself, outside any popup.
    bool dragUnderWay() const;
    void observedChange();
    void setWindowFrame(const ScreenRect &frame);
    int currentPhaseDelayMs() const;

    QPointer<LarkState> m_state;
    PanelWindow *m_window;
    Environment m_env;
    bool m_isUpdatingFrame = false;
    bool m_observing = false;
    bool m_armed = false;
    bool m_exitCheckPending = false;
    // A drag begun on the panel was under way at the last change or exit check: where it ends,
    // the pointer was left behind.
    bool m_dragSeen = false;
    // Where the pointer stood when the panel, not the pointer, put it outside.
    std::optional<QPointF> m_pointerLeftBehind;
};

} // namespace wendlark
