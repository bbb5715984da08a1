#include "base/RepeatedLog.h"

namespace wendlark {

namespace {

// The budget counts thousandths of a line, so a pace slower than a line a second refills it.
constexpr qint64 kLine = 1000;

} // namespace

RepeatedLog::RepeatedLog(int burst, qint64 perLineMs)
    : m_budget(burst * kLine, kLine * 1000 / qMax<qint64>(perLineMs, 1))
{
    m_clock.start();
}

bool RepeatedLog::allow()
{
    if (!m_budget.take(kLine, m_clock.elapsed())) {
        ++m_heldBack;
        return false;
    }
    m_reported = m_heldBack;
    m_heldBack = 0;
    return true;
}

} // namespace wendlark
