/*
 * Paces one phone's requests with RateBudget token budgets: typing by bytes, history and resizes
 * by count, and new tabs through a budget the constructor may receive shared. Each admission goes
 * through admit, which also logs one warning per burst. A resize over pace is not dropped. The
 * latest one waits on a single-shot timer and is applied once the budget holds a token again.
 */
#include "remote/PhonePacing.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <utility>

namespace wendlark {

Q_LOGGING_CATEGORY(lcPhonePacing, "com.wendlark.PhonePacing", QtInfoMsg)

PhonePacing::PhonePacing(QObject *parent, Clock clock, std::shared_ptr<RateBudget> creates)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_creates(creates ? std::move(creates) : makeCreateBudget())
{
    // An empty clock falls back to steady_clock milliseconds, which never go backwards.
    if (!m_clock)
        m_clock = &PhonePacing::now;
    m_resizeTimer.setSingleShot(true);
    connect(&m_resizeTimer, &QTimer::timeout, this, &PhonePacing::applyWaiting);
}

std::shared_ptr<RateBudget> PhonePacing::makeCreateBudget()
{
    return std::make_shared<RateBudget>(createBurst, createsPerSecond);
}

qint64 PhonePacing::now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool PhonePacing::admitInput(qsizetype bytes)
{
    return admit(m_input, bytes, Kind::input);
}

bool PhonePacing::admitCreate()
{
    // Creates draw on m_creates, which may be shared with other pacings, so their tabs can spend
    // this budget too.
    return admit(*m_creates, 1, Kind::create);
}

bool PhonePacing::admitHistory()
{
    return admit(m_history, 1, Kind::history);
}

void PhonePacing::resize(const QByteArray &payload, Apply apply)
{
    // While a resize already waits, no token is taken. The new payload replaces the waiting one
    // and the timer keeps its deadline.
    if (!m_resizeTimer.isActive()) {
        if (admit(m_resizes, 1, Kind::resize)) {
            apply(payload);
            return;
        }
        // The timer waits until one token is due, and at least 1 ms, so a zero wait still goes
        // through the event loop.
        m_resizeTimer.start(int(std::max<qint64>(1, m_resizes.waitFor(1, m_clock()))));
    }
    // The newer size takes the place of the one that waits.
    m_waitingResize = payload;
    m_applyWaiting = std::move(apply);
}

void PhonePacing::applyWaiting()
{
    // The timer can fire before the token is due by the clock. Then it waits again instead of
    // applying early.
    if (!m_resizes.take(1, m_clock())) {
        m_resizeTimer.start(int(std::max<qint64>(1, m_resizes.waitFor(1, m_clock()))));
        return;
    }
    // Both are cleared before the call, so the waiting slot is empty again when apply runs.
    const Apply apply = std::exchange(m_applyWaiting, {});
    const QByteArray payload = std::exchange(m_waitingResize, {});
    if (apply)
        apply(payload);
}

bool PhonePacing::admit(RateBudget &budget, qint64 amount, Kind kind)
{
    // One flag for each kind records that the kind is already over pace, so its warning is written
    // once per burst.
    bool &over = m_overPace[int(kind)];
    const qint64 now = m_clock();
    // A burst ends once the peer has rested long enough for its whole budget to come back, so a
    // flood that keeps on is logged once, not at every request that fits in its pace.
    const bool rested = budget.isFull(now);
    // Example: after a long rest the budget is full, so a successful take clears the flag and a
    // later excess warns again. A success on a partly spent budget leaves the flag set.
    if (budget.take(amount, now)) {
        if (rested)
            over = false;
        return true;
    }
    if (over)
        return false;
    over = true;
    switch (kind) {
    case Kind::input:
        qCWarning(lcPhonePacing, "A phone types faster than %lld bytes a second; the excess is dropped",
                  static_cast<long long>(inputBytesPerSecond));
        break;
    case Kind::resize:
        qCWarning(lcPhonePacing,
                  "A phone reports its size more than %lld times a second; only the last report is kept",
                  static_cast<long long>(resizesPerSecond));
        break;
    case Kind::create:
        qCWarning(lcPhonePacing,
                  "A phone asks for more than %lld new tabs a second; the excess is dropped",
                  static_cast<long long>(createsPerSecond));
        break;
    case Kind::history:
        qCWarning(lcPhonePacing,
                  "A phone asks for history more than %lld times a second; the excess is dropped",
                  static_cast<long long>(historyPerSecond));
        break;
    }
    return false;
}

} // namespace wendlark
