#pragma once

#include <QtGlobal>

namespace wendlark {

// How much of something a peer may do per second: a budget that holds at most `capacity` units,
// refills at `perSecond` units a second and pays for each request whole, so a burst up to the
// capacity goes at once and a steady stream goes at the rate. A request larger than the capacity
// never goes. Pure: the caller brings the clock (milliseconds that never go back).
class RateBudget {
public:
    RateBudget(qint64 capacity, qint64 perSecond);

    // Pays `amount` at nowMs when the budget holds it; false, and nothing paid, when it does not.
    bool take(qint64 amount, qint64 nowMs);
    // Milliseconds from nowMs until `amount` can be paid: 0 when it can now, -1 never.
    qint64 waitFor(qint64 amount, qint64 nowMs) const;
    // Whether the budget has refilled entirely by nowMs: the peer has rested.
    bool isFull(qint64 nowMs) const { return levelAt(nowMs) >= m_capacityMilli; }

private:
    // Thousandths of a unit, so a rate below one unit per millisecond still refills smoothly.
    qint64 levelAt(qint64 nowMs) const;

    qint64 m_capacityMilli;
    qint64 m_perSecond;
    qint64 m_levelMilli;
    qint64 m_atMs = -1;
};

} // namespace wendlark
