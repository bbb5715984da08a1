#pragma once

#include "base/RateBudget.h"

#include <QElapsedTimer>

namespace wendlark {

// Lets one kind of log line through a few times and then at a slow pace, counting the lines it
// holds back, so a peer that makes the same thing happen in a loop cannot fill the log.
class RepeatedLog {
public:
    // A burst of `burst` lines, then one every `perLineMs` at most.
    explicit RepeatedLog(int burst = 3, qint64 perLineMs = 20'000);

    // Whether to write the line now. When it does, heldBack() says how many lines of this kind
    // were held back since the last one written.
    bool allow();
    int heldBack() const { return m_reported; }

private:
    RateBudget m_budget;
    QElapsedTimer m_clock;
    int m_heldBack = 0;
    int m_reported = 0;
};

} // namespace wendlark
