// What opened the panel decides where it goes and what closes it: the keyboard opens it at its
// dock's place on the monitor with the pointer (or the chosen one) and a pointer outside does not
// close it until it has been inside; a hover opening follows the pointer but stays while keys
// are typed into it. The hot key gives a visible panel the keyboard before it closes it, and takes
// its presses in order. The dock itself moves only by the user's drag, and follows its monitor
// away and back. Against a fake window and a fake clock.

#include "geometry/PanelGeometry.h"
#include "shell/PanelController.h"
#include "state/LarkState.h"
#include "PanelControllerFakes.h"
#include "ScreenRectPrinting.h"
#include "StateFixture.h"

#include <QTest>

using namespace wendlark;
using wendlark::test::FakeClock;
using wendlark::test::FakeWindow;

namespace {

const ScreenLayout::Screen leftMonitor{ScreenRect(0, 0, 1440, 900), ScreenRect(0, 0, 1440, 875),
                                       QStringLiteral("LEFT")};
const ScreenLayout::Screen rightMonitor{ScreenRect(1440, 0, 1920, 1080), ScreenRect(1440, 0, 1920, 1080),
                                        QStringLiteral("RIGHT")};
// The user's panel: docked on the left monitor's left edge, its frame flush with that edge.
const ScreenRect userFrame(0, 300, 600, 400);
constexpr double pillOffset = 572;
// Past every delay of one opening or closing.
constexpr int settle = PanelController::exitCheckDelayMs + PanelController::typingHoldMs
                     + PanelController::phaseDelayMs;

// Where the panel is before the hot key's presses.
enum class HotKeyStart { closed, openWithKeyboard, pinnedWithoutKeyboard, unpinnedWithoutKeyboard };

} // namespace

Q_DECLARE_METATYPE(HotKeyStart)
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_PanelControllerOrigins : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::StateFixture> m_fixture;
    std::unique_ptr<LarkState> m_state;
    FakeWindow m_window;
    FakeClock m_clock;
    QPointF m_pointer;
    // Native Wayland's view of the pointer: the screen last entered; nothing on X11.
    std::optional<QString> m_entered;
    bool m_leavesUnseen = false;
    std::unique_ptr<PanelController> m_controller;

    void makePanel(const QList<ScreenLayout::Screen> &screens = {leftMonitor})
    {
        m_controller.reset();
        m_state.reset();
        m_fixture = std::make_unique<test::StateFixture>();
        m_fixture->screens = ScreenLayout(screens, 0);
        m_state = m_fixture->make();
        m_state->panel().setDockedEdge(ScreenEdge::left);
        m_state->panel().setPillEdgeOffset(pillOffset);
        m_state->panel().setPanelPosition(userFrame.origin);
        m_state->panel().setExpandedSize(userFrame.size);
        m_window = FakeWindow();
        m_clock = FakeClock();
        m_pointer = QPointF(720, 450);
        m_entered.reset();
        PanelController::Environment env;
        env.screens = [this] { return m_fixture->screens; };
        env.pointer = [this] { return m_pointer; };
        env.enteredScreen = [this] { return m_entered; };
        env.post = [this](int ms, std::function<void()> block) { m_clock.post(ms, std::move(block)); };
        env.nowMs = [this] { return m_clock.now(); };
        env.leavesUnseen = m_leavesUnseen;
        m_controller = std::make_unique<PanelController>(m_state.get(), &m_window, env);
        m_window.onMoved = [this](QPointF origin) { m_controller->windowMoved(origin); };
        m_controller->applyStateChange();
    }

    void moveTo(QPointF pointer)
    {
        m_pointer = pointer;
        m_controller->pointerMoved(pointer);
    }

    bool isOpen() const { return m_state->panel().isExpanded(); }
    ScreenRect dockedPill() const
    {
        return PanelGeometry::pillFrame(ScreenEdge::left, pillOffset, leftMonitor.visibleFrame);
    }

