// Lines that leave the screen are kept packed in the scrollback. Whatever reads them (the view
// scrolled back, search, copy, a new layout at another width, the replay a client is sent) must
// find exactly what the screen held: every character, mark, attribute, colour and flag.
#include "terminal/TerminalEngine.h"
#include "terminal/TerminalReplay.h"
#include "terminal/TerminalSelection.h"

#include <QTest>

#include <cstring>

using namespace wendlark;

namespace {

constexpr int kColumns = 20;
// The engine whose lines go into its scrollback, and its twin tall enough to keep them all on
// its screen, as rows that were never packed.
constexpr int kShortRows = 4;
constexpr int kTallRows = 40;
constexpr int kScrollback = 100;
// Line feeds after a case's text: enough to send it all into the short engine's scrollback.
constexpr int kFeeds = 10;

// Empty when the rows hold the same cells bit for bit, the same marks and the same flags.
QString exactDifference(const TerminalRow *a, const TerminalRow *b)
{
    if (!a || !b)
        return QStringLiteral("a line is missing");
    if (a->size() != b->size())
        return QStringLiteral("%1 cells vs %2").arg(a->size()).arg(b->size());
    for (int c = 0; c < a->size(); ++c) {
        if (std::memcmp(&a->cells[size_t(c)], &b->cells[size_t(c)], sizeof(TerminalCell)) != 0)
            return QStringLiteral("column %1: U+%2 vs U+%3 or their attributes")
                .arg(c)
                .arg(uint(a->cells[size_t(c)].codepoint), 0, 16)
                .arg(uint(b->cells[size_t(c)].codepoint), 0, 16);
    }
    if (a->marks != b->marks)
        return QStringLiteral("marks differ");
    if (a->wrapped != b->wrapped)
        return QStringLiteral("wrap flag differs");
    if (a->hasWideOrMarks != b->hasWideOrMarks)
        return QStringLiteral("wide-or-marks flag differs");
    return {};
}

// A cell as a receiving terminal shows it: a never-written blank and a written space look alike.
bool looksAlike(const TerminalRow *a, const TerminalRow *b, int column)
{
    const TerminalCell blank;
    const TerminalCell &x = column < a->size() ? a->cells[size_t(column)] : blank;
    const TerminalCell &y = column < b->size() ? b->cells[size_t(column)] : blank;
    const char32_t cx = x.codepoint ? char32_t(x.codepoint) : U' ';
    const char32_t cy = y.codepoint ? char32_t(y.codepoint) : U' ';
    const std::u32string *mx = a->marksAt(column);
    const std::u32string *my = b->marksAt(column);
    return cx == cy && x.width == y.width && x.sameStyle(y) && x.blink == y.blink
        && (mx ? *mx : std::u32string()) == (my ? *my : std::u32string());
}

QByteArray truecolourRun()
{
    QByteArray out;
    for (int i = 0; i < kColumns - 1; ++i)
        out += "\x1b[38;2;" + QByteArray::number(i * 13) + ";7;" + QByteArray::number(255 - i) + "m"
             + char('a' + i);
    return out + "\x1b[m";
}

struct Twins {
    TerminalEngine packed{kColumns, kShortRows, nullptr, kScrollback};
    TerminalEngine onScreen{kColumns, kTallRows, nullptr, kScrollback};

    void feed(const QByteArray &bytes)
    {
        packed.feed(bytes);
        onScreen.feed(bytes);
    }
    // The lines both hold, up to the cursor's, numbered alike in both.
    qint64 cursorLine() const { return packed.primaryGrid().screenLine() + packed.cursorRow(); }
};

// Every line of both twins from the first both hold to the cursor's, bit for bit.
void compareTwins(const Twins &t, const char *when)
{
    const TerminalGrid &a = t.packed.primaryGrid();
    const TerminalGrid &b = t.onScreen.primaryGrid();
    QCOMPARE(t.onScreen.primaryGrid().screenLine() + t.onScreen.cursorRow(), t.cursorLine());
    QCOMPARE(t.packed.cursorColumn(), t.onScreen.cursorColumn());
    for (qint64 n = std::max(a.firstLine(), b.firstLine()); n <= t.cursorLine(); ++n) {
        const QString diff = exactDifference(a.line(n), b.line(n));
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("%1, line %2 (\"%3\"): %4")
                                                .arg(QLatin1String(when))
                                                .arg(n)
                                                .arg(t.onScreen.lineText(n), diff)));
    }
}

} // namespace

