// The panel's docking against a fake window and a fake clock: hover, expand, the exit check,
// collapse and its docked edge, the phases and their delays, and the window following the state.

#include "geometry/PanelGeometry.h"
#include "shell/PanelController.h"
#include "shell/PanelWindow.h"
#include "state/LarkState.h"
#include "PanelControllerFakes.h"
#include "StateFixture.h"

#include <QTest>

#include <functional>
#include <vector>

using namespace wendlark;
using wendlark::test::FakeClock;
using wendlark::test::FakeWindow;

namespace {

const ScreenRect visible(0, 0, 1440, 875);

} // namespace

class tst_PanelController : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::StateFixture> m_fixture;
    std::unique_ptr<LarkState> m_state;
    FakeWindow m_window;
    FakeClock m_clock;
    QPointF m_pointer;
    bool m_popupOpen = false;
    bool m_buttonHeld = false;
    std::unique_ptr<PanelController> m_controller;

    // A collapsed panel docked at `edge`, `offset` along it, its stored frame at `stored`.
    void makePanel(ScreenEdge edge, double offset, const ScreenRect &stored)
    {
        m_controller.reset();
        m_state.reset();
        m_fixture = std::make_unique<test::StateFixture>();
        m_fixture->screens = test::StateFixture::layoutWithVisibleFrame(visible);
        m_state = m_fixture->make();
        m_state->panel().setDockedEdge(edge);
        m_state->panel().setPillEdgeOffset(offset);
        m_state->panel().setPanelPosition(stored.origin);
        m_state->panel().setExpandedSize(stored.size);
        m_window = FakeWindow();
        m_window.m_frame = PanelGeometry::pillFrame(edge, offset, visible);
        m_clock = FakeClock();
        m_pointer = QPointF(720, 437);
        PanelController::Environment env;
        env.screens = [this] { return m_fixture->screens; };
        env.pointer = [this] { return m_pointer; };
        env.post = [this](int ms, std::function<void()> block) { m_clock.post(ms, std::move(block)); };
        env.popupOpen = [this] { return m_popupOpen; };
        env.buttonHeld = [this] { return m_buttonHeld; };
        m_popupOpen = false;
        m_buttonHeld = false;
        m_controller = std::make_unique<PanelController>(m_state.get(), &m_window, env);
        m_window.onMoved = [this](QPointF origin) { m_controller->windowMoved(origin); };
    }

    void expandByHover(QPointF pointer)
    {
        m_pointer = pointer;
        m_controller->pointerMoved(pointer);
    }

