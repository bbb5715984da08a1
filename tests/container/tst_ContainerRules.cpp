// The rules behind the terminal area, each against its own table: the layer chosen from a tab's
// flags, the scroll buttons' marks and when they show, the scroll indicator's geometry and drag, one
// step of a scroll burst, and the find bar's count over a real terminal engine fed text.

#include "terminal/TerminalEngine.h"
#include "terminal/TerminalEngine.h"
#include "views/terminal/ContainerLayers.h"
#include "views/terminal/FindMatchCount.h"
#include "views/terminal/ScrollBurst.h"
#include "views/terminal/ScrollButtonsMarks.h"
#include "views/terminal/ScrollButtonsReveal.h"
#include "views/terminal/ScrollIndicatorGeometry.h"
#include "views/terminal/TerminalSessionView.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace wendlark;

namespace {

// One report handed to ScrollButtonsMarks::follow, with the marks expected right after it.
struct Report {
    bool canScroll;
    // Scroll position; 1.0 is the bottom (newest output).
    double position;
    // Running count of output; unread output is counted against a baseline taken when scrolling
    // up.
    qint64 outputCount;
    bool scrolledUp; // expected after the report
    bool unread;
};

} // namespace

// Registers the types so they can be QtTest columns.
Q_DECLARE_METATYPE(QList<Report>)
Q_DECLARE_METATYPE(std::optional<QPointF>)

class tst_ContainerRules : public QObject {
    Q_OBJECT

private slots:
    void layerFollowsTheTabFlags_data();
    void layerFollowsTheTabFlags();
    void marksFollowScrollingBackAndUnreadOutput_data();
    void marksFollowScrollingBackAndUnreadOutput();
    void buttonsShowOnlyWhereTheyHideNoText_data();
    void buttonsShowOnlyWhereTheyHideNoText();
    void thumbSitsOnItsTrack_data();
    void thumbSitsOnItsTrack();
    void dragMovesThePositionWithThePointer_data();
    void dragMovesThePositionWithThePointer();
    void burstStepScrollsOrReportsTheWheel_data();
    void burstStepScrollsOrReportsTheWheel();
    void countFindsEveryOccurrenceOnce_data();
    void countFindsEveryOccurrenceOnce();
    void countStopsAtItsMaximum();
    void countReachesLinesPastTheScrollbackLimit();
};

// Any tab that is not alive gets the ended layer, whether or not it had started.
void tst_ContainerRules::layerFollowsTheTabFlags_data()
{
    QTest::addColumn<bool>("alive");
    QTest::addColumn<bool>("started");
    QTest::addColumn<ContainerLayer>("layer");
    QTest::newRow("new tab") << true << false << ContainerLayer::starting;
    QTest::newRow("running") << true << true << ContainerLayer::scrollControls;
    QTest::newRow("ended after running") << false << true << ContainerLayer::ended;
    QTest::newRow("failed before starting") << false << false << ContainerLayer::ended;
}

void tst_ContainerRules::layerFollowsTheTabFlags()
{
    QFETCH(bool, alive);
    QFETCH(bool, started);
    QFETCH(ContainerLayer, layer);
    QCOMPARE(containerLayerFor(alive, started), layer);
}