class tst_TerminalScrollback : public QObject {
    Q_OBJECT

private slots:
    void linesComeBackFromTheScrollbackAsTheScreenHeldThem_data();
    void linesComeBackFromTheScrollbackAsTheScreenHeldThem();
    void aFullScrollbackTakesAFewBytesACell_data();
    void aFullScrollbackTakesAFewBytesACell();
};

void tst_TerminalScrollback::linesComeBackFromTheScrollbackAsTheScreenHeldThem_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("needle"); // a text search finds on the case's lines

    QTest::newRow("plain ASCII") << QByteArray("ls -l /tmp") << QStringLiteral("-l /t");
    QTest::newRow("an empty line") << QByteArray() << QString();
    QTest::newRow("mixed styles") << QByteArray(
        "\x1b[1mbold\x1b[m \x1b[3;4mit\x1b[21mdu\x1b[m\x1b[2;5;7;9mdim\x1b[m end")
                                  << QStringLiteral("bold it");
    QTest::newRow("indexed colours")
        << QByteArray("\x1b[31;42mred\x1b[38;5;200;48;5;17mpink\x1b[39;49mplain")
        << QStringLiteral("redpink");
    QTest::newRow("truecolour, a run per cell") << truecolourRun() << QStringLiteral("abcdef");
    QTest::newRow("concealed") << QByteArray("pass: \x1b[8msecret\x1b[28m shown")
                               << QStringLiteral("secret");
    QTest::newRow("Latin-1 beyond ASCII")
        << QStringLiteral(u"café naïve ÿ").toUtf8() << QStringLiteral(u"naïve");
    QTest::newRow("wide characters")
        << QStringLiteral(u"中文 ab 字").toUtf8() << QStringLiteral(u"文 ab");
    QTest::newRow("a wide character that did not fit at the end")
        << (QByteArray(kColumns - 1, 'x') + QStringLiteral(u"中y").toUtf8()) << QStringLiteral(u"中y");
    QTest::newRow("outside the basic plane")
        << QStringLiteral(u"😀x𝄞 ok").toUtf8() << QStringLiteral(u"x𝄞");
    QTest::newRow("combining marks") << QStringLiteral(u"e\u0301 o\u0308\u0304 \x1b[32ma\u0323").toUtf8()
                                     << QStringLiteral(u"o\u0308\u0304");
    QTest::newRow("never-written blanks and written spaces")
        << QByteArray("a\x1b[5Cb   c\x1b[44m  \x1b[m  ") << QStringLiteral("b   c");
    QTest::newRow("a line erased in a colour")
        << QByteArray("\x1b[45m\x1b[2K\x1b[mx") << QStringLiteral("x");
    QTest::newRow("a wrapped line") << QByteArray(
        "\x1b[33mThe quick brown fox jumps over the lazy dog\x1b[m")
                                    << QStringLiteral("over the");
    QTest::newRow("a wrapped line with a mark at the edge")
        << (QByteArray(kColumns - 1, '-') + QStringLiteral(u"e\u0301more").toUtf8())
        << QStringLiteral("more");
}

