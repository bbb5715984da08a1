#pragma once

#include "geometry/ScreenLayout.h"
#include "geometry/ScreenRect.h"
#include "state/PanelStore.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>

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
    // A key typed into the panel this recently holds it open for a pointer outside: the rest of
    // the line would land in the window beneath.
    static constexpr int typingHoldMs = 1000;
    // How often in one opening or one rest as a pill a move we did not make is put back; a window
    // manager that insists wins after that, and the panel stays where it put it, unstored.
    static constexpr int foreignMovesUndoneAtMost = 4;

    // What opened the panel. A keyboard opening (the hot key, the tray, the command line) puts
    // the panel at its dock's place on the monitor it opens on and leaves it open for a pointer
    // outside it until the pointer has been inside; a hover opening follows the pointer.
    enum class ExpandOrigin { hover, keyboard };

    struct Environment {
        std::function<ScreenLayout()> screens;
        // The pointer now, in screen space.
        std::function<QPointF()> pointer;
        // Where the pointer is not known outside our windows (native Wayland): the name of the
        // screen that the pointer or the keyboard entered last in one of them, empty before
        // either did; the keyboard then opens the panel there, or else on the dock's screen.
        // Nothing where the pointer is known everywhere. Optional.
        std::function<std::optional<QString>()> enteredScreen;
        // Runs `block` on the main thread `delayMs` from now (0: on a later turn). Posted blocks
        // are never cancelled.
        std::function<void(int delayMs, std::function<void()> block)> post;
        // Whether a popup of the panel (a popover, a tab's menu) holds the pointer now; optional.
        std::function<bool()> popupOpen;
        // Whether a mouse button pressed on the panel is still down (a drag on a resize handle,
        // a selection): the drag holds the pointer as a popup does; optional.
        std::function<bool()> buttonHeld;
        // A monotonic clock in milliseconds; optional (the system's steady clock otherwise).
        std::function<qint64()> nowMs;
        // The pointer leaving the panel for another application's window goes unseen (through
        // XWayland, over a native window): another window taking the keyboard stands for it.
        bool leavesUnseen = false;
    };

    PanelController(LarkState *state, PanelWindow *window, Environment environment,
                    QObject *parent = nullptr);

    void expand(ExpandOrigin origin = ExpandOrigin::hover);
    // The keyboard's way in, for every opening that is not the pointer's (hot key, tray, a
    // second start of the application, the command line): opens the panel at its dock's place,
    // or gives an open one the keyboard.
    void showFromKeyboard();
    // Unpinned, unless `pin` keeps the pin.
    void collapse(PanelStore::Pin pin = PanelStore::Pin::drop);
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
    // Where the pill rests: on the dock's monitor, or while that monitor is gone on the nearest
    // one left, at the same edge and relative place.
    ScreenRect dockedPillFrame() const;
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
    // The window moved to `origin`, not by us (a window manager placing it): put back. Only the
    // user's drag of the panel, through the state, moves it.
    void windowMoved(QPointF origin);
    // A key reached the panel: a hover-opened panel stays open for typingHoldMs from now.
    void keyTyped();
    // The panel has the keyboard.
    void keyboardArrived();
    // Another application's window took the keyboard from the panel: an unpinned keyboard
    // opening closes, and so does a hover opening where the pointer's leaving goes unseen.
    void keyboardTakenElsewhere();
    // Monitors came, went or changed: the pill goes back to its dock's monitor, or to the
    // nearest one while that is gone; an open panel is kept on a monitor.
    void screensChanged();
    ExpandOrigin expandOrigin() const { return m_origin; }

    // The status menu's actions.
    void togglePanel();
    // Pins and opens a collapsed panel at its dock's place, as the keyboard does; unpins.
    void togglePinFromMenu();
    // The hot key: opens a collapsed panel; gives a visible panel that does not have the keyboard
    // the keyboard, pinned or not; closes one that has it, keeping its pin. A press while the
    // panel opens or closes waits for that to end, and presses are taken in the order they came.
    void hotKeyPressed();

    // From now on, each change of isExpanded, isMaximized, expandedSize or panelPosition makes
    // the window follow on a later turn: one applyStateChange for all changes made before it runs.
    void startObservingState();
    void stopObservingState();

    bool isUpdatingFrame() const { return m_isUpdatingFrame; }

private:
    void applyHotKey();
    // The presses that waited for an opening or a closing, once neither is under way.
    void takeWaitingHotKeys();
    bool openingOrClosing() const { return m_expandPending || m_collapsePending; }
    // Every make-key and resign-key of ours goes through these, so the panel knows whether it
    // holds the keyboard without waiting for the window system to say so.
    void takeKeyboard();
    void giveBackKeyboard();
    void exitCheck();
    void postExitCheck(int delayMs);
    // The pointer's leaving may collapse the panel: always after a hover opening, after a
    // keyboard opening once the pointer has been inside.
    bool leaveCollapses() const;
    // Milliseconds until a key typed lately stops holding the panel open; 0 when none does.
    int typingHoldLeftMs() const;
    qint64 nowMs() const;
    // The screen the panel opens on from the keyboard: the chosen monitor, else the pointer's
    // (on native Wayland the one last entered, else the dock's).
    std::optional<ScreenLayout::Screen> keyboardTarget(const ScreenLayout &screens) const;
    // The dock's monitor now: the same one, else the nearest left.
    std::optional<ScreenLayout::Screen> dockScreenNow(const ScreenLayout &screens) const;
    void panelGeometryChangedByUser();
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
    // A close is under way until its delayed step: an opening's own delayed step may set the
    // phase to expanded meanwhile, so the phase cannot tell.
    bool m_collapsePending = false;
    // An opening is under way until its delayed step.
    bool m_expandPending = false;
    // Hot-key presses that came while the panel opened or closed, not yet applied.
    int m_waitingHotKeys = 0;
    // The panel holds the keyboard: we took it, or it arrived, and no other window has taken it
    // since.
    bool m_hasKeyboard = false;
    // A drag begun on the panel was under way at the last change or exit check: where it ends,
    // the pointer was left behind.
    bool m_dragSeen = false;
    // Where the pointer stood when the panel, not the pointer, put it outside.
    std::optional<QPointF> m_pointerLeftBehind;
    ExpandOrigin m_origin = ExpandOrigin::hover;
    // Since a keyboard opening, the pointer was seen outside the panel, and then inside it.
    bool m_pointerWasOutside = false;
    bool m_pointerEntered = false;
    // Since this opening, the panel had the keyboard: only then can another window take it.
    bool m_hadKeyboard = false;
    std::optional<qint64> m_lastKeyMs;
    // The frame the user left the panel at before this opening; it comes back at the collapse
    // unless the user moved or resized the panel meanwhile.
    QPointF m_userOrigin;
    QSizeF m_userSize;
    bool m_userPlaced = false;
    int m_movesUndone = 0;
    // The monitor the dock belongs to, as it was when the dock was set there; the dock's edge
    // offset is in its coordinates.
    std::optional<ScreenLayout::Screen> m_dockScreen;
};

} // namespace wendlark