void tst_ContainerRules::marksFollowScrollingBackAndUnreadOutput_data()
{
    QTest::addColumn<QList<Report>>("reports");
    // With nothing to scroll, even position 0 is never scrolled up.
    QTest::newRow("content fits: never scrolled up")
        << QList<Report>{{false, 1.0, 0, false, false}, {false, 0.0, 5, false, false}};
    QTest::newRow("exactly at the bottom is not scrolled up")
        << QList<Report>{{true, 1.0, 3, false, false}, {true, 1.0, 9, false, false}};
    // Output at the bottom moves the count from 3 to 8; scrolling up then takes 8 as its baseline,
    // so nothing is unread yet.
    QTest::newRow("output at the bottom never counts as unread") << QList<Report>{
        {true, 1.0, 3, false, false}, {true, 1.0, 8, false, false}, {true, 0.5, 8, true, false}};
    // Scrolled up with a baseline of 3: output count 4 marks unread; it stays unread until
    // position 1.0 clears both marks.
    QTest::newRow("output while scrolled up is unread until back at the bottom")
        << QList<Report>{{true, 0.5, 3, true, false},
                         {true, 0.5, 3, true, false},
                         {true, 0.5, 4, true, true},
                         {true, 0.4, 9, true, true},
                         {true, 1.0, 9, false, false}};
    // Coming back down and scrolling up again takes 7 as the new baseline, so only the rise to 8
    // is unread.
    QTest::newRow("scrolling up again takes a fresh baseline") << QList<Report>{
        {true, 0.5, 3, true, false}, {true, 1.0, 3, false, false}, {true, 1.0, 7, false, false},
        {true, 0.2, 7, true, false}, {true, 0.2, 7, true, false},  {true, 0.2, 8, true, true}};
    // When scrolling is lost, both marks are cleared even though output was unread.
    QTest::newRow("losing the scrollback clears both marks") << QList<Report>{
        {true, 0.5, 3, true, false}, {true, 0.5, 5, true, true}, {false, 1.0, 5, false, false}};
}

void tst_ContainerRules::marksFollowScrollingBackAndUnreadOutput()
{
    QFETCH(QList<Report>, reports);
    ScrollButtonsMarks marks;
    int i = 0;
    for (const Report &p : reports) {
        // Each report is applied in order, so the marks may depend on every earlier report in the
        // list.
        marks.follow(p.canScroll, p.position, p.outputCount);
        QVERIFY2(marks.isScrolledUp == p.scrolledUp, qPrintable(QString("report %1").arg(i)));
        QVERIFY2(marks.hasUnreadContent == p.unread, qPrintable(QString("report %1").arg(i)));
        ++i;
    }
}

void tst_ContainerRules::buttonsShowOnlyWhereTheyHideNoText_data()
{
    // An area of 600 by 400 whose grid ends at 594 unless a row says otherwise. The buttons'
    // column is 40 wide; the pointer brings them 24 beyond it, left and up: from x 536, y 312.
    using R = ScrollButtonsReveal;
    // An absent pointer is an empty optional, the "elsewhere" rows.
    QTest::addColumn<std::optional<QPointF>>("pointer");
    QTest::addColumn<qreal>("gridRight");
    QTest::addColumn<bool>("scrolledBack");
    QTest::addColumn<bool>("shown");
    const std::optional<QPointF> none;
    const qreal full = 594;
    // Zone edges come from the class's constants, so these rows follow any change to them.
    const qreal zoneLeft = 600 - R::columnWidth - R::edgeZoneMargin;
    const qreal zoneTop = 400 - R::columnHeight - R::edgeZoneMargin;
    QTest::newRow("pointer elsewhere") << none << full << false << false;
    QTest::newRow("pointer over the text") << std::optional(QPointF(300, 200)) << full << false << false;
    QTest::newRow("pointer on the right edge, high up")
        << std::optional(QPointF(598, 100)) << full << false << false;
    QTest::newRow("pointer on the lower button")
        << std::optional(QPointF(580, 380)) << full << false << true;
    // The zone's left and top edges count as inside; one point beyond them does not.
    QTest::newRow("pointer on the zone's left edge")
        << std::optional(QPointF(zoneLeft, 390)) << full << false << true;
    QTest::newRow("pointer just left of the zone")
        << std::optional(QPointF(zoneLeft - 1, 390)) << full << false << false;
    QTest::newRow("pointer on the zone's top edge")
        << std::optional(QPointF(590, zoneTop)) << full << false << true;
    QTest::newRow("pointer just above the zone")
        << std::optional(QPointF(590, zoneTop - 1)) << full << false << false;
    QTest::newRow("pointer past the area's corner")
        << std::optional(QPointF(601, 401)) << full << false << false;
    // Scrolled back, the buttons show wherever the pointer is.
    QTest::newRow("scrolled back, pointer elsewhere") << none << full << true << true;
    QTest::newRow("scrolled back, pointer over the text")
        << std::optional(QPointF(300, 200)) << full << true << true;
    // A grid that ends at 600 - columnWidth leaves the buttons' column clear, so they show with no
    // pointer; one point wider and they would cover text.
    QTest::newRow("grid leaves just the buttons' column")
        << none << 600 - R::columnWidth << false << true;
    QTest::newRow("grid a pixel too wide for them") << none << 601 - R::columnWidth << false << false;
}