void tst_TerminalScrollback::linesComeBackFromTheScrollbackAsTheScreenHeldThem()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, needle);
    Twins t;
    t.feed("before\r\n" + output + "\r\nafter" + QByteArray(kFeeds, '\n') + "\r");
    const TerminalGrid &packed = t.packed.primaryGrid();
    const TerminalGrid &onScreen = t.onScreen.primaryGrid();
    const qint64 last = t.cursorLine() - kFeeds; // the "after" line
    QCOMPARE(onScreen.scrollbackCount(), 0);
    QVERIFY2(packed.screenLine() > last, "the case's lines are all in the scrollback");

    // Read as the grid gives them, all held at once as a reader holds a line and its neighbour.
    std::vector<const TerminalRow *> rows;
    for (qint64 n = 0; n <= last; ++n)
        rows.push_back(packed.line(n));
    for (qint64 n = 0; n <= last; ++n) {
        const QString diff = exactDifference(rows[size_t(n)], onScreen.line(n));
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("line %1: %2").arg(n).arg(diff)));
    }

    // The view scrolled back to the top shows them.
    t.packed.scrollToPosition(0);
    QCOMPARE(t.packed.displayedLine(0), packed.firstLine());
    for (int r = 0; r < kShortRows && packed.firstLine() + r <= last; ++r) {
        QVERIFY(
            exactDifference(t.packed.displayedRow(r), onScreen.line(packed.firstLine() + r)).isEmpty());
        QCOMPARE(t.packed.displayedRowText(r), t.onScreen.lineText(packed.firstLine() + r));
    }

    // Search finds the same place; copying gives the same text.
    if (!needle.isEmpty()) {
        const auto found = TerminalSearch::find(packed, needle, false, packed.firstLine(), 0, true);
        QVERIFY(found);
        QCOMPARE(found, TerminalSearch::find(onScreen, needle, false, 0, 0, true));
        QVERIFY(found->line >= 1 && found->line < last);
    }
    TerminalSelection copy;
    copy.select({0, 0}, {last, kColumns});
    QCOMPARE(copy.text(packed), copy.text(onScreen));
    // A triple click on the case's last line takes the rows its line wrapped from.
    TerminalSelection fromPacked;
    TerminalSelection fromScreen;
    fromPacked.start({last - 1, 0}, TerminalSelection::Unit::Line, packed);
    fromScreen.start({last - 1, 0}, TerminalSelection::Unit::Line, onScreen);
    QCOMPARE(fromPacked.begin(), fromScreen.begin());
    QCOMPARE(fromPacked.text(packed), fromScreen.text(onScreen));

    // A client attaching is shown the same lines.
    TerminalEngine client(kColumns, kShortRows, nullptr, kScrollback);
    client.feed(TerminalReplay::encode(t.packed, qsizetype(1) << 20));
    const TerminalGrid &shown = client.primaryGrid();
    QVERIFY(shown.endLine() - shown.firstLine() >= packed.endLine() - packed.firstLine());
    for (qint64 i = 1; i <= packed.endLine() - packed.firstLine(); ++i) {
        const TerminalRow *a = packed.line(packed.endLine() - i);
        const TerminalRow *b = shown.line(shown.endLine() - i);
        for (int c = 0; c < kColumns; ++c)
            QVERIFY2(
                looksAlike(a, b, c),
                qPrintable(QStringLiteral("replayed line %1 from the end, column %2").arg(i).arg(c)));
    }

    // Laid out again, narrower, wider and back, the scrollback and the screen agree.
    compareTwins(t, "as printed");
    if (QTest::currentTestFailed())
        return;
    for (int width : {7, 3, 45, kColumns}) {
        t.packed.resize(width, kShortRows);
        t.onScreen.resize(width, kTallRows);
        compareTwins(t, qPrintable(QStringLiteral("at %1 columns").arg(width)));
        if (QTest::currentTestFailed())
            return;
    }
}

void tst_TerminalScrollback::aFullScrollbackTakesAFewBytesACell_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<double>("bytesPerCell");

    // A cell on the screen takes twelve bytes.
    const QByteArray words = "\x1b[1;34mdrwxr-xr-x\x1b[m 2 user \x1b[32mstaff\x1b[m  4096 Dec 14 ";
    QTest::newRow("plain text") << QByteArray(200, 'a') << 1.25;
    QTest::newRow("coloured words") << (words + words + words + QByteArray(200 - 3 * 37, 'x')) << 2.5;
    QTest::newRow("wide characters") << QStringLiteral(u"中").repeated(100).toUtf8() << 4.5;
}

void tst_TerminalScrollback::aFullScrollbackTakesAFewBytesACell()
{
    QFETCH(QByteArray, line);
    QFETCH(double, bytesPerCell);
    constexpr int kLines = 1000;
    TerminalEngine engine(200, 50, nullptr, kLines);
    for (int i = 0; i < kLines + 50; ++i)
        engine.feed(line + "\r\n");
    const TerminalGrid &grid = engine.primaryGrid();
    QCOMPARE(grid.scrollbackCount(), kLines);
    QVERIFY(grid.line(grid.firstLine())->size() == 200);
    const double perCell = double(grid.scrollback().byteSize()) / (double(kLines) * 200);
    QVERIFY2(perCell <= bytesPerCell, qPrintable(QString::number(perCell)));
}

QTEST_GUILESS_MAIN(tst_TerminalScrollback)
#include "tst_TerminalScrollback.moc"
