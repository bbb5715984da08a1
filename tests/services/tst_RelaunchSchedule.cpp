// The launcher's wait before it starts the daemon again: doubling while the daemon keeps dying at
// its start, afresh once it ran for a while.
#include "services/DaemonLauncher.h"
#include "services/RelaunchSchedule.h"

#include <QTest>

using namespace wendlark;

class tst_RelaunchSchedule : public QObject {
    Q_OBJECT

private slots:
    void waits_data();
    void waits();
};

// Each run: how long the daemon ran (seconds, on the clock the schedule is given) before it
// ended; the waits: what the schedule then says, in seconds.
void tst_RelaunchSchedule::waits_data()
{
    QTest::addColumn<QList<double>>("runs");
    QTest::addColumn<QList<double>>("waits");

    QTest::newRow("dying at start: 1, 2, 4 ... capped at 30 s")
        << QList<double>{0, 0, 0, 0, 0, 0, 0, 0} << QList<double>{1, 2, 4, 8, 16, 30, 30, 30};
    QTest::newRow("a daemon that ran 10 s starts afresh")
        << QList<double>{0, 0, 0, 10, 0, 0} << QList<double>{1, 2, 4, 1, 2, 4};
    QTest::newRow("just under 10 s is still dying at start")
        << QList<double>{0, 0, 9.999, 0} << QList<double>{1, 2, 4, 8};
    QTest::newRow("at the cap, a long run starts afresh")
        << QList<double>{0, 0, 0, 0, 0, 0, 3600, 1} << QList<double>{1, 2, 4, 8, 16, 30, 1, 2};
    QTest::newRow("a first daemon that ran a while waits the first delay")
        << QList<double>{120} << QList<double>{1};
}

void tst_RelaunchSchedule::waits()
{
    QFETCH(QList<double>, runs);
    QFETCH(QList<double>, waits);
    // The launcher's own values, which the table's seconds state: 1 s first, 30 s at most, and
    // afresh after 10 s of running.
    const DaemonLauncher::Config product;
    RelaunchSchedule schedule(product.relaunchDelay, product.maxRelaunchDelay, product.stableRunTime);
    // The injected clock: starts and ends happen when the test says, however fast it runs.
    RelaunchSchedule::TimePoint now{std::chrono::hours(5)};
    QList<double> said;
    for (const double run : runs) {
        schedule.started(now);
        now += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(run));
        const std::chrono::nanoseconds wait = schedule.ended(now);
        said << std::chrono::duration<double>(wait).count();
        now += wait;
    }
    QCOMPARE(said, waits);
}

QTEST_GUILESS_MAIN(tst_RelaunchSchedule)
#include "tst_RelaunchSchedule.moc"
