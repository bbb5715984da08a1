#include "base/ScreenPacer.h"

#include <QTest>

#include <limits>
#include <optional>

using namespace wendlark;

namespace {

// The times screens go for changes at the given times, with the caller's timer played out: a
// wait that ends sends the screen holding every change so far.
QList<qint64> screensFor(qint64 intervalMs, qint64 quietMs, const QList<qint64> &changes)
{
    ScreenPacer pacer(intervalMs, quietMs);
    QList<qint64> sent;
    qint64 dueAt = -1; // when the caller's timer ends, while one runs
    const auto fireUntil = [&](qint64 t) {
        if (dueAt >= 0 && dueAt <= t && pacer.waiting()) {
            pacer.sent(dueAt);
            sent.append(dueAt);
            dueAt = -1;
        }
    };
    for (const qint64 t : changes) {
        fireUntil(t);
        const std::optional<qint64> wait = pacer.changed(t);
        if (wait && *wait == 0) {
            pacer.sent(t);
            sent.append(t);
        } else if (wait) {
            dueAt = t + *wait;
        }
    }
    fireUntil(std::numeric_limits<qint64>::max());
    return sent;
}

QList<qint64> every(qint64 stepMs, qint64 from, qint64 to)
{
    QList<qint64> out;
    for (qint64 t = from; t <= to; t += stepMs)
        out.append(t);
    return out;
}

} // namespace

class tst_ScreenPacer : public QObject {
    Q_OBJECT

private slots:
    void firstChangeAfterAQuietSpellGoesAtOnceAndAFloodWaits_data();
    void firstChangeAfterAQuietSpellGoesAtOnceAndAFloodWaits();
};

void tst_ScreenPacer::firstChangeAfterAQuietSpellGoesAtOnceAndAFloodWaits_data()
{
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<qint64>("quiet");
    QTest::addColumn<QList<qint64>>("changes");
    QTest::addColumn<QList<qint64>>("screens");

    QTest::newRow("the very first change") << 16LL << 16LL << QList<qint64>{0} << QList<qint64>{0};
    QTest::newRow("keys 50 ms apart, each at once")
        << 16LL << 16LL << QList<qint64>{100, 150, 200} << QList<qint64>{100, 150, 200};
    // 3 ms apart from 0 to 45: one screen per interval, the last holding the change at 45.
    QTest::newRow("a flood, one per interval, the last goes")
        << 16LL << 16LL << every(3, 0, 45) << QList<qint64>{0, 16, 32, 48};
    QTest::newRow("a second change inside the interval waits for it")
        << 16LL << 16LL << QList<qint64>{0, 10} << QList<qint64>{0, 16};
    // The flood's last screen went at 16; the key at 25 follows 19 ms without output.
    QTest::newRow("a key just after a flood's last screen goes at once")
        << 16LL << 16LL << QList<qint64>{0, 3, 6, 25} << QList<qint64>{0, 16, 25};
    QTest::newRow("output 15 ms apart is a flood")
        << 16LL << 16LL << QList<qint64>{0, 15, 30, 45} << QList<qint64>{0, 16, 32, 48};
    // Lengthened as the tests do: a change during the wait is held by it, a later one after a
    // quiet spell is not.
    QTest::newRow("long interval, short quiet spell")
        << 1000LL << 16LL << QList<qint64>{0, 1, 2, 500, 1500} << QList<qint64>{0, 1000, 1500};
    // 20 ms without output after the change at 10 is a quiet spell, though shorter than asked.
    QTest::newRow("a quiet spell longer than the interval counts as the interval")
        << 16LL << 100LL << QList<qint64>{0, 10, 30} << QList<qint64>{0, 16, 30};
}

void tst_ScreenPacer::firstChangeAfterAQuietSpellGoesAtOnceAndAFloodWaits()
{
    QFETCH(qint64, interval);
    QFETCH(qint64, quiet);
    QFETCH(QList<qint64>, changes);
    QFETCH(QList<qint64>, screens);
    QCOMPARE(screensFor(interval, quiet, changes), screens);
}

QTEST_APPLESS_MAIN(tst_ScreenPacer)
#include "tst_ScreenPacer.moc"
