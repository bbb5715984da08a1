/*
 * Checks how the pill turns its tabs' statuses into one colour kind and how that kind is dimmed.
 * Each row lists tabs with a raw status and an acknowledged flag. The helper folds each tab
 * through AttentionDetector::effectiveStatus, and kindOf picks the kind from that list. The same
 * row then checks capsuleOpacity with and without a running pulse. breathing samples
 * breathingOpacity across its cycle.
 */
#include "models/AttentionDetector.h"
#include "views/frame/PillStatus.h"

#include <QTest>

#include <cmath>

using namespace wendlark;
using namespace wendlark::PillStatus;

namespace {

struct Tab {
    SessionStatus status;
    bool acknowledged;
};

// Keeps the tabs in order and maps each one to the status the pill would show. No tabs give an
// empty list, which the first row expects to read as idle.
QList<SessionStatus> effective(const QList<Tab> &tabs)
{
    QList<SessionStatus> statuses;
    for (const Tab &tab : tabs)
        statuses.append(AttentionDetector::effectiveStatus(tab.status, tab.acknowledged));
    return statuses;
}

} // namespace

// Registers Tab so that QList<Tab> can be a QTest data column.
Q_DECLARE_METATYPE(Tab)

class tst_PillStatus : public QObject {
    Q_OBJECT

private slots:
    void kind_data();
    void kind();
    void breathing();
};

void tst_PillStatus::kind_data()
{
    QTest::addColumn<QList<Tab>>("tabs");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<double>("pulsingOpacity");

    using S = SessionStatus;
    QTest::newRow("no tabs") << QList<Tab>{} << Kind::idle << 1.0;
    // An acknowledged attn tab no longer asks for attention, so beside an idle tab the pill reads
    // live.
    QTest::newRow("acknowledged attn and idle")
        << QList<Tab>{{S::attn, true}, {S::idle, false}} << Kind::live << 1.0;
    // A dead tab counts no higher than idle, both beside an idle tab and alone.
    QTest::newRow("dead and idle") << QList<Tab>{{S::dead, false}, {S::idle, false}} << Kind::idle
                                   << 1.0;
    QTest::newRow("dead alone") << QList<Tab>{{S::dead, false}} << Kind::idle << 1.0;
    // Attention outranks live whichever comes first. It is the only kind dimmed to 0.35 while the
    // pulse runs.
    QTest::newRow("attn and live") << QList<Tab>{{S::live, false}, {S::attn, false}} << Kind::attention
                                   << 0.35;
    // Live outranks dead even when it is listed second.
    QTest::newRow("live and dead") << QList<Tab>{{S::dead, false}, {S::live, false}} << Kind::live
                                   << 1.0;
}

void tst_PillStatus::kind()
{
    QFETCH(QList<Tab>, tabs);
    QFETCH(Kind, kind);
    QFETCH(double, pulsingOpacity);

    const Kind actual = kindOf(effective(tabs));
    QCOMPARE(actual, kind);
    // Only an attention colour dims while the pulse runs.
    QCOMPARE(capsuleOpacity(actual, true), pulsingOpacity);
    QCOMPARE(capsuleOpacity(actual, false), 1.0);
}

void tst_PillStatus::breathing()
{
    auto near = [](double a, double b) { return std::abs(a - b) < 1e-3; };
    QCOMPARE(breathingOpacity(0), 1.0);
    // One breath lasts 4000 ms: 1.0 at 0, 0.35 at 2000, and back at 4000. Halfway down, 1000 ms
    // gives (1 + 0.35) / 2 = 0.675. 42000 = 10 × 4000 + 2000, so it lands on the trough.
    QVERIFY(near(breathingOpacity(1000), 0.675));
    QVERIFY(near(breathingOpacity(2000), 0.35));
    QVERIFY(near(breathingOpacity(3000), 0.675));
    QVERIFY(near(breathingOpacity(4000), 1));
    QVERIFY(near(breathingOpacity(42000), 0.35));
    // Eased: slow near the ends, so a quarter of the way it has moved less than a quarter.
    QVERIFY(breathingOpacity(500) > 1 - 0.65 / 4);
}

QTEST_APPLESS_MAIN(tst_PillStatus)
#include "tst_PillStatus.moc"
