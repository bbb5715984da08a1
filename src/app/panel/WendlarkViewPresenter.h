#pragma once

#include "base/LarkStateTypes.h"
#include "style/SpringCurve.h"

#include <QtGlobal>

// What the root view shows and how it moves between the expanded panel and the pill, as plain
// rules: the view applies them, tests read them as tables.
namespace wendlark::WendlarkViewPresenter {

enum class Child { expanded, pill };

// The expanded panel while expanded, else the pill; the transition phase never chooses.
Child childFor(bool isExpanded);
// The expanded panel fades out while collapsing and is opaque in every other phase.
qreal expandedOpacity(TransitionPhase phase);
qreal opacityOf(Child child, TransitionPhase phase);

inline constexpr SpringCurve spring{0.22, 0.82};
inline constexpr int reducedMotionMs = 120;

struct Motion {
    enum class Kind { none, springCurve, linear };
    Kind kind = Kind::none;
    int durationMs = 0;
    // Progress 0 to 1 at `ms` into the motion (a spring may pass 1 a little before it settles).
    double progressAt(int ms) const;
};
// Only what changes together with the transition phase moves; anything else jumps.
Motion motionFor(bool phaseChanged, bool reduceMotion);

// A child's scale and opacity from the start of its entry or exit to its end.
struct Transition {
    qreal fromScale = 1;
    qreal toScale = 1;
    qreal fromOpacity = 1;
    qreal toOpacity = 1;

    qreal scaleAt(double progress) const;
    qreal opacityAt(double progress) const;
};
Transition insertion(Child child, bool reduceMotion);
Transition removal(Child child, bool reduceMotion);

} // namespace wendlark::WendlarkViewPresenter
