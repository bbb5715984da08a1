/*
 * Checks the rate limits in front of phone requests, using a fake clock and a counter of logged
 * lines. The RateBudget rows feed a budget request sizes at given millisecond times, then compare
 * which ones it paid or how long it says to wait. The PhonePacing rows drive admitInput,
 * admitCreate and admitHistory from a clock the test moves forward, and count both the admissions
 * and the lines logged under the pacing category. The resize test waits in real time for the one
 * report that is held back after a flood.
 */
#include "base/RateBudget.h"
#include "remote/PhonePacing.h"

#include <QTest>

using namespace wendlark;

namespace {

// Bytes in a mebibyte, so the byte budgets in the rows read as whole MiB.
constexpr qint64 MiB = 1024 * 1024;

// The lines the pacing logs, counted while a test runs.
int pacingLines = 0;
// The handler that was installed before the test case. It is kept so every message still reaches
// it, and so cleanupTestCase can put it back.
QtMessageHandler previousHandler = nullptr;

void countPacingLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only messages whose category is exactly the pacing one are counted; a null category is
    // skipped before the comparison.
    if (context.category && QByteArrayView(context.category) == "com.wendlark.PhonePacing")
        ++pacingLines;
    // Forwarding keeps each message in the test output while it is counted.
    previousHandler(type, context, message);
}

} // namespace

// `count` requests of `amount`, `stepMs` apart.
struct Requests {
    // Size of each request. It is bytes for input and is ignored for tabs and history, whose admit
    // calls take no amount.
    qint64 amount;
    // Fake-clock milliseconds added after each request; 0 sends the whole burst at one instant.
    qint64 stepMs;
    int count;
};
// Lets QList<Requests> serve as a QTest data column.
Q_DECLARE_METATYPE(Requests)

