#pragma once

#include "TestWaits.h"

#include <QTest>
#include <QTimer>

namespace wendlark::test {

// Waits for a marker: a precise timer of `intervalMs` started now, on this thread. Timers of a
// thread fire in the order they fall due, so a product's timer that was running before the marker
// started, due no later than it, has fired and done its work by the time this returns: what that
// work must not do can then be checked as not done. False only when the marker itself never fired.
inline bool waitForTimerMarker(int intervalMs)
{
    bool fired = false;
    QTimer marker;
    marker.setSingleShot(true);
    marker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&marker, &QTimer::timeout, [&fired] { fired = true; });
    marker.start(intervalMs);
    return QTest::qWaitFor([&fired] { return fired; }, intervalMs + waitMs);
}

} // namespace wendlark::test
