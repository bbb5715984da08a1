/*
 * Checks SessionEventLog, which keeps the newest appended events within a count bound and a bound
 * on their total payload bytes, dropping the oldest first. Ids come from nextEventID, a counter
 * that the stored list does not touch. The log keeps events in the order they were appended,
 * whatever their ids. events(after) returns the events with ids above after, and reads return
 * lists that later appends leave unchanged. The tests append events made by output() and compare
 * only their ids.
 */
#include "remote/SessionEventLog.h"

#include <QTest>

using namespace wendlark;

namespace {

QList<quint64> ids(const QList<SessionEvent> &events)
{
    QList<quint64> out;
    for (const SessionEvent &e : events)
        out.append(e.id());
    return out;
}

// A terminal-output event whose payload is bytes copies of 'x', so its size alone drives the byte
// bound; the other arguments are fixed.
SessionEvent output(quint64 id, qsizetype bytes)
{
    return SessionEvent(id, EventType::TerminalOutput, QByteArray(bytes, 'x'), 0.0, QString("S"));
}

} // namespace

class tst_SessionEventLog : public QObject {
    Q_OBJECT

private slots:
    void keepsTheLatestWithinBothBounds_data();
    void keepsTheLatestWithinBothBounds();
    void productBoundsHold();
    void idsCountFromZeroWithoutTouchingTheList();
    void eventsAfterAnId_data();
    void eventsAfterAnId();
    void readsAreCopies();
};

void tst_SessionEventLog::keepsTheLatestWithinBothBounds_data()
{
    QTest::addColumn<qsizetype>("capacity");
    QTest::addColumn<qsizetype>("maxBytes");
    QTest::addColumn<QList<qsizetype>>("payloadSizes"); // appended with ids 0, 1, 2, ...
    QTest::addColumn<QList<quint64>>("kept");

    const qsizetype plenty = 1 << 20;
    // Five appended into room for three leaves the newest three.
    QTest::newRow("capacity 3, five appended")
        << qsizetype(3) << plenty << QList<qsizetype>{1, 1, 1, 1, 1} << QList<quint64>{2, 3, 4};
    // A capacity of zero or below keeps nothing.
    QTest::newRow("capacity 0 keeps nothing")
        << qsizetype(0) << plenty << QList<qsizetype>{1, 1} << QList<quint64>{};
    QTest::newRow("negative capacity keeps nothing")
        << qsizetype(-5) << plenty << QList<qsizetype>{1} << QList<quint64>{};
    QTest::newRow("under both bounds")
        << qsizetype(10) << plenty << QList<qsizetype>{1, 0, 5} << QList<quint64>{0, 1, 2};
    // 4 + 4 + 4 is 12, over 10; dropping id 0 leaves 8.
    QTest::newRow("bytes: oldest go first")
        << qsizetype(10) << qsizetype(10) << QList<qsizetype>{4, 4, 4} << QList<quint64>{1, 2};
    // 5 + 5 is exactly 10, and a total equal to the bound is kept.
    QTest::newRow("bytes: exactly the bound stays")
        << qsizetype(10) << qsizetype(10) << QList<qsizetype>{5, 5} << QList<quint64>{0, 1};
    // 1 + 1 + 1 + 1 + 9 is 13; dropping ids 0, 1 and 2 brings the total to 10.
    QTest::newRow("bytes: one large chunk pushes out many")
        << qsizetype(10) << qsizetype(10) << QList<qsizetype>{1, 1, 1, 1, 9} << QList<quint64>{3, 4};
    // Dropping id 0 leaves 11, still over the bound, so the new chunk goes as well and the log is
    // empty.
    QTest::newRow("bytes: a chunk over the bound goes too")
        << qsizetype(10) << qsizetype(10) << QList<qsizetype>{2, 11} << QList<quint64>{};
    // The 11-byte chunk leaves as soon as it is appended; then 3 and 3 fit.
    QTest::newRow("bytes: room again after a large chunk left")
        << qsizetype(10) << qsizetype(10) << QList<qsizetype>{11, 3, 3} << QList<quint64>{1, 2};
    // Three bytes stay far under 100, so only the count bound trims here.
    QTest::newRow("count bound before bytes")
        << qsizetype(2) << qsizetype(100) << QList<qsizetype>{1, 1, 1} << QList<quint64>{1, 2};
}

