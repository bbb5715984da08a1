#pragma once

#include <QtGlobal>

#include <climits>
#include <optional>

namespace wendlark {

// When the daemon looks at a session's foreground: only after its output or input moved, at most
// once per interval, and always once after the last movement, so the state a program settles in
// is seen even when it prints nothing (sleep). The look waits a moment after a movement, since a
// command starts a little after its line is typed; and a look that found a change is followed by
// one more, since a program just forked may not have taken its own name yet. Nothing moving,
// nothing is looked at: an idle session costs no timer.
class ForegroundPacer {
public:
    static constexpr qint64 kIntervalMs = 500;
    static constexpr qint64 kSettleMs = 50;

    // Output was read from the session, or input written to it, at `now` (monotonic ms).
    void moved(qint64 now);
    // When the next look is due; nothing while none is.
    std::optional<qint64> due() const;
    // A look was made at `now` (due or not); `changed`: it found something else than the last.
    void looked(qint64 now, bool changed);

private:
    static constexpr qint64 kLongAgo = LLONG_MIN / 2;

    qint64 m_due = kLongAgo;
    bool m_pending = false;
    qint64 m_lastLook = kLongAgo;
    qint64 m_lastMove = kLongAgo;
    // The one extra look after a change was made since the last movement.
    bool m_followedUp = false;
};

} // namespace wendlark