private slots:
    void hoverStrip_data()
    {
        QTest::addColumn<int>("edge");
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<bool>("expands");

        QTest::newRow("left, inside the strip") << int(ScreenEdge::left) << QPointF(15, 560) << true;
        QTest::newRow("left, beyond the strip") << int(ScreenEdge::left) << QPointF(25, 560) << false;
        QTest::newRow("left, above the pill") << int(ScreenEdge::left) << QPointF(5, 628) << false;
        QTest::newRow("right, inside") << int(ScreenEdge::right) << QPointF(1420, 500) << true;
        QTest::newRow("right, beyond") << int(ScreenEdge::right) << QPointF(1419, 500) << false;
        QTest::newRow("top, inside") << int(ScreenEdge::top) << QPointF(600, 860) << true;
        QTest::newRow("bottom, inside") << int(ScreenEdge::bottom) << QPointF(600, 19) << true;
        QTest::newRow("bottom, beyond") << int(ScreenEdge::bottom) << QPointF(600, 20) << false;
    }

    void hoverStrip()
    {
        QFETCH(int, edge);
        QFETCH(QPointF, pointer);
        QFETCH(bool, expands);

        makePanel(ScreenEdge(edge), 500, ScreenRect(100, 100, 600, 500));
        expandByHover(pointer);
        QCOMPARE(m_state->panel().isExpanded(), expands);
        QCOMPARE(m_window.isKey, expands);
        QCOMPARE(m_window.ignoresMouse, !expands);
    }

    void expandPlacesTheFrameAndFinishesThePhase_data()
    {
        QTest::addColumn<ScreenRect>("stored");
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<bool>("reduceMotion");

        QTest::newRow("pointer left of the frame: 4 points inside its left edge")
            << ScreenRect(100, 100, 450, 600) << QPointF(30, 300) << QPointF(26, 100) << false;
        QTest::newRow("pointer inside: the stored frame as it is")
            << ScreenRect(100, 100, 450, 600) << QPointF(300, 300) << QPointF(100, 100) << true;
        QTest::newRow("stored frame off screen: clamped")
            << ScreenRect(-300, 700, 450, 600) << QPointF(10, 500) << QPointF(0, 275) << false;
    }

    void expandPlacesTheFrameAndFinishesThePhase()
    {
        QFETCH(ScreenRect, stored);
        QFETCH(QPointF, pointer);
        QFETCH(QPointF, origin);
        QFETCH(bool, reduceMotion);

        makePanel(ScreenEdge::left, 200, stored);
        m_state->panel().setReduceMotion(reduceMotion);
        m_pointer = pointer;
        m_controller->expand();

        QCOMPARE(m_window.frame(), ScreenRect(origin, stored.size));
        QCOMPARE(m_state->panel().panelPosition(), origin);
        QVERIFY(m_state->panel().isExpanded());
        QVERIFY(m_state->tabs().activeSession());
        QCOMPARE(m_state->panel().transitionPhase(), TransitionPhase::expanding);
        const int delay = reduceMotion ? PanelController::reducedMotionPhaseDelayMs
                                       : PanelController::phaseDelayMs;
        m_clock.advance(delay - 1);
        QCOMPARE(m_state->panel().transitionPhase(), TransitionPhase::expanding);
        m_clock.advance(1);
        QCOMPARE(m_state->panel().transitionPhase(), TransitionPhase::expanded);
    }

    void exitCheck_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("pointerBack");
        QTest::addColumn<bool>("collapses");

        QTest::newRow("pointer gone: collapses") << false << false << true;
        QTest::newRow("pointer back within the wait: stays") << false << true << false;
        QTest::newRow("pinned: stays") << true << false << false;
    }

    void exitCheck()
    {
        QFETCH(bool, pinned);
        QFETCH(bool, pointerBack);
        QFETCH(bool, collapses);

        makePanel(ScreenEdge::left, 500, ScreenRect(0, 200, 600, 500));
        expandByHover(QPointF(5, 550));
        m_state->panel().setIsPinned(pinned);
        m_clock.advance(PanelController::phaseDelayMs);

        m_pointer = QPointF(1000, 300);
        m_controller->pointerExited();
        if (pointerBack)
            m_pointer = QPointF(300, 400);
        m_clock.advance(PanelController::exitCheckDelayMs - 1);
        QCOMPARE(m_state->panel().transitionPhase(), TransitionPhase::expanded);
        m_clock.advance(1);
        QCOMPARE(m_state->panel().transitionPhase(),
                 collapses ? TransitionPhase::collapsing : TransitionPhase::expanded);
        QCOMPARE(m_window.isKey, !collapses);
        // The window keeps its expanded frame until the phase's delay has passed.
        QCOMPARE(m_window.frame().size, QSizeF(600, 500));
        m_clock.advance(PanelController::phaseDelayMs);
        QCOMPARE(m_state->panel().isExpanded(), !collapses);
        if (!collapses)
            return;
        QCOMPARE(m_state->panel().transitionPhase(), TransitionPhase::collapsed);
        QVERIFY(!m_state->panel().isPinned());
        // Not dragged: the pill is back where it was, not docked anew from the frame.
        QCOMPARE(m_state->panel().dockedEdge(), ScreenEdge::left);
        QCOMPARE(m_state->panel().pillEdgeOffset(), 500.0);
        QCOMPARE(m_window.frame(), ScreenRect(0, 500, 9, 128));
        QVERIFY(m_window.ignoresMouse);
    }

    // A popover grabs the pointer, which the panel sees as the pointer leaving it: the panel
    // stays while the popup is open, and the check runs once it has closed.
    void exitCheckWaitsForAnOpenPopup_data()
    {
        QTest::addColumn<bool>("pointerInsideAtClose");
        QTest::newRow("pointer outside when the popup closes: collapses") << false;
        QTest::newRow("pointer inside when the popup closes: stays") << true;
    }

    void exitCheckWaitsForAnOpenPopup()
    {
        QFETCH(bool, pointerInsideAtClose);

        makePanel(ScreenEdge::left, 500, ScreenRect(0, 200, 600, 500));
        expandByHover(QPointF(5, 550));
        m_clock.advance(PanelController::phaseDelayMs);

        m_popupOpen = true;
        m_pointer = QPointF(1000, 300);
        m_controller->pointerExited();
        m_clock.advance(5 * PanelController::exitCheckDelayMs);
        QCOMPARE(m_state->panel().transitionPhase(), TransitionPhase::expanded);
        QVERIFY(m_window.isKey);

        m_popupOpen = false;
        if (pointerInsideAtClose)
            m_pointer = QPointF(300, 400);
        m_clock.advance(PanelController::exitCheckDelayMs);
        QCOMPARE(m_state->panel().transitionPhase(),
                 pointerInsideAtClose ? TransitionPhase::expanded : TransitionPhase::collapsing);
        m_clock.advance(PanelController::phaseDelayMs);
        QCOMPARE(m_state->panel().isExpanded(), pointerInsideAtClose);
    }

    // The window's leave can be lost when the pointer jumps out of a panel that has just grown
    // under it; the hover monitor's moves outside stand in for it, once per exit check.
    void movesOutsideAnExpandedPanelCountAsLeaving_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<QPointF>("movedTo");
        QTest::addColumn<bool>("collapses");

        QTest::newRow("outside: collapses") << false << true << QPointF(1000, 300) << true;
        QTest::newRow("outside while still expanding: collapses")
            << false << false << QPointF(1000, 300) << true;
        QTest::newRow("inside: stays") << false << true << QPointF(300, 400) << false;
        QTest::newRow("outside but pinned: stays") << true << true << QPointF(1000, 300) << false;
    }

    void movesOutsideAnExpandedPanelCountAsLeaving()
    {
        QFETCH(bool, pinned);
        QFETCH(bool, settled);
        QFETCH(QPointF, movedTo);
        QFETCH(bool, collapses);

        makePanel(ScreenEdge::left, 500, ScreenRect(0, 200, 600, 500));
        expandByHover(QPointF(5, 550));
        m_state->panel().setIsPinned(pinned);
        if (settled)
            m_clock.advance(PanelController::phaseDelayMs);
        int collapsing = 0;
        connect(&m_state.get()->panel(), &PanelStore::transitionPhaseChanged, this, [&] {
            collapsing += m_state->panel().transitionPhase() == TransitionPhase::collapsing;
        });

        m_pointer = movedTo;
        for (int move = 0; move < 5; ++move) {
            m_controller->pointerMoved(movedTo);
            m_clock.advance(PanelController::exitCheckDelayMs / 5);
        }
        m_clock.advance(PanelController::exitCheckDelayMs + PanelController::phaseDelayMs);
        QCOMPARE(m_state->panel().isExpanded(), !collapses);
        QCOMPARE(collapsing, collapses ? 1 : 0);
    }

    void collapseDocksAtTheNearestEdge_data()
    {
        QTest::addColumn<ScreenRect>("stored");
        QTest::addColumn<int>("edge");
        QTest::addColumn<ScreenRect>("pill");

        QTest::newRow("near the right edge, upper half")
            << ScreenRect(1000, 600, 400, 200) << int(ScreenEdge::right)
            << ScreenRect(1431, 672, 9, 128);
        QTest::newRow("as far from left as from top: left")
            << ScreenRect(50, 525, 600, 300) << int(ScreenEdge::left) << ScreenRect(0, 697, 9, 128);
        QTest::newRow("near the bottom, left half")
            << ScreenRect(300, 10, 600, 300) << int(ScreenEdge::bottom) << ScreenRect(300, 0, 128, 9);
        QTest::newRow("as far from top as from bottom: top")
            << ScreenRect(700, 100, 600, 675) << int(ScreenEdge::top) << ScreenRect(1172, 866, 128, 9);
    }

    void collapseDocksAtTheNearestEdge()
    {
        QFETCH(ScreenRect, stored);
        QFETCH(int, edge);
        QFETCH(ScreenRect, pill);

        // Opened from the pill, then dragged (and resized) by the user to `stored`.
        makePanel(ScreenEdge::left, 500, ScreenRect(0, 300, 520, 400));
        expandByHover(QPointF(5, 550));
        m_state->panel().setExpandedSize(stored.size);
        m_state->panel().setPanelPosition(stored.origin);
        m_pointer = stored.origin + QPointF(10, 10);
        m_controller->collapse();
        m_clock.advance(PanelController::phaseDelayMs);
        QCOMPARE(m_state->panel().dockedEdge(), ScreenEdge(edge));
        QCOMPARE(m_window.frame(), pill);
        QCOMPARE(m_state->panel().panelPosition(), stored.origin);
    }

    void expandThenCollapseWithinTheDelayEndsCollapsed()
    {
        makePanel(ScreenEdge::left, 500, ScreenRect(0, 200, 600, 500));
        QList<TransitionPhase> phases;
        connect(&m_state.get()->panel(), &PanelStore::transitionPhaseChanged, this,
                [&] { phases.append(m_state->panel().transitionPhase()); });
        expandByHover(QPointF(5, 550));
        m_clock.advance(PanelController::phaseDelayMs / 2);
        m_controller->collapse();
        // A hover while collapsing does nothing: the panel is still expanded until the delay.
        m_controller->pointerMoved(QPointF(5, 550));
        m_clock.advance(PanelController::phaseDelayMs);
        QCOMPARE(phases,
                 (QList<TransitionPhase>{TransitionPhase::expanding, TransitionPhase::collapsing,
                                         TransitionPhase::expanded, TransitionPhase::collapsed}));
        QVERIFY(!m_state->panel().isExpanded());
        QCOMPARE(m_window.frame().size, QSizeF(9, 128));
    }

    void menuActions()
    {
        makePanel(ScreenEdge::left, 500, ScreenRect(0, 200, 600, 500));
        m_pointer = QPointF(1000, 100); // far from the panel

        // Pinning a collapsed panel expands it at its dock's place, as the tray's show does, not
        // around the pointer.
        m_controller->togglePinFromMenu();
        QVERIFY(m_state->panel().isPinned());
        QVERIFY(m_state->panel().isExpanded());
        QCOMPARE(m_window.frame(), ScreenRect(0, 200, 600, 500));
        QVERIFY(!m_window.frame().contains(m_pointer));
        QVERIFY(m_window.isKey);

        // Unpinning keeps it open, as any keyboard opening, until the pointer has come in and
        // left again.
        m_controller->startObservingState();
        m_pointer = QPointF(1400, 850);
        m_controller->togglePinFromMenu();
        QVERIFY(!m_state->panel().isPinned());
        m_state->panel().setExpandedSize(QSizeF(620, 500));
        m_clock.advance(PanelController::exitCheckDelayMs + PanelController::phaseDelayMs);
        QVERIFY(m_state->panel().isExpanded());
        for (const QPointF to : {QPointF(300, 400), QPointF(1400, 850)}) {
            m_pointer = to;
            m_controller->pointerMoved(to);
        }
        m_clock.advance(PanelController::exitCheckDelayMs + PanelController::phaseDelayMs);
        QVERIFY(!m_state->panel().isExpanded());

        // Show/Hide on an expanded pinned panel collapses it and clears the pin.
        m_controller->togglePinFromMenu();
        QVERIFY(m_state->panel().isExpanded());
        m_controller->togglePanel();
        m_clock.advance(PanelController::phaseDelayMs);
        QVERIFY(!m_state->panel().isExpanded());
        QVERIFY(!m_state->panel().isPinned());
    }

    void windowFollowsTheState()
    {
        makePanel(ScreenEdge::left, 500, ScreenRect(100, 100, 600, 500));
        m_controller->startObservingState();
        m_pointer = QPointF(300, 300);
        m_controller->expand();
        m_clock.advance(PanelController::phaseDelayMs);
        const int framesAfterExpand = m_window.framesSet;

        // Several changes before the next turn: one re-application with the latest values.
        m_state->panel().setExpandedSize(QSizeF(700, 600));
        m_state->panel().setPanelPosition(QPointF(1200, 100));
        m_clock.turn();
        QCOMPARE(m_window.framesSet, framesAfterExpand + 1);
        // Kept inside the visible frame, and the kept position is the state's.
        QCOMPARE(m_window.frame(), ScreenRect(740, 100, 700, 600));
        QCOMPARE(m_state->panel().panelPosition(), QPointF(740, 100));
        QCOMPARE(m_clock.pending(), 0);
        QVERIFY(m_window.isKey);

        // The maximise flag alone re-applies the frame and the key state.
        m_pointer = QPointF(800, 300);
        m_window.isKey = false;
        m_state->panel().setIsMaximized(true);
        m_clock.turn();
        QVERIFY(m_window.isKey);
        QCOMPARE(m_window.framesSet, framesAfterExpand + 1);

        // A size taller than the screen is kept to the visible frame, in the state too.
        m_state->panel().setExpandedSize(QSizeF(700, 1100));
        m_clock.turn();
        QCOMPARE(m_window.frame(), ScreenRect(740, 0, 700, 875));
        QCOMPARE(m_state->panel().expandedSize(), QSizeF(700, 875));
        m_state->panel().setPanelPosition(QPointF(740, 100));
        m_state->panel().setExpandedSize(QSizeF(700, 600));
        m_clock.turn();

        // A change that finds the pointer outside an unpinned panel, where it was before the
        // change too, collapses it.
        m_pointer = QPointF(10, 10);
        m_state->panel().setExpandedSize(QSizeF(650, 600));
        m_clock.advance(PanelController::phaseDelayMs);
        QVERIFY(!m_state->panel().isExpanded());

        // Collapsed: every observed change places the pill again.
        const ScreenRect pill = m_window.frame();
        m_window.m_frame = ScreenRect(400, 400, 9, 128);
        m_state->panel().setPanelPosition(QPointF(300, 300));
        m_clock.turn();
        QCOMPARE(m_window.frame(), pill);
        QVERIFY(m_window.ignoresMouse);
    }

    // A resize or a restore that moves the panel away from a pointer that stays still is not the
    // pointer leaving: neither the change, nor the window's leave that follows, nor its exit
    // check collapses the panel. The pointer's next move outside does.
    void panelMovedAwayFromAStillPointerStays_data()
    {
        QTest::addColumn<ScreenRect>("changed");

        // The pointer rests on the top handle of a panel at (0, 200), 600 by 500.
        QTest::newRow("lowered from its top edge") << ScreenRect(0, 200, 600, 300);
        QTest::newRow("restored small at its bottom-left") << ScreenRect(0, 200, 520, 300);
        QTest::newRow("moved along the screen") << ScreenRect(700, 200, 600, 500);
    }

    void panelMovedAwayFromAStillPointerStays()
    {
        QFETCH(ScreenRect, changed);

        makePanel(ScreenEdge::left, 500, ScreenRect(0, 200, 600, 500));
        m_controller->startObservingState();
        expandByHover(QPointF(5, 550));
        m_clock.advance(PanelController::phaseDelayMs);
        m_pointer = QPointF(300, 695);
        m_controller->pointerMoved(m_pointer);

        m_state->panel().setExpandedSize(changed.size);
        m_state->panel().setPanelPosition(changed.origin);
        m_clock.turn();
        QCOMPARE(m_window.frame(), changed);
        QVERIFY(!changed.contains(m_pointer));
        m_controller->pointerExited(); // the window's leave
        m_clock.advance(PanelController::exitCheckDelayMs + PanelController::phaseDelayMs);
        QVERIFY(m_state->panel().isExpanded());
        QVERIFY(m_window.isKey);
        // Another change with the pointer still where it was: still not leaving.
        m_state->panel().setExpandedSize(changed.size + QSizeF(10, 0));
        m_clock.advance(PanelController::exitCheckDelayMs + PanelController::phaseDelayMs);
        QVERIFY(m_state->panel().isExpanded());

        m_pointer = QPointF(1300, 850);
        m_controller->pointerMoved(m_pointer);
        m_clock.advance(PanelController::exitCheckDelayMs + PanelController::phaseDelayMs);
        QVERIFY(!m_state->panel().isExpanded());
    }

    // A drag begun on the panel that runs past its edge (the top handle held beyond the top of
    // the visible frame) holds the pointer as a popup does. Where the drag ends, the pointer was
    // left, not moved out: the panel stays until it moves. A drag that ends inside leaves nothing
    // behind: the next leave collapses as ever.
    void dragPastTheEdgeIsNoLeaving_data()
    {
        QTest::addColumn<QPointF>("letGoAt");
        QTest::addColumn<bool>("stays");
        QTest::newRow("let go outside, held still: stays") << QPointF(300, 890) << true;
        QTest::newRow("let go inside: a later leave collapses") << QPointF(300, 860) << false;
    }

    void dragPastTheEdgeIsNoLeaving()
    {
        QFETCH(QPointF, letGoAt);
        QFETCH(bool, stays);

        makePanel(ScreenEdge::left, 500, ScreenRect(0, 200, 600, 500));
        m_controller->startObservingState();
        expandByHover(QPointF(5, 550));
        m_clock.advance(PanelController::phaseDelayMs);

        m_buttonHeld = true;
        m_pointer = QPointF(300, 890);
        m_state->panel().setExpandedSize(QSizeF(600, 675)); // the top stops at the visible top, 875
        m_clock.turn();
        QCOMPARE(m_window.frame(), ScreenRect(0, 200, 600, 675));
        QVERIFY(m_state->panel().isExpanded());
        m_controller->pointerExited();
        m_clock.advance(5 * PanelController::exitCheckDelayMs);
        QVERIFY(m_state->panel().isExpanded());

        m_pointer = letGoAt;
        m_buttonHeld = false;
        m_controller->pointerExited(); // the leave the toolkit sends at the release
        m_clock.advance(PanelController::exitCheckDelayMs + PanelController::phaseDelayMs);
        QVERIFY(m_state->panel().isExpanded());

        if (stays) {
            m_controller->pointerExited();
            m_clock.advance(PanelController::exitCheckDelayMs + PanelController::phaseDelayMs);
            QVERIFY(m_state->panel().isExpanded());
        } else {
            m_pointer = QPointF(1000, 890);
            m_controller->pointerExited();
            m_clock.advance(PanelController::exitCheckDelayMs + PanelController::phaseDelayMs);
            QVERIFY(!m_state->panel().isExpanded());
            return;
        }
        m_pointer = QPointF(1000, 890);
        m_controller->pointerMoved(m_pointer);
        m_clock.advance(PanelController::exitCheckDelayMs + PanelController::phaseDelayMs);
        QVERIFY(!m_state->panel().isExpanded());
    }

    // Maximise and restore keep the top-left corner, where the window buttons are: the pointer
    // that pressed the zoom button is still on it, inside the panel, after each press.
    void zoomButtonStaysUnderThePointer()
    {
        makePanel(ScreenEdge::left, 500, ScreenRect(100, 100, 600, 500));
        m_controller->startObservingState();
        m_pointer = QPointF(150, 585);
        m_controller->expand();
        m_clock.advance(PanelController::phaseDelayMs);

        m_state->panel().toggleMaxMin();
        m_clock.turn();
        QCOMPARE(m_window.frame(), ScreenRect(100, 0, 1000, 875));
        // The button went with the panel's corner; the user follows it and presses again.
        m_pointer = QPointF(150, 860);
        m_controller->pointerMoved(m_pointer);
        m_state->panel().toggleMaxMin();
        m_clock.turn();
        QCOMPARE(m_window.frame(), ScreenRect(100, 575, 520, 300));
        QVERIFY(m_window.frame().contains(m_pointer));
        m_controller->pointerExited();
        m_clock.advance(PanelController::exitCheckDelayMs + PanelController::phaseDelayMs);
        QVERIFY(m_state->panel().isExpanded());
    }

    // Only the user's drag moves the panel: a move the window manager makes, open or as a
    // pill, is put back and never stored; one that insists wins without being stored.
    void movesWeDidNotMakeArePutBack()
    {
        makePanel(ScreenEdge::left, 500, ScreenRect(100, 100, 600, 500));
        const ScreenRect pill = m_window.frame();
        m_controller->windowMoved(QPointF(50, 50));
        QCOMPARE(m_window.frame(), pill);

        m_pointer = QPointF(300, 300);
        m_controller->expand();
        const ScreenRect open = m_window.frame();
        m_controller->windowMoved(QPointF(160, 120));
        QCOMPARE(m_window.frame(), open);
        QCOMPARE(m_state->panel().panelPosition(), QPointF(100, 100));

        for (int i = 0; i < PanelController::foreignMovesUndoneAtMost; ++i)
            m_controller->windowMoved(QPointF(170 + i, 120));
        const int framesBefore = m_window.framesSet;
        m_controller->windowMoved(QPointF(200, 120));
        QCOMPARE(m_window.framesSet, framesBefore);
        QCOMPARE(m_state->panel().panelPosition(), QPointF(100, 100));

        // Collapsed, the dock is where it was.
        m_controller->collapse();
        m_clock.advance(PanelController::phaseDelayMs);
        QCOMPARE(m_window.frame(), pill);
    }
};

QTEST_MAIN(tst_PanelController)
#include "tst_PanelController.moc"
