/*
 * Checks that TitleTracker pulls the window title out of a terminal byte stream however that
 * stream is cut into reads. Each data row pairs a stream with the title expected once all of it
 * has been fed. The test feeds every row in two pieces, at every possible split, using a fresh
 * tracker each time. It then feeds the row one byte at a time into a single tracker. A tracker
 * must therefore keep a half-read sequence across feed calls.
 */
#include "TitleTracker.h"

#include <QTest>

using namespace wendlark;

class tst_TitleTracker : public QObject {
    Q_OBJECT

private slots:
    void titleAtEverySplit_data();
    void titleAtEverySplit();
};

void tst_TitleTracker::titleAtEverySplit_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("title");
    // The name is the row label QTest prints on failure, so each case stays on one readable line.
    const auto row = [](const char *name, const QByteArray &stream, const QByteArray &title) {
        QTest::newRow(name) << stream << title;
    };
    row("no title", "plain text\r\n\x1b[1mbold\x1b[0m", "");
    row("OSC 0 ended by BEL", "a\x1b]0;vim main.cpp\x07z", "vim main.cpp");
    row("OSC 2 ended by ST", "\x1b]2;htop\x1b\\rest", "htop");
    row("the last one wins", "\x1b]0;one\x07..\x1b]2;two\x07", "two");
    row("icon name and others are not titles", "\x1b]1;icon\x07\x1b]7;file:///x\x07", "");
    row("empty title", "\x1b]0;old\x07\x1b]0;\x07", "");
    // The CAN byte abandons the open sequence, so the later BEL ends nothing and the earlier title
    // stays.
    row("CAN cancels", "\x1b]0;old\x07\x1b]0;new\x18 \x07", "old");
    row("another escape abandons it", "\x1b]0;old\x07\x1b]0;new\x1b[0m\x07", "old");
    row("UTF-8 and C1-looking bytes", "\x1b]0;caf\xc3\xa9 \xe2\x80\x9c\x07", "caf\xc3\xa9 \xe2\x80\x9c");
    row("number without semicolon", "\x1b]0x\x07\x1b]2;ok\x07", "ok");
    row("ESC ESC ] starts one", "\x1b\x1b]0;t\x07", "t");
    // 300 bytes of title come back as the first 256; the title is cut short, not dropped.
    row("capped at 256 bytes", "\x1b]0;" + QByteArray(300, 'x') + "\x07", QByteArray(256, 'x'));
}

void tst_TitleTracker::titleAtEverySplit()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, title);
    // A read may end anywhere, also between ESC and the rest of a sequence.
    for (qsizetype split = 0; split <= stream.size(); ++split) {
        TitleTracker tracker;
        tracker.feed(QByteArrayView(stream).first(split));
        tracker.feed(QByteArrayView(stream).sliced(split));
        QVERIFY2(tracker.title() == title, qPrintable(QStringLiteral("split at %1").arg(split)));
    }
    // One tracker fed byte by byte meets every boundary at once, carrying its state through size()
    // calls.
    TitleTracker bytewise;
    for (char c : stream)
        bytewise.feed(QByteArrayView(&c, 1));
    QCOMPARE(bytewise.title(), title);
}

QTEST_GUILESS_MAIN(tst_TitleTracker)
#include "tst_TitleTracker.moc"