class tst_PhonePacing : public QObject {
    Q_OBJECT

private slots:
    // Installed once for the whole case. pacingLines is global, so each test that counts lines
    // zeroes it first.
    void initTestCase() { previousHandler = qInstallMessageHandler(countPacingLines); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void budgetPaysWholeRequestsAtItsRate_data();
    void budgetPaysWholeRequestsAtItsRate();
    void budgetTellsTheWait_data();
    void budgetTellsTheWait();
    void phoneRequestsKeepToTheirPace_data();
    void phoneRequestsKeepToTheirPace();
    void aResizeFloodEndsWithItsLastSize();
};

void tst_PhonePacing::budgetPaysWholeRequestsAtItsRate_data()
{
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<qint64>("perSecond");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<qint64>>("amounts");
    QTest::addColumn<QList<bool>>("paid");

    // A capacity of 5 lets five units through at t=0. The sixth and seventh find the budget empty,
    // because no time has passed for it to refill.
    QTest::newRow("a burst up to the capacity goes at once")
        << 5LL << 2LL << QList<qint64>{0, 0, 0, 0, 0, 0, 0} << QList<qint64>{1, 1, 1, 1, 1, 1, 1}
        << QList<bool>{true, true, true, true, true, false, false};
    // At 2 a second, one unit comes back every 500 ms. After two units at t=0, the budget holds
    // 0.2 at 100 ms and 0.998 at 499 ms, so both are refused; 500 ms holds 1 and pays. 1000 ms
    // holds 1 again despite the refusal at 600 ms.
    QTest::newRow("then it refills at the rate")
        << 2LL << 2LL << QList<qint64>{0, 0, 100, 499, 500, 600, 1000}
        << QList<qint64>{1, 1, 1, 1, 1, 1, 1}
        << QList<bool>{true, true, false, false, true, false, true};
    // Taking 8 of 10 leaves 2, so 5 is refused and 2 still fits.
    QTest::newRow("a refused request pays nothing")
        << 10LL << 10LL << QList<qint64>{0, 0, 0} << QList<qint64>{8, 5, 2}
        << QList<bool>{true, false, true};
    // Even after 100 s of refill the budget tops out at 10, so 11 is refused and exactly 10 goes.
    QTest::newRow("a request larger than the capacity never goes")
        << 10LL << 1000LL << QList<qint64>{0, 100000, 100000} << QList<qint64>{11, 11, 10}
        << QList<bool>{false, false, true};
    // A rest of 1e9 ms refills only up to the capacity of 3. Taking 3 then leaves nothing for the
    // 1.
    QTest::newRow("full again after a long rest, never fuller")
        << 3LL << 1LL << QList<qint64>{0, 1000000000, 1000000000} << QList<qint64>{3, 3, 1}
        << QList<bool>{true, true, false};
    // After 2 are taken at 1000 ms the budget is empty. Moving back to 500 ms adds nothing, so 1
    // is refused while 0 is paid.
    QTest::newRow("a clock that goes back refills nothing")
        << 2LL << 1000LL << QList<qint64>{1000, 500, 500} << QList<qint64>{2, 1, 0}
        << QList<bool>{true, false, true};
    // At 1 MiB a second, one millisecond adds 1048576/1000 = 1048.576 bytes. That is enough for
    // 1048 after the budget was emptied at t=0.
    QTest::newRow("bytes: fractions of a unit add up")
        << 2 * MiB << MiB << QList<qint64>{0, 0, 1} << QList<qint64>{2 * MiB, 1048, 1048}
        << QList<bool>{true, false, true};
}

void tst_PhonePacing::budgetPaysWholeRequestsAtItsRate()
{
    QFETCH(qint64, capacity);
    QFETCH(qint64, perSecond);
    QFETCH(QList<qint64>, times);
    QFETCH(QList<qint64>, amounts);
    QFETCH(QList<bool>, paid);
    RateBudget budget(capacity, perSecond);
    QList<bool> got;
    for (int i = 0; i < times.size(); ++i)
        got.append(budget.take(amounts.at(i), times.at(i)));
    QCOMPARE(got, paid);
}

void tst_PhonePacing::budgetTellsTheWait_data()
{
    QTest::addColumn<qint64>("spentAtZero");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("wait");

    // A budget of 5 refilling 2 a second.
    QTest::newRow("there now") << 4LL << 1LL << 0LL << 0LL;
    // From empty at 0 ms, one unit at 2 a second takes 1000/2 = 500 ms.
    QTest::newRow("one unit from empty") << 5LL << 1LL << 0LL << 500LL;
    // By 300 ms, 0.6 of a unit is back, so 0.4 remains: that takes 200 ms.
    QTest::newRow("part of the way") << 5LL << 1LL << 300LL << 200LL;
    QTest::newRow("nothing costs nothing") << 5LL << 0LL << 0LL << 0LL;
    // -1 means the wait would never end, because 6 is above the capacity of 5 even with the budget
    // full.
    QTest::newRow("more than the capacity, never") << 0LL << 6LL << 0LL << -1LL;
}

void tst_PhonePacing::budgetTellsTheWait()
{
    QFETCH(qint64, spentAtZero);
    QFETCH(qint64, amount);
    QFETCH(qint64, now);
    QFETCH(qint64, wait);
    RateBudget budget(5, 2);
    // Spending at t=0 first makes each row start from a known level: 5 minus spentAtZero.
    QVERIFY(budget.take(spentAtZero, 0));
    QCOMPARE(budget.waitFor(amount, now), wait);
}

void tst_PhonePacing::phoneRequestsKeepToTheirPace_data()
{
    // 'i' typing, 'c' new tabs, 'h' history.
    QTest::addColumn<char>("kind");
    QTest::addColumn<QList<Requests>>("bursts");
    QTest::addColumn<int>("admitted");
    QTest::addColumn<int>("logLines");

    // A message holds at most 1 MiB of JSON, so a paste of 1 MiB comes in several.
    QTest::newRow("a paste of 1 MiB goes whole") << 'i' << QList<Requests>{{256 * 1024, 0, 4}} << 4 << 0;
    // 8 pieces of 256 KiB make 2 MiB at one instant, and all of them are admitted.
    QTest::newRow("two pastes of 1 MiB back to back go whole")
        << 'i' << QList<Requests>{{256 * 1024, 0, 8}} << 8 << 0;
    QTest::newRow("typing, a key each 10 ms for a minute")
        << 'i' << QList<Requests>{{1, 10, 6000}} << 6000 << 0;
    // 50 MiB in 5 s: the burst, then 1 MiB a second; one line for the whole flood.
    QTest::newRow("a flood of input, 1 MiB each 100 ms for 5 s")
        << 'i' << QList<Requests>{{MiB, 100, 50}} << 6 << 1;
    // Each flood of 10 spans only 900 ms, too short for a refill after its 2 burst pieces. The 10
    // s rest between the floods restores the budget, so 2 + 2 go and each flood logs its own line.
    QTest::newRow("a flood, a rest, a flood: a line each")
        << 'i' << QList<Requests>{{MiB, 100, 10}, {MiB, 100, 10}} << 4 << 2;
    QTest::newRow("a tab now and then") << 'c' << QList<Requests>{{1, 1000, 10}} << 10 << 0;
    // All 300 arrive at one instant, so only the burst of 5 goes.
    QTest::newRow("300 tabs at once") << 'c' << QList<Requests>{{1, 0, 300}} << 5 << 1;
    // 100 tabs arrive over 9900 ms. 5 go at once, then one every 500 ms from 500 to 9500 ms, which
    // is 19 more, 24 in all.
    QTest::newRow("10 tabs a second for 10 s") << 'c' << QList<Requests>{{1, 100, 100}} << 24 << 1;
    // The page asks at most every 250 ms while its user scrolls back.
    QTest::newRow("scrolling back for a minute") << 'h' << QList<Requests>{{1, 250, 240}} << 240 << 0;
    // All 300 arrive at one instant and ten of them go; the scrolling row above shows 4 a second
    // stays within the pace.
    QTest::newRow("300 history asks at once") << 'h' << QList<Requests>{{1, 0, 300}} << 10 << 1;
}

void tst_PhonePacing::phoneRequestsKeepToTheirPace()
{
    QFETCH(char, kind);
    QFETCH(QList<Requests>, bursts);
    QFETCH(int, admitted);
    QFETCH(int, logLines);
    qint64 now = 0;
    // The clock lambda captures now by reference, so each += in the loops below is the time the
    // pacing sees on its next call.
    PhonePacing pacing(nullptr, [&now] { return now; });
    pacingLines = 0;
    int got = 0;
    for (const Requests &burst : bursts) {
        // now advances after each request, so a burst of count requests spans (count - 1) × stepMs
        // before the rest is added.
        for (int i = 0; i < burst.count; ++i, now += burst.stepMs)
            got += kind == 'i' ? pacing.admitInput(burst.amount)
                 : kind == 'c' ? pacing.admitCreate()
                               : pacing.admitHistory();
        // Long enough for every budget to come back whole.
        now += 10000;
    }
    QCOMPARE(got, admitted);
    QCOMPARE(pacingLines, logLines);
}

// Size reports past the pace wait, each newer one in place of the last: a flood applies its
// burst at once and then only its last size, which always arrives.
void tst_PhonePacing::aResizeFloodEndsWithItsLastSize()
{
    // No clock is given here, so the test waits in real time: QTRY_COMPARE_WITH_TIMEOUT spins the
    // event loop until the held report is applied.
    PhonePacing pacing;
    pacingLines = 0;
    QList<QByteArray> applied;
    const auto apply = [&applied](const QByteArray &payload) { applied.append(payload); };
    for (int i = 0; i < 1000; ++i)
        pacing.resize(QByteArray::number(i), apply);
    // The first resizeBurst reports are applied inside the loop itself; the rest wait.
    QCOMPARE(applied.size(), int(PhonePacing::resizeBurst));
    // The timeout allows two pace intervals, 2000 / resizesPerSecond milliseconds, for the single
    // held report.
    QTRY_COMPARE_WITH_TIMEOUT(applied.size(), int(PhonePacing::resizeBurst) + 1,
                              int(2000 / PhonePacing::resizesPerSecond));
    // Of the reports 0 to 999, only the last survives the replacing.
    QCOMPARE(applied.last(), QByteArray("999"));
    // The flood logs one line, however many reports were held back.
    QCOMPARE(pacingLines, 1);
    // Nothing else waited: the next report is the next applied.
    pacing.resize("marker", apply);
    QTRY_COMPARE_WITH_TIMEOUT(applied.size(), int(PhonePacing::resizeBurst) + 2,
                              int(2000 / PhonePacing::resizesPerSecond));
    QCOMPARE(applied.last(), QByteArray("marker"));
}

QTEST_MAIN(tst_PhonePacing)
#include "tst_PhonePacing.moc"
