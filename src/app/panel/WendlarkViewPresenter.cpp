/*
 * Pure rules that the root view applies when it switches between the expanded panel and the pill.
 * They decide which child shows and at what opacity, whether a change moves and for how long, and
 * each child's scale and opacity while it enters or leaves. A Motion turns elapsed milliseconds
 * into progress, and a Transition turns that progress into scale and opacity.
 */
#include "panel/WendlarkViewPresenter.h"

#include <algorithm>
#include <cmath>

namespace wendlark::WendlarkViewPresenter {

Child childFor(bool isExpanded)
{
    return isExpanded ? Child::expanded : Child::pill;
}

qreal expandedOpacity(TransitionPhase phase)
{
    return phase == TransitionPhase::collapsing ? 0.0 : 1.0;
}

qreal opacityOf(Child child, TransitionPhase phase)
{
    return child == Child::expanded ? expandedOpacity(phase) : 1.0;
}

Motion motionFor(bool phaseChanged, bool reduceMotion)
{
    if (!phaseChanged)
        return {};
    if (reduceMotion)
        return {Motion::Kind::linear, reducedMotionMs};
    return {Motion::Kind::springCurve, int(std::ceil(spring.settleSeconds() * 1000))};
}

double Motion::progressAt(int ms) const
{
    switch (kind) {
    case Kind::none: return 1;
    // A 120 ms linear motion at 60 ms gives 0.5; a zero duration jumps straight to 1.
    case Kind::linear: return durationMs > 0 ? std::clamp(double(ms) / durationMs, 0.0, 1.0) : 1;
    // From the duration on, progress is exactly 1, so the last frame lands on the end values.
    case Kind::springCurve: return ms >= durationMs ? 1 : spring.valueAt(ms / 1000.0);
    }
    return 1;
}

qreal Transition::scaleAt(double progress) const
{
    return fromScale + (toScale - fromScale) * progress;
}

qreal Transition::opacityAt(double progress) const
{
    // Clamped because spring progress may pass 1: insertion from 0 to 1 at progress 1.04 stays at
    // 1, while scale is left free to overshoot.
    return std::clamp<qreal>(fromOpacity + (toOpacity - fromOpacity) * progress, 0, 1);
}

Transition insertion(Child child, bool reduceMotion)
{
    if (child == Child::expanded && !reduceMotion)
        return {0.985, 1, 0, 1};
    return {1, 1, 0, 1};
}

Transition removal(Child child, bool reduceMotion)
{
    if (child == Child::pill && !reduceMotion)
        return {1, 1.03, 1, 0};
    return {1, 1, 1, 0};
}

} // namespace wendlark::WendlarkViewPresenter
