/*
 * Checks the JSON forms of screen snapshots, their spans, history requests and history replies.
 * Span rows build one ScreenSpan and compare its appended bytes exactly. The round-trip tests
 * compare only the ends of an encoded payload as bytes, then require decode to give back an equal
 * value. The refusal tests feed malformed JSON and expect std::nullopt. Most of those rows are one
 * change to a snapshot built by snapshotWith, whose unchanged form is checked to decode first, so
 * each failure comes from the change the row names.
 */
#include "remote/TerminalHistoryPayload.h"
#include "remote/TerminalHistoryRequest.h"
#include "remote/TerminalScreenPayload.h"

#include <QTest>

using namespace wendlark;

using Color = ScreenSpan::Color;
// Lets Color values travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(Color)

class tst_ScreenPayload : public QObject {
    Q_OBJECT

private slots:
    void spansWriteTheirColourFormsAndEveryFlag_data();
    void spansWriteTheirColourFormsAndEveryFlag();
    void snapshotRoundTrips();
    void unreadableSnapshotsAreRefused_data();
    void unreadableSnapshotsAreRefused();
    void snapshotOfAnEarlierPeerHasNoHistory();
    void historyRoundTrips();
    void unreadableHistoryIsRefused_data();
    void unreadableHistoryIsRefused();
};

void tst_ScreenPayload::spansWriteTheirColourFormsAndEveryFlag_data()
{
    QTest::addColumn<Color>("fg");
    QTest::addColumn<Color>("bg");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QByteArray>("json");

    // A default colour writes no colour key at all, while all five flags are written even when
    // false.
    QTest::newRow("default colours, flags written false")
        << Color() << Color() << false
        << QByteArray(
               R"({"len":3,"bold":false,"dim":false,"italic":false,"underline":false,"inverse":false})");
    QTest::newRow("basic colour is a palette index")
        << Color::palette(1) << Color() << false
        << QByteArray(
               R"({"len":3,"fg":1,"bold":false,"dim":false,"italic":false,"underline":false,"inverse":false})");
    // Black as a true colour writes its three channels, which keeps it apart from the default,
    // which writes none.
    QTest::newRow("black true colour differs from default")
        << Color() << Color::rgb(0, 0, 0) << true
        << QByteArray(
               R"({"len":3,"bgR":0,"bgG":0,"bgB":0,"bold":true,"dim":false,"italic":false,"underline":false,"inverse":false})");
    // Each side picks its form on its own: here the foreground as channels and the background as
    // an index.
    QTest::newRow("both sides")
        << Color::rgb(255, 128, 1) << Color::palette(255) << false
        << QByteArray(
               R"({"len":3,"fgR":255,"fgG":128,"fgB":1,"bg":255,"bold":false,"dim":false,"italic":false,"underline":false,"inverse":false})");
}

void tst_ScreenPayload::spansWriteTheirColourFormsAndEveryFlag()
{
    QFETCH(Color, fg);
    QFETCH(Color, bg);
    QFETCH(bool, bold);
    QFETCH(QByteArray, json);

    // Only bold comes from the row; the expected JSON shows that the other four flags start false.
    ScreenSpan::Flags flags;
    flags.bold = bold;
    const ScreenSpan span(3, fg, bg, flags);
    QByteArray out;
    // appendJson appends, so starting from an empty array makes the comparison exact.
    span.appendJson(out);
    QCOMPARE(out, json);
}