void tst_SessionEventLog::keepsTheLatestWithinBothBounds()
{
    QFETCH(qsizetype, capacity);
    QFETCH(qsizetype, maxBytes);
    QFETCH(QList<qsizetype>, payloadSizes);
    QFETCH(QList<quint64>, kept);

    SessionEventLog log(capacity, maxBytes);
    // The log's own counter numbers the events, so ids run 0, 1, 2 and on.
    for (qsizetype size : payloadSizes)
        log.append(output(log.nextEventID(), size));
    QCOMPARE(ids(log.allEvents()), kept);
}

void tst_SessionEventLog::productBoundsHold()
{
    // The byte bound: chunks of a sixteenth of it, one more than fits.
    SessionEventLog bytes;
    // Sixteen chunks of a sixteenth fit within the bound, so the seventeenth pushes out id 0 and
    // the first kept is 1.
    const QByteArray chunk(SessionEventLog::kMaxPayloadBytes / 16, 'o');
    for (int i = 0; i < 17; ++i)
        bytes.append(SessionEvent(bytes.nextEventID(), EventType::TerminalOutput, chunk, 0.0));
    QCOMPARE(bytes.allEvents().size(), 16);
    QCOMPARE(bytes.allEvents().first().id(), 1u);

    SessionEventLog count;
    // The default capacity is 10000; appending five more than it drops ids 0 to 4 and keeps 5 up
    // to kDefaultCapacity + 4.
    QCOMPARE(count.capacity(), qsizetype(10000));
    for (qsizetype i = 0; i < SessionEventLog::kDefaultCapacity + 5; ++i)
        count.append(output(count.nextEventID(), 1));
    const QList<SessionEvent> all = count.allEvents();
    QCOMPARE(all.size(), SessionEventLog::kDefaultCapacity);
    QCOMPARE(all.first().id(), 5u);
    QCOMPARE(all.last().id(), quint64(SessionEventLog::kDefaultCapacity + 4));
}

void tst_SessionEventLog::idsCountFromZeroWithoutTouchingTheList()
{
    SessionEventLog log;
    QVERIFY(log.allEvents().isEmpty());
    // Handing out ids leaves the list empty.
    QCOMPARE(log.nextEventID(), 0u);
    QCOMPARE(log.nextEventID(), 1u);
    QVERIFY(log.allEvents().isEmpty());
    // Events keep the order they were appended in, not the order of their ids.
    log.append(output(9, 1));
    log.append(output(4, 1));
    QCOMPARE(ids(log.allEvents()), (QList<quint64>{9, 4}));
    // Appending does not move the counter: it gives 2 after 0 and 1, whatever ids were appended.
    QCOMPARE(log.nextEventID(), 2u);
}

void tst_SessionEventLog::eventsAfterAnId_data()
{
    QTest::addColumn<quint64>("after");
    QTest::addColumn<QList<quint64>>("expected");

    // Ids 3 to 8 are logged. After 5 gives 6 to 8, after 8 gives nothing, and after 0, below every
    // logged id, gives them all.
    QTest::newRow("in the middle") << quint64(5) << QList<quint64>{6, 7, 8};
    QTest::newRow("the largest logged") << quint64(8) << QList<quint64>{};
    QTest::newRow("before all") << quint64(0) << QList<quint64>{3, 4, 5, 6, 7, 8};
}

void tst_SessionEventLog::eventsAfterAnId()
{
    QFETCH(quint64, after);
    QFETCH(QList<quint64>, expected);

    SessionEventLog log;
    for (quint64 id = 3; id <= 8; ++id)
        log.append(output(id, 1));
    QCOMPARE(ids(log.events(after)), expected);
}

void tst_SessionEventLog::readsAreCopies()
{
    // Room for two events.
    SessionEventLog log(2);
    log.append(output(0, 1));
    const QList<SessionEvent> replay = log.allEvents();
    log.append(output(1, 1));
    log.append(output(2, 1));
    // Id 0 has by now been dropped from the log, yet the earlier read still holds it.
    QCOMPARE(ids(replay), QList<quint64>{0});
    QCOMPARE(ids(log.allEvents()), (QList<quint64>{1, 2}));
}

QTEST_GUILESS_MAIN(tst_SessionEventLog)
#include "tst_SessionEventLog.moc"
