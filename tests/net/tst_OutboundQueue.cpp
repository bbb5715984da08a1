/*
 * Scripted check of OutboundQueue, the per-peer queue that decides which waiting message leaves
 * next. Lanes take turns one message at a time, and each lane keeps its own order. A fence (empty
 * lane) waits for everything before it and holds back everything after it. A message with a
 * replace key drops an unsent earlier one under the same key. Each script's pushes and pops run
 * against one queue, and the rest is drained at the end. Throughout, bytes() must equal the UTF-8
 * size of whatever is still waiting.
 */
#include "net/OutboundQueue.h"

#include <QTest>

using namespace wendlark;

// The order in which a peer's waiting messages leave, as scripts of pushes and pops.
class tst_OutboundQueue : public QObject {
    Q_OBJECT

private slots:
    void messagesLeaveInTheirLanesOrderTakingTurns_data();
    void messagesLeaveInTheirLanesOrderTakingTurns();
};

void tst_OutboundQueue::messagesLeaveInTheirLanesOrderTakingTurns_data()
{
    // "lane:text" pushes text on a lane (none before the colon: a fence), "lane:text=key" under a
    // replace key, "pop" sends one now; what waits at the end is sent after the script.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("one lane keeps its order")
        << QStringList{"a:a1", "a:a2", "a:a3"} << QStringList{"a1", "a2", "a3"};
    // Turns are round robin: a1 leaves, then b1 gets its turn ahead of a2 and a3, which are
    // already waiting.
    QTest::newRow("a lane's one message does not wait behind another lane's backlog")
        << QStringList{"a:a1", "a:a2", "a:a3", "b:b1"} << QStringList{"a1", "b1", "a2", "a3"};
    QTest::newRow("lanes take turns a message at a time, each in its own order")
        << QStringList{"a:a1", "a:a2", "b:b1", "b:b2", "c:c1"}
        << QStringList{"a1", "b1", "c1", "a2", "b2"};
    // Trace: before the fence the lanes alternate a1, b1, a2. F leaves only when those are gone,
    // and a3 and b2 wait behind it even though they are in other lanes.
    QTest::newRow("a fence waits for everything before it and holds everything after it")
        << QStringList{"a:a1", "a:a2", "b:b1", ":F", "a:a3", "b:b2"}
        << QStringList{"a1", "b1", "a2", "F", "a3", "b2"};
    QTest::newRow("fences in a row keep their order")
        << QStringList{":F1", ":F2", "a:a1", ":F3"} << QStringList{"F1", "F2", "a1", "F3"};
    // After the two pops, a has a2 left and b is empty. b2 then rejoins the rotation after a, and
    // c joins last.
    QTest::newRow("a lane that empties and comes back takes a turn again")
        << QStringList{"a:a1", "a:a2", "b:b1", "pop", "pop", "b:b2", "c:c1"}
        << QStringList{"a1", "b1", "a2", "b2", "c1"};
    // Trace: s2 arrives under key k while s1 is still waiting, so s1 is removed and s2 is placed
    // after a2 instead of taking s1's place.
    QTest::newRow("the newest under a key goes to the back of its lane, the waiting one never")
        << QStringList{"a:a1", "a:s1=k", "a:a2", "a:s2=k"} << QStringList{"a1", "a2", "s2"};
    // s1 was lane a's front and only message. s2 goes to the back of the rotation, so b1 leaves
    // first, then s2, then b2.
    QTest::newRow("replacing a lane's only message puts the lane behind the others")
        << QStringList{"a:s1=k", "b:b1", "b:b2", "a:s2=k"} << QStringList{"b1", "s2", "b2"};
    QTest::newRow("a replacement after a fence goes after it")
        << QStringList{"a:a1", "a:s1=k", ":F", "a:s2=k"} << QStringList{"a1", "F", "s2"};
    // A fence with a key is replaced like any other message: F1 never leaves, and F2 still waits
    // for a1.
    QTest::newRow("a fence under a key gives way too")
        << QStringList{":F1=k", "a:a1", ":F2=k"} << QStringList{"a1", "F2"};
    // The key only matches messages still waiting, so after s1 has been popped, s2 is queued
    // normally.
    QTest::newRow("a message already sent is not replaced")
        << QStringList{"a:s1=k", "pop", "a:s2=k"} << QStringList{"s1", "s2"};
}

void tst_OutboundQueue::messagesLeaveInTheirLanesOrderTakingTurns()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, sent);

    OutboundQueue queue;
    QStringList popped;
    // popOne returns false on an empty queue. Otherwise it records the text and reports whether
    // bytes() fell by exactly that message's size.
    const auto popOne = [&] {
        const qint64 before = queue.bytes();
        const auto message = queue.pop();
        if (!message)
            return false;
        popped.append(QString::fromUtf8(message->utf8));
        return queue.bytes() == before - message->utf8.size();
    };
    for (const QString &step : std::as_const(script)) {
        if (step == u"pop") {
            QVERIFY(popOne());
            continue;
        }
        // Everything after the first colon is the message. The lane is the part before it, which
        // is empty for a fence, and section('=', 1) gives the key, or an empty string when there
        // is no '='. The push is brace-initialised in the order text, lane, key.
        const QString message = step.section(u':', 1);
        queue.push(
            {message.section(u'=', 0, 0).toUtf8(), step.section(u':', 0, 0), message.section(u'=', 1)});
    }
    // What waits is counted once, replaced messages not at all.
    qint64 waiting = 0;
    // Messages not yet popped are the tail of the expected order. For "a message already sent" one
    // pop has run, so only "s2" (2 bytes) should be counted.
    for (const QString &text : sent.mid(popped.size()))
        waiting += text.toUtf8().size();
    QCOMPARE(queue.bytes(), waiting);
    while (!queue.isEmpty())
        QVERIFY(popOne());
    QCOMPARE(popped, sent);
    QCOMPARE(queue.bytes(), 0);
    // A pop on the drained queue must give no value, not an empty message.
    QVERIFY(!queue.pop());
}

QTEST_GUILESS_MAIN(tst_OutboundQueue)
#include "tst_OutboundQueue.moc"