void tst_ScreenPayload::snapshotRoundTrips()
{
    // Every flag is set, so the decoder has to read each of the five back as true.
    ScreenSpan::Flags all{true, true, true, true, true};
    // Three lines for three rows: a plain one with two spans; one of multi-byte UTF-8 around the
    // wide-continuation marker, whose single span of 4 covers all four cells; and an empty line.
    // The last three numbers are layout, first and top, as the encoded end shows.
    const TerminalScreenPayload payload{
        4,
        3,
        {ScreenLine{"ab  ",
                    {ScreenSpan(2, Color::palette(9), Color()), ScreenSpan(2, Color(), Color())}},
         ScreenLine{QString::fromUtf8("\xe4\xb8\xad") + QChar(ScreenLine::kWideContinuation)
                        + QString::fromUtf8("e\xcc\x81\xf0\x9f\x98\x80"),
                    {ScreenSpan(4, Color::rgb(1, 2, 3), Color::rgb(0, 0, 0), all)}},
         ScreenLine{}},
        7,
        120,
        4123};
    const QByteArray json = payload.encode();
    // Palette index 9 is written as "fg", and the default background leaves no key.
    const QByteArray start = R"({"cols":4,"rows":3,"lines":[{"text":"ab  ","spans":[{"len":2,"fg":9,)";
    // The initialiser gives no appearance, yet "appearance":"dark" is written.
    const QByteArray end =
        R"({"text":"","spans":[]}],"layout":7,"first":120,"top":4123,"appearance":"dark"})";
    QVERIFY(json.startsWith(start));
    QVERIFY(json.endsWith(end));
    // The non-ASCII middle is not compared as bytes; it is checked by decoding the whole payload
    // back to one equal to the original.
    QCOMPARE(TerminalScreenPayload::decode(json), std::optional(payload));
}

namespace {

// Carries no inverse key. Since the base snapshot built from it has to decode, a missing inverse
// is accepted on read, while a missing underline is refused.
const char *const kGoodSpan = R"({"len":1,"bold":false,"dim":false,"italic":false,"underline":false})";

// Builds a one-column snapshot with a single line from the given text and spans array body, with
// no layout, first or top keys. With the defaults, snapshotWith(kGoodSpan) gives
// {"cols":1,"rows":1,"lines":[{"text":"a","spans":[…]}]} with the span inside.
QByteArray snapshotWith(const QByteArray &spans, const char *rows = "1", const char *text = "a")
{
    return QByteArray(R"({"cols":1,"rows":)") + rows + R"(,"lines":[{"text":")" + text + R"(","spans":[)"
         + spans + "]}]}";
}

} // namespace

void tst_ScreenPayload::unreadableSnapshotsAreRefused_data()
{
    QTest::addColumn<QByteArray>("json");

    // Each such row puts the given JSON in as the only span of the base snapshot.
    auto span = [](const char *name, const char *json) { QTest::newRow(name) << snapshotWith(json); };
    span("missing len", R"({"bold":false,"dim":false,"italic":false,"underline":false})");
    // A span must cover at least one cell.
    span("len 0", R"({"len":0,"bold":false,"dim":false,"italic":false,"underline":false})");
    // len must be a whole number: 1.5 is refused rather than cut to 1.
    span("len with a fraction",
         R"({"len":1.5,"bold":false,"dim":false,"italic":false,"underline":false})");
    span("missing flag", R"({"len":1,"bold":false,"dim":false,"italic":false})");
    // Flags must be JSON booleans; 0 does not stand for false.
    span("flag as number", R"({"len":1,"bold":0,"dim":false,"italic":false,"underline":false})");
    // Channels come as all three or none.
    span("partial channels",
         R"({"len":1,"fgR":1,"fgG":2,"bold":false,"dim":false,"italic":false,"underline":false})");
    // A side cannot carry both an index and channels.
    span(
        "index and channels",
        R"({"len":1,"bg":1,"bgR":1,"bgG":2,"bgB":3,"bold":false,"dim":false,"italic":false,"underline":false})");
    // Palette indexes stop at 255, and in the next row a channel may not be negative.
    span("index over 255",
         R"({"len":1,"fg":256,"bold":false,"dim":false,"italic":false,"underline":false})");
    span(
        "negative channel",
        R"({"len":1,"bgR":-1,"bgG":2,"bgB":3,"bold":false,"dim":false,"italic":false,"underline":false})");
    span("span not an object", "5");
    // rows says 2 but one line follows, so the line count has to match rows.
    QTest::newRow("fewer lines than rows") << snapshotWith(kGoodSpan, "2");
    // One cell of text with an empty spans array is refused, as is a span over an empty text in
    // the next row.
    QTest::newRow("text without spans") << snapshotWith("");
    QTest::newRow("spans without text") << snapshotWith(kGoodSpan, "1", "");
    // lines and cols are required even when rows is 0.
    QTest::newRow("missing lines") << QByteArray(R"({"cols":1,"rows":0})");
    QTest::newRow("missing cols") << QByteArray(R"({"rows":0,"lines":[]})");
    // A line needs its text key even when its spans are empty.
    QTest::newRow("line without text") << QByteArray(R"({"cols":1,"rows":1,"lines":[{"spans":[]}]})");
}