void tst_ContainerRules::buttonsShowOnlyWhereTheyHideNoText()
{
    QFETCH(std::optional<QPointF>, pointer);
    QFETCH(qreal, gridRight);
    QFETCH(bool, scrolledBack);
    QFETCH(bool, shown);
    QCOMPARE(ScrollButtonsReveal::shown(pointer, QSizeF(600, 400), gridRight, scrolledBack), shown);
}

void tst_ContainerRules::thumbSitsOnItsTrack_data()
{
    QTest::addColumn<qreal>("height");
    QTest::addColumn<double>("position");
    QTest::addColumn<qreal>("track");
    QTest::addColumn<qreal>("thumbTop");
    // Track = H - 12 - 76 - 110.
    QTest::newRow("newest output: thumb 12 below the top") << 400.0 << 1.0 << 202.0 << 12.0;
    QTest::newRow("oldest output: thumb 76 above the bottom") << 400.0 << 0.0 << 202.0 << 214.0;
    QTest::newRow("half way") << 400.0 << 0.5 << 202.0 << 113.0;
    // 150 - 198 is negative, so the track is clamped to 1; the oldest thumb's bottom still sits 76
    // above the area's bottom, so its top is 150 - 76 - 110 = -36.
    QTest::newRow("short area: track of one point") << 150.0 << 0.0 << 1.0 << -36.0;
    QTest::newRow("track exactly one point") << 199.0 << 1.0 << 1.0 << 12.0;
    // Only lengths below one point are clamped: 199.5 gives 1.5.
    QTest::newRow("track just over one point") << 199.5 << 1.0 << 1.5 << 12.0;
}

void tst_ContainerRules::thumbSitsOnItsTrack()
{
    QFETCH(qreal, height);
    QFETCH(double, position);
    QFETCH(qreal, track);
    QFETCH(qreal, thumbTop);
    namespace G = ScrollIndicatorGeometry;
    QCOMPARE(G::trackLength(height), track);
    // At width 600 the thumb is 14 wide and centred at x 592, so it spans 585 to 599.
    const QRectF frame = G::thumbFrame(600, height, position);
    QCOMPARE(frame.top(), thumbTop);
    QCOMPARE(frame.height(), 110.0);
    QCOMPARE(frame.center().x(), 592.0);
    QCOMPARE(frame.width(), 14.0);
    // At the oldest position, the gap below the thumb equals scrollBarBottomInset + 12.
    if (position == 0)
        QCOMPARE(height - frame.bottom(), scrollBarBottomInset + 12);
}

void tst_ContainerRules::dragMovesThePositionWithThePointer_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<qreal>("dy");
    QTest::addColumn<qreal>("track");
    QTest::addColumn<double>("position");
    // Position is start - dy / track, clamped to [0, 1]: 1.0 - 50 / 200 = 0.75 and 0.25 + 100 /
    // 200 = 0.75.
    QTest::newRow("press without moving keeps the position") << 0.6 << 0.0 << 200.0 << 0.6;
    QTest::newRow("down goes to older output") << 1.0 << 50.0 << 200.0 << 0.75;
    QTest::newRow("up goes to newer output") << 0.25 << -100.0 << 200.0 << 0.75;
    QTest::newRow("clamped at the oldest") << 0.1 << 500.0 << 200.0 << 0.0;
    QTest::newRow("clamped at the newest") << 0.9 << -500.0 << 200.0 << 1.0;
    // 1.0 - 1 / 1 = 0: one point covers the whole one-point track.
    QTest::newRow("one point spans a one-point track") << 1.0 << 1.0 << 1.0 << 0.0;
}

