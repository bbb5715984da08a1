/*
 * Pure helpers for the status capsule: a priority pick of the colour kind, the capsule's
 * orientation per edge, and its opacity at rest and while breathing.
 */
#include "views/frame/PillStatus.h"

#include "style/TimingCurve.h"

namespace wendlark::PillStatus {

Kind kindOf(const QList<SessionStatus> &effectiveStatuses)
{
    if (effectiveStatuses.contains(SessionStatus::attn))
        return Kind::attention;
    if (effectiveStatuses.contains(SessionStatus::live))
        return Kind::live;
    return Kind::idle;
}

QSizeF capsuleSize(ScreenEdge edge)
{
    const bool upright = edge == ScreenEdge::left || edge == ScreenEdge::right;
    return upright ? QSizeF(capsuleThickness, capsuleLength) : QSizeF(capsuleLength, capsuleThickness);
}

double capsuleOpacity(Kind kind, bool pulse)
{
    return kind == Kind::attention && pulse ? dimmedOpacity : 1;
}

double breathingOpacity(qint64 elapsedMs)
{
    if (elapsedMs <= 0)
        return 1;
    // Even cycles ease from full towards dimmed, and odd cycles ease back. For example, at 2500 ms
    // the value is in cycle 1 with within 0.25, so it sits as far from full as 1500 ms did.
    const qint64 cycle = elapsedMs / breathMs;
    const double within = double(elapsedMs % breathMs) / double(breathMs);
    const double eased = TimingCurve::valueAt(TimingCurve::Curve::easeInOut, within);
    const double towardsDim = cycle % 2 == 0 ? eased : 1 - eased;
    return 1 - (1 - dimmedOpacity) * towardsDim;
}

} // namespace wendlark::PillStatus