void tst_ScreenPayload::unreadableSnapshotsAreRefused()
{
    QFETCH(QByteArray, json);
    // Shows that the unchanged base decodes, so a refusal comes from the row's change.
    QVERIFY(TerminalScreenPayload::decode(snapshotWith(kGoodSpan)));
    QCOMPARE(TerminalScreenPayload::decode(json), std::nullopt);
}

void tst_ScreenPayload::snapshotOfAnEarlierPeerHasNoHistory()
{
    // The base carries no layout, first or top, as from a peer that sends no history.
    const auto old = TerminalScreenPayload::decode(snapshotWith(kGoodSpan));
    QVERIFY(old);
    // Without those keys, first equals top, so no history lines lie above the screen.
    QCOMPARE(old->first, old->top);
    // A top below the first line kept would claim lines that are not there.
    const auto odd = TerminalScreenPayload::decode(
        R"({"cols":1,"rows":0,"lines":[],"layout":1,"first":9,"top":3})");
    QVERIFY(odd);
    // A top below first is raised to first: 3 becomes 9.
    QCOMPARE(odd->top, 9);
}

void tst_ScreenPayload::historyRoundTrips()
{
    // Layout 3, end 1000 and count 200, encoded in that key order.
    const TerminalHistoryRequest request{3, 1000, 200};
    QCOMPARE(request.encode(), QByteArray(R"({"layout":3,"end":1000,"count":200})"));
    QCOMPARE(TerminalHistoryRequest::decode(request.encode()), std::optional(request));
    // In order the fields are layout, cols, first, top and start, as the encoded prefix shows,
    // followed by two lines.
    const TerminalHistoryPayload history{
        3,  4,  10,
        40, 38, {ScreenLine{"ab  ", {ScreenSpan(4, Color::palette(2), Color())}}, ScreenLine{}}};
    const QByteArray json = history.encode();
    QVERIFY(json.startsWith(
        R"({"layout":3,"cols":4,"first":10,"top":40,"start":38,"lines":[{"text":"ab  ")"));
    QCOMPARE(TerminalHistoryPayload::decode(json), std::optional(history));
}

void tst_ScreenPayload::unreadableHistoryIsRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    // The request needs a count, end may not be negative, count must be whole, layout must be a
    // number, and the top level must be an object.
    QTest::newRow("no count") << QByteArray(R"({"layout":3,"end":1000})");
    QTest::newRow("a negative end") << QByteArray(R"({"layout":3,"end":-1,"count":5})");
    QTest::newRow("a count with a fraction") << QByteArray(R"({"layout":3,"end":10,"count":0.5})");
    QTest::newRow("a layout as text") << QByteArray(R"({"layout":"3","end":10,"count":5})");
    QTest::newRow("not an object") << QByteArray("[3,10,5]");
}

void tst_ScreenPayload::unreadableHistoryIsRefused()
{
    QFETCH(QByteArray, json);
    QCOMPARE(TerminalHistoryRequest::decode(json), std::nullopt);
}

QTEST_GUILESS_MAIN(tst_ScreenPayload)
#include "tst_ScreenPayload.moc"