private slots:
    void keyboardOpeningIsClosedOnlyByAPointerThatWasInside_data()
    {
        QTest::addColumn<QPointF>("atOpening");
        QTest::addColumn<bool>("pointerComesIn");
        QTest::newRow("pointer stays outside: open") << QPointF(720, 450) << false;
        QTest::newRow("pointer in, then out: closed") << QPointF(720, 450) << true;
        QTest::newRow("pointer on the panel, nudged off: open") << QPointF(300, 500) << false;
    }

    void keyboardOpeningIsClosedOnlyByAPointerThatWasInside()
    {
        QFETCH(QPointF, atOpening);
        QFETCH(bool, pointerComesIn);
        makePanel();
        m_pointer = atOpening;
        m_controller->showFromKeyboard();
        // At the dock's place, not around the pointer mid-screen.
        QCOMPARE(m_window.frame(), userFrame);
        QVERIFY(m_window.isKey);

        // A hand on the panel moves across it on its way off.
        if (userFrame.contains(atOpening))
            moveTo(atOpening + QPointF(10, 0));
        if (pointerComesIn)
            moveTo(QPointF(300, 500));
        moveTo(QPointF(1000, 100));
        m_controller->pointerExited();
        m_clock.advance(settle);
        QCOMPARE(isOpen(), !pointerComesIn);
        if (!pointerComesIn)
            return;
        // Closed without a drag: the pill is where it was, the user's frame kept.
        QCOMPARE(m_window.frame(), dockedPill());
        QCOMPARE(m_state->panel().dockedEdge(), ScreenEdge::left);
        QCOMPARE(m_state->panel().panelPosition(), userFrame.origin);
    }

    void keyboardOpeningClosesWhenAnotherWindowTakesTheKeyboard_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::addColumn<bool>("leavesUnseen");
        QTest::addColumn<bool>("closes");
        QTest::newRow("keyboard opening: closed") << true << false << true;
        QTest::newRow("hover opening: the pointer decides") << false << false << false;
        // Through XWayland, where the pointer leaving for a native window is never seen.
        QTest::newRow("hover opening, leaving unseen: closed") << false << true << true;
    }

    void keyboardOpeningClosesWhenAnotherWindowTakesTheKeyboard()
    {
        QFETCH(bool, byKeyboard);
        QFETCH(bool, leavesUnseen);
        QFETCH(bool, closes);
        m_leavesUnseen = leavesUnseen;
        makePanel();
        if (byKeyboard)
            m_controller->showFromKeyboard();
        else
            moveTo(dockedPill().origin + QPointF(2, 2));
        QVERIFY(isOpen());
        // Only a keyboard the panel had can be taken: before it arrives, nothing closes.
        m_controller->keyboardTakenElsewhere();
        QVERIFY(isOpen());
        m_controller->keyboardArrived();
        m_controller->keyboardTakenElsewhere();
        m_clock.advance(PanelController::phaseDelayMs);
        QCOMPARE(isOpen(), !closes);
        m_leavesUnseen = false;
    }

    // The hot key on a visible panel without the keyboard gives it the keyboard; on one with it,
    // it closes it and the pin stays. Presses are taken in order, also those that come while the
    // panel opens or closes: the end depends on how many came, never on their pace.
    void hotKeyPressesAreTakenInOrder_data()
    {
        QTest::addColumn<HotKeyStart>("start");
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("gapMs");
        // After each number of presses: open with the keyboard (O) or closed (C).
        QTest::addColumn<char>("end");
        const struct {
            const char *name;
            HotKeyStart start;
            const char *ends; // after 1, 2, ... 6 presses
        } starts[] = {
            {"closed", HotKeyStart::closed, "OCOCOC"},
            {"open with the keyboard", HotKeyStart::openWithKeyboard, "COCOCO"},
            // The first press gives the keyboard, the next one closes.
            {"open and pinned, without the keyboard", HotKeyStart::pinnedWithoutKeyboard, "OCOCOC"},
            {"open, not pinned, without the keyboard", HotKeyStart::unpinnedWithoutKeyboard, "OCOCOC"},
        };
        // All at once; 40 ms apart, each landing inside the last one's opening or closing; every
        // press after the last one has settled.
        const int gaps[] = {0, 40, 2 * PanelController::phaseDelayMs};
        for (const auto &from : starts) {
            for (int presses = 1; presses <= 6; ++presses) {
                for (const int gap : gaps)
                    QTest::addRow("%s, %d presses %d ms apart", from.name, presses, gap)
                        << from.start << presses << gap << from.ends[presses - 1];
            }
        }
    }

    void hotKeyPressesAreTakenInOrder()
    {
        QFETCH(HotKeyStart, start);
        QFETCH(int, presses);
        QFETCH(int, gapMs);
        QFETCH(char, end);
        makePanel();
        const bool pinned = start == HotKeyStart::pinnedWithoutKeyboard;
        if (start == HotKeyStart::unpinnedWithoutKeyboard) {
            // Opened by hover, the pointer resting on it: only the keyboard went elsewhere.
            moveTo(dockedPill().origin + QPointF(2, 60));
        } else if (start != HotKeyStart::closed) {
            m_controller->showFromKeyboard();
            m_state->panel().setIsPinned(pinned);
        }
        m_controller->keyboardArrived();
        m_clock.advance(settle);
        if (start == HotKeyStart::pinnedWithoutKeyboard
            || start == HotKeyStart::unpinnedWithoutKeyboard) {
            m_controller->keyboardTakenElsewhere();
            m_window.isKey = false;
            m_clock.advance(settle);
        }
        QCOMPARE(isOpen(), start != HotKeyStart::closed);

        for (int press = 0; press < presses; ++press) {
            m_controller->hotKeyPressed();
            m_clock.advance(gapMs);
        }
        m_clock.advance(presses * PanelController::phaseDelayMs + settle);

        const bool open = end == 'O';
        QCOMPARE(isOpen(), open);
        QCOMPARE(m_window.isKey, open);
        QCOMPARE(m_state->panel().transitionPhase(),
                 open ? TransitionPhase::expanded : TransitionPhase::collapsed);
        QCOMPARE(m_window.frame(), open ? userFrame : dockedPill());
        // Only the user unpins: closing by the hot key keeps the pin.
        QCOMPARE(m_state->panel().isPinned(), pinned);
        QCOMPARE(m_clock.pending(), 0);
    }

    // The hot key pressed again before the opening has settled closes the panel; the keyboard's
    // loss, reported a moment later, and the next press's opening are not undone by that close.
    void aCloseBeforeTheOpeningSettledEndsOnce()
    {
        makePanel();
        constexpr int half = PanelController::phaseDelayMs / 2;
        m_controller->showFromKeyboard();
        m_controller->keyboardArrived();
        m_clock.advance(half);
        m_controller->collapse();
        m_clock.advance(half); // the opening's own phase ends here
        m_controller->keyboardTakenElsewhere();
        m_clock.advance(half);
        QVERIFY(!isOpen());
        QCOMPARE(m_state->panel().transitionPhase(), TransitionPhase::collapsed);
        QCOMPARE(m_window.frame(), dockedPill());

        m_controller->showFromKeyboard();
        m_controller->keyboardArrived();
        m_clock.advance(settle);
        QVERIFY(isOpen());
        QCOMPARE(m_state->panel().transitionPhase(), TransitionPhase::expanded);
        QCOMPARE(m_window.frame(), userFrame);
    }

    // After a hover opening the pointer's leave closes the panel, but not while keys are typed
    // into it: the check comes back a second after the last key and closes it then.
    void hoverOpeningStaysWhileKeysAreTyped_data()
    {
        QTest::addColumn<bool>("typing");
        QTest::newRow("typing") << true;
        QTest::newRow("not typing") << false;
    }

    void hoverOpeningStaysWhileKeysAreTyped()
    {
        QFETCH(bool, typing);
        makePanel();
        moveTo(dockedPill().origin + QPointF(2, 2));
        QVERIFY(isOpen());
        m_clock.advance(PanelController::phaseDelayMs);
        if (typing)
            m_controller->keyTyped();
        moveTo(QPointF(1000, 100));
        m_clock.advance(PanelController::exitCheckDelayMs + PanelController::phaseDelayMs);
        QCOMPARE(isOpen(), typing);
        if (!typing)
            return;
        // Keys keep coming: each holds it a second longer.
        for (int i = 0; i < 5; ++i) {
            m_controller->keyTyped();
            m_clock.advance(PanelController::typingHoldMs / 2);
            QVERIFY(isOpen());
        }
        m_clock.advance(PanelController::typingHoldMs / 2 - 1);
        QVERIFY(isOpen());
        m_clock.advance(1 + PanelController::phaseDelayMs);
        QVERIFY(!isOpen());
        QCOMPARE(m_window.frame(), dockedPill());
    }

    // Opened by the keyboard on the other monitor at the same edge and relative place; closed,
    // the pill goes back to its own monitor. The chosen monitor wins over the pointer's. On
    // native Wayland the pointer's monitor is the one last entered in a window of ours (the
    // pointer seen there is stale), else the dock's.
    void keyboardOpensOnTheMonitorWithThePointer_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QString>("openOn");
        QTest::addColumn<std::optional<QString>>("entered");
        QTest::addColumn<ScreenRect>("opened");

        // Flush left, 300 up the 475 free on the left, so 300/475 of the right monitor's 680.
        const ScreenRect onRight(1440, 300.0 / 475 * 680, 600, 400);
        const std::optional<QString> x11;
        QTest::newRow("pointer on the right") << QPointF(2000, 500) << QString() << x11 << onRight;
        QTest::newRow("pointer on the left") << QPointF(700, 500) << QString() << x11 << userFrame;
        QTest::newRow("chosen: right") << QPointF(700, 500) << QStringLiteral("RIGHT") << x11 << onRight;
        QTest::newRow("chosen monitor missing: the pointer's")
            << QPointF(700, 500) << QStringLiteral("GONE") << x11 << userFrame;
        const std::optional<QString> right = QStringLiteral("RIGHT");
        QTest::newRow("wayland: entered on the right")
            << QPointF(700, 500) << QString() << right << onRight;
        QTest::newRow("wayland: nothing entered: the dock's")
            << QPointF(2000, 500) << QString() << std::optional<QString>(QString()) << userFrame;
        QTest::newRow("wayland: entered monitor gone: the dock's")
            << QPointF(2000, 500) << QString() << std::optional<QString>(QStringLiteral("GONE"))
            << userFrame;
        QTest::newRow("wayland: chosen monitor missing: the entered one")
            << QPointF(700, 500) << QStringLiteral("GONE") << right << onRight;
        QTest::newRow("wayland: chosen wins")
            << QPointF(2000, 500) << QStringLiteral("LEFT") << right << userFrame;
    }

    void keyboardOpensOnTheMonitorWithThePointer()
    {
        QFETCH(QPointF, pointer);
        QFETCH(QString, openOn);
        QFETCH(std::optional<QString>, entered);
        QFETCH(ScreenRect, opened);
        makePanel({leftMonitor, rightMonitor});
        m_state->preferences().setOpenOnScreen(openOn);
        m_pointer = pointer;
        m_entered = entered;
        m_controller->togglePanel();
        QCOMPARE(m_window.frame(), opened);
        m_controller->togglePanel();
        m_clock.advance(PanelController::phaseDelayMs);
        QVERIFY(!isOpen());
        QCOMPARE(m_window.frame(), dockedPill());
        QCOMPARE(m_state->panel().panelPosition(), userFrame.origin);
    }

    // The dock's monitor goes: the pill moves to the one left, at the same edge and relative
    // place; it comes back when the monitor does. A drag onto the other monitor docks it there.
    void dockFollowsItsMonitorAwayAndBack()
    {
        makePanel({leftMonitor, rightMonitor});
        QCOMPARE(m_window.frame(), dockedPill());

        m_fixture->screens = ScreenLayout({rightMonitor}, 0);
        m_controller->screensChanged();
        const double share = (pillOffset - 0) / (875 - PanelGeometry::pillHeight);
        QCOMPARE(m_window.frame(),
                 PanelGeometry::pillFrame(ScreenEdge::left, share * (1080 - PanelGeometry::pillHeight),
                                          rightMonitor.visibleFrame));

        m_fixture->screens = ScreenLayout({leftMonitor, rightMonitor}, 0);
        m_controller->screensChanged();
        QCOMPARE(m_window.frame(), dockedPill());

        // The user drags the open panel to the right monitor's right edge.
        m_controller->showFromKeyboard();
        m_state->panel().setPanelPosition(QPointF(3360 - 600, 200));
        m_controller->collapse();
        m_clock.advance(PanelController::phaseDelayMs);
        QCOMPARE(m_state->panel().dockedEdge(), ScreenEdge::right);
        QCOMPARE(m_window.frame().maxX(), rightMonitor.visibleFrame.maxX());
    }
};

QTEST_MAIN(tst_PanelControllerOrigins)
#include "tst_PanelControllerOrigins.moc"
