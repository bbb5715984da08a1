#pragma once

#include "base/RateBudget.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace wendlark {

// What one phone connection may ask per second, so a phone with the token cannot stall the
// application: typing (in bytes), size reports, new tabs and history. New tabs are paced per
// phone, not per connection: the connections of one phone share one budget for them, so opening
// more connections makes no more tabs. Typing, new tabs and
// history asked past their pace are dropped; a size report past its pace waits, and a later one takes
// its place, so the last size a phone reported always arrives. One log line per burst of dropped
// requests, not one per request: a burst lasts until the phone rests. Lives as long as its connection;
// main thread only.
class PhonePacing : public QObject {
    Q_OBJECT

public:
    // A long paste (a message holds up to 1 MiB, base64 inside JSON) goes whole; a flood is held
    // to a rate a shell and the phone's screen keep up with.
    static constexpr qint64 inputBurstBytes = 2 * 1024 * 1024;
    static constexpr qint64 inputBytesPerSecond = 1024 * 1024;
    // A page reports its size on opening, on each switch and as its keyboard moves.
    static constexpr qint64 resizeBurst = 8;
    static constexpr qint64 resizesPerSecond = 4;
    static constexpr qint64 createBurst = 5;
    static constexpr qint64 createsPerSecond = 2;
    // A page asks for the next lines of history as its user scrolls back, one answer at a time.
    static constexpr qint64 historyBurst = 10;
    static constexpr qint64 historyPerSecond = 5;

    using Clock = std::function<qint64()>;
    using Apply = std::function<void(const QByteArray &)>;

    // `clock` gives milliseconds that never go back; none takes the process's monotonic clock,
    // which every pacing shares. `creates` is the budget for new tabs of the phone this
    // connection speaks for; none gives the connection a budget of its own.
    explicit PhonePacing(QObject *parent = nullptr, Clock clock = {},
                         std::shared_ptr<RateBudget> creates = {});

    // A budget for one phone's new tabs, to share between its connections.
    static std::shared_ptr<RateBudget> makeCreateBudget();
    // The monotonic clock the pacings go by when given none, in milliseconds.
    static qint64 now();

    // Whether typing of `bytes` bytes goes now.
    bool admitInput(qsizetype bytes);
    // Whether a new tab may be made now.
    bool admitCreate();
    // Whether lines of history may be read for the phone now.
    bool admitHistory();
    // A size report: applied now when its pace allows, else kept (in place of any kept one) and
    // applied as soon as it does.
    void resize(const QByteArray &payload, Apply apply);

private:
    enum class Kind { input, resize, create, history };
    bool admit(RateBudget &budget, qint64 amount, Kind kind);
    void applyWaiting();

    Clock m_clock;
    RateBudget m_input{inputBurstBytes, inputBytesPerSecond};
    RateBudget m_resizes{resizeBurst, resizesPerSecond};
    std::shared_ptr<RateBudget> m_creates;
    RateBudget m_history{historyBurst, historyPerSecond};
    // Whether a burst of held-back requests of each kind is on: it is logged at its first.
    bool m_overPace[4] = {false, false, false, false};
    QTimer m_resizeTimer;
    QByteArray m_waitingResize;
    Apply m_applyWaiting;
};

} // namespace wendlark
