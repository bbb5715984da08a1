#include "panel/ExpandedView.h"
#include "panel/WendlarkView.h"
#include "panel/WendlarkViewPresenter.h"
#include "StateFixture.h"
#include "style/SpringCurve.h"
#include "views/frame/PillView.h"

#include <QSignalSpy>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;
using namespace wendlark::WendlarkViewPresenter;

Q_DECLARE_METATYPE(wendlark::WendlarkViewPresenter::Child)
Q_DECLARE_METATYPE(wendlark::WendlarkViewPresenter::Motion::Kind)

class tst_RootView : public QObject {
    Q_OBJECT

private slots:
    // The child follows isExpanded alone; the expanded panel is transparent only while
    // collapsing, the pill is opaque in every phase.
    void childAndOpacity_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<TransitionPhase>("phase");
        QTest::addColumn<Child>("child");
        QTest::addColumn<qreal>("opacity");
        const QList<std::pair<const char *, TransitionPhase>> phases{
            {"expanded", TransitionPhase::expanded},
            {"collapsing", TransitionPhase::collapsing},
            {"collapsed", TransitionPhase::collapsed},
            {"expanding", TransitionPhase::expanding}};
        for (const auto &[name, phase] : phases) {
            QTest::addRow("expanded in %s", name) << true << phase << Child::expanded
                                                  << (phase == TransitionPhase::collapsing ? 0.0 : 1.0);
            QTest::addRow("collapsed in %s", name) << false << phase << Child::pill << 1.0;
        }
    }
    void childAndOpacity()
    {
        QFETCH(bool, expanded);
        QFETCH(TransitionPhase, phase);
        QFETCH(Child, child);
        QFETCH(qreal, opacity);
        QCOMPARE(childFor(expanded), child);
        QCOMPARE(opacityOf(child, phase), opacity);
    }

    // Only a change of the phase moves; reduce motion turns the spring into 0.12 s linear.
    void motionChoice_data()
    {
        QTest::addColumn<bool>("phaseChanged");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<Motion::Kind>("kind");
        QTest::addRow("phase, full motion") << true << false << Motion::Kind::springCurve;
        QTest::addRow("phase, reduced") << true << true << Motion::Kind::linear;
        QTest::addRow("no phase") << false << false << Motion::Kind::none;
        QTest::addRow("no phase, reduced") << false << true << Motion::Kind::none;
    }
    void motionChoice()
    {
        QFETCH(bool, phaseChanged);
        QFETCH(bool, reduce);
        QFETCH(Motion::Kind, kind);
        const Motion motion = motionFor(phaseChanged, reduce);
        QCOMPARE(motion.kind, kind);
        if (kind == Motion::Kind::linear) {
            QCOMPARE(motion.durationMs, 120);
            QCOMPARE(motion.progressAt(60), 0.5);
        }
        if (kind != Motion::Kind::none) {
            QCOMPARE(motion.progressAt(0), 0.0);
            QCOMPARE(motion.progressAt(motion.durationMs), 1.0);
        }
    }

    // Entries and exits: the panel grows in from 0.985 and fades out, the pill fades in and
    // grows out to 1.03; with reduce motion nothing scales.
    void transitions_data()
    {
        QTest::addColumn<Child>("child");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<qreal>("inScale");
        QTest::addColumn<qreal>("outScale");
        QTest::addRow("expanded") << Child::expanded << false << 0.985 << 1.0;
        QTest::addRow("pill") << Child::pill << false << 1.0 << 1.03;
        QTest::addRow("expanded, reduced") << Child::expanded << true << 1.0 << 1.0;
        QTest::addRow("pill, reduced") << Child::pill << true << 1.0 << 1.0;
    }
    void transitions()
    {
        QFETCH(Child, child);
        QFETCH(bool, reduce);
        QFETCH(qreal, inScale);
        QFETCH(qreal, outScale);
        const Transition in = insertion(child, reduce);
        QCOMPARE(in.scaleAt(0), inScale);
        QCOMPARE(in.scaleAt(1), 1.0);
        QCOMPARE(in.opacityAt(0), 0.0);
        QCOMPARE(in.opacityAt(1), 1.0);
        const Transition out = removal(child, reduce);
        QCOMPARE(out.scaleAt(0), 1.0);
        QCOMPARE(out.scaleAt(1), outScale);
        QCOMPARE(out.opacityAt(0), 1.0);
        QCOMPARE(out.opacityAt(1), 0.0);
    }

    // The spring starts at 0, overshoots a little at this damping, and settles at 1 within the
    // time it reports.
    void springSettles()
    {
        const SpringCurve s = WendlarkViewPresenter::spring;
        QCOMPARE(s.valueAt(0), 0.0);
        double peak = 0;
        for (int ms = 0; ms <= 1000; ++ms)
            peak = std::max(peak, s.valueAt(ms / 1000.0));
        QVERIFY(peak > 1.0 && peak < 1.02);
        const double settle = s.settleSeconds();
        QVERIFY(settle > 0.2 && settle < 0.5);
        for (double t = settle; t < settle + 1; t += 0.01)
            QVERIFY(std::abs(s.valueAt(t) - 1) < 0.001);
    }

    // A change of isExpanded without a phase change swaps the child at once, with no overlay.
    void swapWithoutPhaseJumps()
    {
        StateFixture f;
        auto state = f.make();
        WendlarkView view(*state);
        view.resize(600, 500);
        view.show();
        QVERIFY(view.pillView()->isVisible());
        state->panel().setIsExpanded(true);
        QTRY_COMPARE(view.shownChild(), Child::expanded);
        QCOMPARE(view.lastMotion().kind, Motion::Kind::none);
        QVERIFY(!view.isTransitionRunning());
        QVERIFY(!view.transitionOverlay()->isVisible());
        QVERIFY(view.expandedView()->isVisible());
        QVERIFY(!view.pillView()->isVisible());
    }

    // The delegate's steps: expanding (phase and child together) moves with the spring and ends
    // on the real panel; collapsing fades the panel out in place; collapsed shows the pill.
    // Every motion ends with the overlay gone.
    void delegatePhasesMoveAndLeaveNoOverlay_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::addRow("full motion") << false;
        QTest::addRow("reduced motion") << true;
    }
    void delegatePhasesMoveAndLeaveNoOverlay()
    {
        QFETCH(bool, reduce);
        StateFixture f;
        auto state = f.make();
        state->panel().setReduceMotion(reduce);
        WendlarkView view(*state);
        view.resize(600, 500);
        view.show();
        QSignalSpy finished(&view, &WendlarkView::transitionFinished);
        const Motion::Kind kind = reduce ? Motion::Kind::linear : Motion::Kind::springCurve;

        // Waits allow twenty times the motion's own length.
        const int waitMs = motionFor(true, reduce).durationMs * 20;
        state->panel().setTransitionPhase(TransitionPhase::expanding);
        state->expand();
        QVERIFY(finished.wait(waitMs));
        QCOMPARE(view.lastMotion().kind, kind);
        QCOMPARE(view.shownChild(), Child::expanded);
        QVERIFY(!view.transitionOverlay()->isVisible());
        QVERIFY(view.expandedView()->isVisible());

        state->panel().setTransitionPhase(TransitionPhase::collapsing);
        QVERIFY(finished.wait(waitMs));
        QCOMPARE(view.lastMotion().kind, kind);
        QCOMPARE(view.shownChild(), Child::expanded);
        QCOMPARE(view.shownOpacity(), 0.0);
        QVERIFY(!view.expandedView()->isVisible());
        QVERIFY(!view.transitionOverlay()->isVisible());

        state->panel().collapse();
        state->panel().setTransitionPhase(TransitionPhase::collapsed);
        QVERIFY(finished.wait(waitMs));
        QCOMPARE(view.shownChild(), Child::pill);
        QVERIFY(view.pillView()->isVisible());
        QVERIFY(!view.expandedView()->isVisible());
        QVERIFY(!view.transitionOverlay()->isVisible());
    }

    // A new step while a motion runs ends the old one first: one overlay at most, and it goes.
    void interruptedMotionSettles()
    {
        StateFixture f;
        auto state = f.make();
        WendlarkView view(*state);
        view.resize(600, 500);
        view.show();
        QSignalSpy finished(&view, &WendlarkView::transitionFinished);
        state->panel().setTransitionPhase(TransitionPhase::expanding);
        state->expand();
        QTRY_VERIFY(view.isTransitionRunning());
        state->panel().setTransitionPhase(TransitionPhase::collapsing);
        state->panel().collapse();
        state->panel().setTransitionPhase(TransitionPhase::collapsed);
        QVERIFY(finished.wait(motionFor(true, false).durationMs * 20));
        QCOMPARE(view.shownChild(), Child::pill);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!view.transitionOverlay()->isVisible());
        QVERIFY(view.pillView()->isVisible());
        QVERIFY(!view.expandedView()->isVisible());
    }
};

QTEST_MAIN(tst_RootView)
#include "tst_RootView.moc"