void tst_ContainerRules::dragMovesThePositionWithThePointer()
{
    QFETCH(double, start);
    QFETCH(qreal, dy);
    QFETCH(qreal, track);
    QFETCH(double, position);
    const double got = ScrollIndicatorGeometry::dragPosition(start, dy, track);
    QCOMPARE(got, position);
    // The thumb follows the pointer while the drag stays inside the track.
    if (got > 0 && got < 1 && track > 1) {
        // Inverts the track formula to get back an area height whose track is exactly this one.
        const qreal h = track + 12 + 76 + 110;
        const qreal moved = ScrollIndicatorGeometry::thumbCentre(0, h, got).y()
                          - ScrollIndicatorGeometry::thumbCentre(0, h, start).y();
        QCOMPARE(moved, dy);
    }
}

void tst_ContainerRules::burstStepScrollsOrReportsTheWheel_data()
{
    QTest::addColumn<QByteArray>("modes");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("scrolls");
    QTest::addColumn<QByteArray>("report");
    // Normal screen: a step scrolls 200 lines; the wheel reports only go to a full-screen program
    // that reads the mouse, at the centre cell (column 40, row 12 of 80x24; one-based + 32).
    QTest::newRow("normal screen, up")
        << QByteArray() << int(ScrollBurst::Direction::up) << true << QByteArray();
    // The alternate screen has no scrollback: the step scrolls, and nothing moves or is sent.
    QTest::newRow("alternate screen without mouse reporting")
        << QByteArray("\x1b[?1049h") << int(ScrollBurst::Direction::up) << false << QByteArray();
    // Mouse reporting on the normal screen does not take the wheel: the step scrolls and nothing
    // is sent.
    QTest::newRow("mouse reporting on the normal screen")
        << QByteArray("\x1b[?1000h") << int(ScrollBurst::Direction::up) << true << QByteArray();
    QTest::newRow("full-screen program, up")
        << QByteArray("\x1b[?1049h\x1b[?1000h") << int(ScrollBurst::Direction::up) << false
        << QByteArray("\x1b[M\x60\x49\x2d");
    // The SGR form gives the same centre cell as decimal text, one-based (41;13), instead of
    // offset bytes.
    QTest::newRow("full-screen program, down, SGR")
        << QByteArray("\x1b[?1049h\x1b[?1002h\x1b[?1006h") << int(ScrollBurst::Direction::down) << false
        << QByteArray("\x1b[<65;41;13M");
}

void tst_ContainerRules::burstStepScrollsOrReportsTheWheel()
{
    QFETCH(QByteArray, modes);
    QFETCH(int, direction);
    QFETCH(bool, scrolls);
    QFETCH(QByteArray, report);
    TerminalEngine engine(80, 24);
    QByteArray lines;
    // 600 lines give scrollback, and scrolling 300 up leaves room for a step either way; the modes
    // are fed after that, so they switch screens from a scrolled-back view.
    for (int i = 0; i < 600; ++i)
        lines += QByteArray::number(i) + "\r\n";
    engine.feed(lines);
    engine.scrollLines(-300);
    engine.feed(modes);
    const double before = engine.scrollPosition();
    // The spy records every bytesForProgram emission made during the step.
    QSignalSpy sent(&engine, &TerminalEngine::bytesForProgram);
    ScrollBurst::step(engine, ScrollBurst::Direction(direction));
    QByteArray bytes;
    for (const auto &args : sent)
        bytes += args.at(0).toByteArray();
    QCOMPARE(bytes, report);
    if (!scrolls) {
        QCOMPARE(engine.scrollPosition(), before);
        return;
    }
    const int scrollback = engine.grid().scrollbackCount();
    // Positions become lines above the bottom as (1 - position) * scrollback, rounded, so the
    // difference counts whole lines scrolled.
    const int offsetBefore = int(std::lround((1 - before) * scrollback));
    const int offsetAfter = int(std::lround((1 - engine.scrollPosition()) * scrollback));
    QCOMPARE(offsetAfter - offsetBefore, ScrollBurst::linesPerStep);
}

void tst_ContainerRules::countFindsEveryOccurrenceOnce_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("count");
    QTest::newRow("case of the text does not matter")
        << 80 << QByteArray("Needle NEEDLE needle\r\nnEeDlE\r\n") << "needle" << 4;
    QTest::newRow("case of the query does not matter")
        << 80 << QByteArray("Needle NEEDLE needle\r\n") << "NeEdLe" << 3;
    QTest::newRow("letters beyond ASCII")
        << 80 << QByteArray("\xc3\x84rger \xc3\xa4rger\r\n") << QString::fromUtf8("\xc3\xa4RGER") << 2;
    // Matches do not overlap: "aaaa" holds two "aa", and "aaaaa" also two, with one a left over.
    QTest::newRow("occurrences never overlap") << 80 << QByteArray("aaaa\r\n") << "aa" << 2;
    QTest::newRow("five in a row, two at a time") << 80 << QByteArray("aaaaa\r\n") << "aa" << 2;
    QTest::newRow("query longer than every line")
        << 80 << QByteArray("short\r\nlines\r\n") << "longer than any line" << 0;
    // Blanks after a line's last character are not matched, though blanks between words are.
    QTest::newRow("trailing blanks are not matched") << 80 << QByteArray("ab   \r\n") << "b " << 0;
    QTest::newRow("inner blanks are") << 80 << QByteArray("a b a b\r\n") << "a b" << 2;
    // At 10 columns the text wraps as "12345678ab" and "cd", so "abcd" spans two rows and is not
    // counted, while "ab" on the first row is.
    QTest::newRow("an occurrence cut by a wrap is not counted")
        << 10 << QByteArray("12345678abcd\r\n") << "abcd" << 0;
    QTest::newRow("each wrapped row on its own") << 10 << QByteArray("12345678abcd\r\n") << "ab" << 1;
    // 40 lines push the first mark off the 10-row screen into scrollback, and it is still counted.
    QTest::newRow("scrollback is counted too")
        << 80 << QByteArray("mark\r\n") + QByteArray("x\r\n").repeated(40) + "mark\r\n"
        << "mark" << 2;
    QTest::newRow("empty query") << 80 << QByteArray("anything\r\n") << "" << 0;
}

void tst_ContainerRules::countFindsEveryOccurrenceOnce()
{
    QFETCH(int, columns);
    QFETCH(QByteArray, output);
    QFETCH(QString, query);
    QFETCH(int, count);
    // Ten rows, so longer output reaches scrollback.
    TerminalEngine engine(columns, 10);
    engine.feed(output);
    QCOMPARE(FindMatchCount::count(engine, query), count);
}

void tst_ContainerRules::countStopsAtItsMaximum()
{
    TerminalEngine engine(80, 24);
    const QByteArray row = QByteArray(79, 'x') + "\r\n";
    // Each row holds 79 x's, within 80 columns, so no row wraps.
    engine.feed(row.repeated(100)); // 7900 occurrences
    QCOMPARE(FindMatchCount::count(engine, "x"), FindMatchCount::maximum);
    // Counts under the cap are exact: 79 x's hold 39 non-overlapping "xx" per row, 3900 in all,
    // and the full 79-x string once per row.
    QCOMPARE(FindMatchCount::count(engine, "xx"), 39 * 100);
    QCOMPARE(FindMatchCount::count(engine, QString(79, 'x')), 100);
}

void tst_ContainerRules::countReachesLinesPastTheScrollbackLimit()
{
    // Once the oldest lines are dropped, the newest ones still count: the search steps through
    // them, so the count must include them.
    TerminalEngine engine(40, 10);
    QByteArray lines;
    // 500 lines past the limit, so the oldest lines are dropped and firstLine() moves above 0.
    for (int i = 0; i < TerminalEngine::kScrollbackLines + 500; ++i)
        lines += "line\r\n";
    engine.feed(lines);
    engine.feed("newest-mark\r\n");
    QVERIFY(engine.grid().firstLine() > 0);
    QCOMPARE(FindMatchCount::count(engine, "newest-mark"), 1);
    QCOMPARE(engine.find("newest-mark", false).has_value(), true);
}

// Runs with a full application object.
QTEST_MAIN(tst_ContainerRules)
#include "tst_ContainerRules.moc"
