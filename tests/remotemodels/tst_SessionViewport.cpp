/*
 * Checks how SessionViewport turns a TerminalEngine's screen into TerminalScreenPayload snapshots,
 * and how it reads the lines of history above that screen. Each test feeds terminal output, then
 * takes a snapshot and passes it through checkInvariants before comparing a row's text, its span
 * lengths or its span JSON. In some tests the output is split at '|' into separate feed calls, so
 * that a sequence or a character crosses chunks. Rows cover SGR styles turned into spans, colours
 * remapped by appearance, and how wide and combining characters fill cells. Others cover the
 * alternate screen, terminal queries, resizes, scrollback and history ranges.
 */
#include "remote/SessionViewport.h"
#include "terminal/TerminalEngine.h"

#include <QTest>

using namespace wendlark;

namespace {

// The end of a span's JSON when all five flags are false, closing the object; callers put the len
// and any colour keys in front of it.
const QByteArray kPlain =
    R"("bold":false,"dim":false,"italic":false,"underline":false,"inverse":false})";

// One line's JSON as the snapshot writes it, for comparing bytes.
QByteArray lineJson(const ScreenLine &line)
{
    QByteArray out;
    line.appendJson(out);
    return out;
}

// Cells as a phone counts them: a base code point with the marks that follow it.
int cellCount(const QString &text)
{
    int cells = 0;
    for (char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
                       || category == QChar::Mark_Enclosing;
        // A mark adds no cell to the base before it, but a mark with no base, at the start, still
        // counts as one. A base, one combining mark and another base make two cells.
        if (!mark || cells == 0)
            ++cells;
    }
    return cells;
}

// What every snapshot promises its reader, whatever the output was.
void checkInvariants(const TerminalScreenPayload &snapshot, int cols, int rows)
{
    QCOMPARE(snapshot.cols, cols);
    QCOMPARE(snapshot.rows, rows);
    // One line per row.
    QCOMPARE(snapshot.lines.size(), rows);
    for (const ScreenLine &line : snapshot.lines) {
        // Even a blank line carries a span.
        QVERIFY(!line.spans.isEmpty());
        qint64 covered = 0;
        for (const ScreenSpan &span : line.spans) {
            QVERIFY(span.len() >= 1);
            covered += span.len();
        }
        // Spans of at least one cell each cover exactly the row's width, for example 2 + 4 for six
        // columns.
        QCOMPARE(covered, qint64(cols));
        // The text fills the row as well, counted as a phone counts cells.
        QCOMPARE(cellCount(line.text), cols);
    }
    // Each snapshot comes back unchanged from encoding and decoding.
    QCOMPARE(TerminalScreenPayload::decode(snapshot.encode()), std::optional(snapshot));
}

// Dark unless a test asks for light.
TerminalScreenPayload snapshotOf(const TerminalEngine &screen, Appearance appearance = Appearance::dark)
{
    return SessionViewport::snapshotOf(screen, appearance);
}

} // namespace

class tst_SessionViewport : public QObject {
    Q_OBJECT

private slots:
    void newTerminalIsBlank();
    void styledCellsBecomeSpans_data();
    void styledCellsBecomeSpans();
    void snapshotsTakeTheColoursOfTheAppearance_data();
    void snapshotsTakeTheColoursOfTheAppearance();
    void charactersTakeTheirCells_data();
    void charactersTakeTheirCells();
    void alternateScreenIsShownInAndOut();
    void queriesLeaveTheScreenAlone();
    void resizeChangesTheSnapshot();
    void showsTheLiveScreenAfterScrolling();
    void tabScrolledBackStillShowsItsLiveScreen();
    void historyIsTheLinesAboveTheScreen();
    void keepsTheTabsRowsThroughItsResizes_data();
    void keepsTheTabsRowsThroughItsResizes();
};

void tst_SessionViewport::newTerminalIsBlank()
{
    TerminalEngine screen(5, 3);
    const TerminalScreenPayload snapshot = snapshotOf(screen);
    checkInvariants(snapshot, 5, 3);
    // Five spaces under one uncoloured span of 5.
    const QByteArray blank = R"({"text":"     ","spans":[{"len":5,)" + kPlain + "]}";
    for (const ScreenLine &line : snapshot.lines)
        QCOMPARE(lineJson(line), blank);
}

void tst_SessionViewport::styledCellsBecomeSpans_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("spans"); // of the first row, six cells wide

    // One span's JSON: len, then the colour keys as given, then the flags, which default to the
    // plain ones with their leading comma.
    auto span = [](int len, const char *colours = "", const char *flags = nullptr) {
        return QByteArray(R"({"len":)") + QByteArray::number(len) + colours
             + (flags ? QByteArray(flags) : "," + kPlain);
    };
    const QByteArray b = R"(,"bold":true,"dim":false,"italic":false,"underline":false,"inverse":false})";
    const QByteArray i = R"(,"bold":false,"dim":false,"italic":true,"underline":false,"inverse":false})";
    const QByteArray u = R"(,"bold":false,"dim":false,"italic":false,"underline":true,"inverse":false})";
    const QByteArray d = R"(,"bold":false,"dim":true,"italic":false,"underline":false,"inverse":false})";
    const QByteArray bd = R"(,"bold":true,"dim":true,"italic":false,"underline":false,"inverse":false})";
    const char *inv = R"(,"bold":false,"dim":false,"italic":false,"underline":false,"inverse":true})";
    // A row's expected spans joined with commas, as the array body reads.
    auto row = [](const char *name, const char *output, const QList<QByteArray> &spans) {
        QTest::newRow(name) << QByteArray(output) << spans.join(',');
    };

    // SGR 31 sets palette index 1 for A and B; after the reset, C and the three blank cells share
    // one plain span of 4.
    row("basic colour", "\x1b[31mAB\x1b[0mC", {span(2, R"(,"fg":1)"), span(4)});
    // Bright colours come out as palette indexes 8 to 15: 91 gives 9 and 104 gives 12.
    row("bright colour", "\x1b[91;104mA", {span(1, R"(,"fg":9,"bg":12)"), span(5)});
    row("256 colours", "\x1b[38;5;200;48;5;17mA", {span(1, R"(,"fg":200,"bg":17)"), span(5)});
    // Direct colour keeps its channels instead of a palette index.
    row("true colour", "\x1b[38;2;1;2;3;48;2;250;128;0mA",
        {span(1, R"(,"fgR":1,"fgG":2,"fgB":3,"bgR":250,"bgG":128,"bgB":0)"), span(5)});
    row("black true colour is not the default", "\x1b[38;2;0;0;0mA",
        {span(1, R"(,"fgR":0,"fgG":0,"fgB":0)"), span(5)});
    // A palette index and channels stay separate spans even where the row gives them the same
    // value.
    row("palette to true colour of the same value splits", "\x1b[38;5;1mA\x1b[38;2;205;0;0mB\x1b[39m",
        {span(1, R"(,"fg":1)"), span(1, R"(,"fgR":205,"fgG":0,"fgB":0)"), span(4)});
    // Inverse leaves fg 1 and bg 2 unswapped and only sets the flag; after SGR 27 the colours stay
    // on C.
    row("inverse keeps its own colours and says to swap them", "\x1b[7;31;42mAB\x1b[27mC\x1b[0m",
        {span(2, R"(,"fg":1,"bg":2)", inv), span(1, R"(,"fg":1,"bg":2)"), span(3)});
    row("inverse alone splits equal spans", "A\x1b[7mB", {span(1), span(1, "", inv), span(4)});
    // Blink is not written, yet the blinking cell stands in a span of its own with the same JSON
    // as its neighbour; crossed out and concealed do the same.
    row("blink alone splits equal spans", "A\x1b[5mB", {span(1), span(1), span(4)});
    row("crossed out alone splits equal spans", "A\x1b[9mB", {span(1), span(1), span(4)});
    row("bold, italic, underline", "\x1b[1mA\x1b[0;3mB\x1b[0;4mC\x1b[0m",
        {span(1, "", b), span(1, "", i), span(1, "", u), span(3)});
    // SGR 21 gives the same underline flag as 4, so A and B share one span of 2.
    row("underline styles are one look", "\x1b[4mA\x1b[21mB\x1b[24m", {span(2, "", u), span(4)});
    // Faint becomes dim, bold adds to it, and SGR 22 clears both.
    row("faint is kept", "\x1b[2mA\x1b[1mB\x1b[22mC", {span(1, "", d), span(1, "", bd), span(4)});
    // Fed as ESC [ , then 2mA ESC [2, then 2mB; the second sequence is 22, so B is plain.
    row("faint split across chunks", "\x1b[|2mA\x1b[2|2mB", {span(1, "", d), span(5)});
    row("concealed alone splits equal spans", "\x1b[8mA", {span(1), span(5)});
    // Erasing to the end of the line paints the erased cells in the current background, so all six
    // share bg 4.
    row("erase in a background colour", "\x1b[44mA\x1b[K", {span(6, R"(,"bg":4)")});
    // SGR 31 arriving in two chunks still sets the colour.
    row("sequence split across chunks", "\x1b[3|1mA", {span(1, R"(,"fg":1)"), span(5)});
}

void tst_SessionViewport::styledCellsBecomeSpans()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, spans);

    TerminalEngine screen(6, 2);
    // Each piece between the '|' marks is fed on its own.
    for (const QByteArray &chunk : output.split('|'))
        screen.feed(chunk);
    const TerminalScreenPayload snapshot = snapshotOf(screen);
    checkInvariants(snapshot, 6, 2);
    const QByteArray line = lineJson(snapshot.lines[0]);
    const QByteArray key = R"("spans":[)";
    // Cuts out the spans array body: everything after its key, less the closing ']' and '}'.
    QCOMPARE(line.mid(line.indexOf(key) + key.size()).chopped(2), spans);
}

// The same screen in either appearance, as the tab draws it then: the light one draws white and
// bright white text in its own text colour, bold or not (the weight stays), and a dark grey
// background light grey; the dark one shows what the program asked for. The light snapshot is
// taken between two dark ones, so the cells kept their colours.
void tst_SessionViewport::snapshotsTakeTheColoursOfTheAppearance_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("dark"); // the first cell's span
    QTest::addColumn<QByteArray>("light");

    const QByteArray plain = "," + kPlain;
    const QByteArray bold =
        R"(,"bold":true,"dim":false,"italic":false,"underline":false,"inverse":false})";
    const auto span = [](const char *colours, const QByteArray &flags) {
        return QByteArray(R"({"len":1)") + colours + flags;
    };
    QTest::newRow("white") << QByteArray("\x1b[37mA") << span(R"(,"fg":7)", plain) << span("", plain);
    QTest::newRow("bright white") << QByteArray("\x1b[97mA") << span(R"(,"fg":15)", plain)
                                  << span("", plain);
    QTest::newRow("bold white") << QByteArray("\x1b[1;37mA") << span(R"(,"fg":7)", bold)
                                << span("", bold);
    QTest::newRow("bold bright white")
        << QByteArray("\x1b[1;97mA") << span(R"(,"fg":15)", bold) << span("", bold);
    QTest::newRow("white, then bold")
        << QByteArray("\x1b[37;1mA") << span(R"(,"fg":7)", bold) << span("", bold);
    // Index 8 as a background is written as 7 in light.
    QTest::newRow("dark grey background")
        << QByteArray("\x1b[48;5;8mA") << span(R"(,"bg":8)", plain) << span(R"(,"bg":7)", plain);
    // A black background, index 0, also becomes 7 in light, while the white foreground's key is
    // dropped.
    QTest::newRow("bold white on black")
        << QByteArray("\x1b[1;37;40mA") << span(R"(,"fg":7,"bg":0)", bold) << span(R"(,"bg":7)", bold);
    // Other palette entries, such as 1 here, pass through in both appearances.
    QTest::newRow("bold red stays") << QByteArray("\x1b[1;31mA") << span(R"(,"fg":1)", bold)
                                    << span(R"(,"fg":1)", bold);
    // Index 231, from the 256-colour range, is not remapped either.
    QTest::newRow("cube white stays")
        << QByteArray("\x1b[38;5;231mA") << span(R"(,"fg":231)", plain) << span(R"(,"fg":231)", plain);
}

void tst_SessionViewport::snapshotsTakeTheColoursOfTheAppearance()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, dark);
    QFETCH(QByteArray, light);

    TerminalEngine screen(6, 1);
    // The reset leaves the five cells after the first one plain.
    screen.feed(output + "\x1b[0m");
    // Only the first cell changes with the appearance; the rest stays one plain span of 5.
    const QByteArray rest = R"({"len":5,)" + kPlain;
    const auto spans = [](const TerminalScreenPayload &snapshot) {
        const QByteArray line = lineJson(snapshot.lines[0]);
        const QByteArray key = R"("spans":[)";
        return line.mid(line.indexOf(key) + key.size()).chopped(2);
    };
    QCOMPARE(spans(snapshotOf(screen, Appearance::dark)), dark + ',' + rest);
    const TerminalScreenPayload inLight = snapshotOf(screen, Appearance::light);
    checkInvariants(inLight, 6, 1);
    QCOMPARE(spans(inLight), light + ',' + rest);
    QCOMPARE(spans(snapshotOf(screen, Appearance::dark)), dark + ',' + rest);
}

void tst_SessionViewport::charactersTakeTheirCells_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("lens");

    // The character the snapshot writes in the second cell of a wide character.
    const QChar half(ScreenLine::kWideContinuation);
    // The mark shares its base's cell: three code points take two cells, then four spaces, all
    // under one span.
    QTest::newRow("combining mark") << QByteArray("e\xcc\x81x") << 0
                                    << QString::fromUtf8("e\xcc\x81x    ") << QList<int>{6};
    QTest::newRow("two marks on one base")
        << QByteArray("a\xcc\x81\xcc\xa3") << 0 << QString::fromUtf8("a\xcc\x81\xcc\xa3     ")
        << QList<int>{6};
    // The wide character takes two cells, the second written as the continuation marker, so "a"
    // lands in the third.
    QTest::newRow("wide CJK") << QByteArray("\xe4\xb8\xad"
                                            "a")
                              << 0 << QString::fromUtf8("\xe4\xb8\xad") + half + "a   " << QList<int>{6};
    // The coloured span is 2 long, covering both cells of the wide character.
    QTest::newRow("wide character in colour")
        << QByteArray("\x1b[31m\xe4\xb8\xad\x1b[0ma") << 0
        << QString::fromUtf8("\xe4\xb8\xad") + half + "a   " << QList<int>{2, 4};
    // A character outside the BMP, two UTF-16 units, still fills two cells with its continuation.
    QTest::newRow("emoji outside the BMP")
        << QByteArray("\x1b[32m\xf0\x9f\x98\x80\x1b[0m!") << 0
        << QString::fromUtf8("\xf0\x9f\x98\x80") + half + "!   " << QList<int>{2, 4};
    // A cluster's characters in cells of their own: with mode 2027 the same text takes a cell less,
    // and the page reads which from the spans' total.
    QTest::newRow("narrow and wide in one cluster, as wcwidth counts")
        << QByteArray("\xe2\x98\x9d\xf0\x9f\x8f\xbdx") << 0
        << QString::fromUtf8("\xe2\x98\x9d\xf0\x9f\x8f\xbd") + half + "x  " << QList<int>{6};
    // Its bytes arriving in two feeds still make one wide character.
    QTest::newRow("character split across chunks")
        << QByteArray("\xe4|\xb8\xad") << 0 << QString::fromUtf8("\xe4\xb8\xad") + half + "    "
        << QList<int>{6};
    // Under SGR 8 the cells are sent as spaces, but the wide character's continuation stays, so
    // the concealed span is 3: one cell for A and two for the wide character.
    QTest::newRow("concealed text is sent blank") << QByteArray("\x1b[8mA\xe4\xb8\xad\x1b[28mC") << 0
                                                  << QString("  ") + half + "C  " << QList<int>{3, 3};
    // CUP 2;3 is one-based, placing X in row 1, column 2 counted from zero.
    QTest::newRow("cursor position")
        << QByteArray("\x1b[2;3HX\x1b[1;6HY") << 1 << QString("  X   ") << QList<int>{6};
    // Y goes to the last column of the first row.
    QTest::newRow("cursor to the last column")
        << QByteArray("\x1b[2;3HX\x1b[1;6HY") << 0 << QString("     Y") << QList<int>{6};
    // CR LF starts row 1; the lone CR returns to its start, so X overwrites c.
    QTest::newRow("carriage return and line feed")
        << QByteArray("ab\r\ncd\rX") << 1 << QString("Xd    ") << QList<int>{6};
}

void tst_SessionViewport::charactersTakeTheirCells()
{
    QFETCH(QByteArray, output);
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(QList<int>, lens);

    TerminalEngine screen(6, 2);
    for (const QByteArray &chunk : output.split('|'))
        screen.feed(chunk);
    const TerminalScreenPayload snapshot = snapshotOf(screen);
    checkInvariants(snapshot, 6, 2);
    QCOMPARE(snapshot.lines[row].text, text);
    QList<int> actual;
    for (const ScreenSpan &span : snapshot.lines[row].spans)
        actual.append(int(span.len()));
    QCOMPARE(actual, lens);
}

void tst_SessionViewport::alternateScreenIsShownInAndOut()
{
    TerminalEngine screen(6, 2);
    screen.feed("main");
    // Switches to the alternate screen, clears it and writes on background 4.
    screen.feed("\x1b[?1049h\x1b[H\x1b[2J\x1b[44malt\x1b[0m");
    TerminalScreenPayload snapshot = snapshotOf(screen);
    checkInvariants(snapshot, 6, 2);
    QCOMPARE(snapshot.lines[0].text, QString("alt   "));
    QCOMPARE(snapshot.lines[0].spans.first().bg(), std::optional<uint8_t>(4));

    // Leaving restores the main screen's text under one plain span, with no trace of the coloured
    // cells.
    screen.feed("\x1b[?1049l");
    snapshot = snapshotOf(screen);
    checkInvariants(snapshot, 6, 2);
    QCOMPARE(snapshot.lines[0].text, QString("main  "));
    QCOMPARE(snapshot.lines[0].spans.size(), 1);
}

void tst_SessionViewport::queriesLeaveTheScreenAlone()
{
    // Status, cursor position, device attributes and a colour query: the answers go to the shell,
    // and none of them may leave a trace on the screen a phone is shown.
    TerminalEngine screen(6, 2);
    // DSR 5 and 6, primary and secondary device attributes, then the OSC 10 and 11 colour queries
    // ended by BEL and by ST: only the six letters reach the screen, side by side.
    screen.feed("A\x1b[5nB\x1b[6nC\x1b[c\x1b[>cD\x1b]10;?\x07"
                "E\x1b]11;?\x1b\\F");
    const TerminalScreenPayload snapshot = snapshotOf(screen);
    checkInvariants(snapshot, 6, 2);
    QCOMPARE(snapshot.lines[0].text, QString("ABCDEF"));
    QCOMPARE(snapshot.lines[1].text, QString("      "));
}

void tst_SessionViewport::resizeChangesTheSnapshot()
{
    TerminalEngine screen(6, 2);
    screen.feed("abcdef\r\nxy");
    // Shrinking to 4 by 3 still gives a well-formed snapshot of the new size.
    screen.resize(4, 3);
    TerminalScreenPayload snapshot = snapshotOf(screen);
    checkInvariants(snapshot, 4, 3);

    screen.resize(10, 5);
    snapshot = snapshotOf(screen);
    checkInvariants(snapshot, 10, 5);
    // Row 5, column 10, one-based, is the last cell of the widened screen.
    screen.feed("\x1b[5;10HZ");
    snapshot = snapshotOf(screen);
    QCOMPARE(snapshot.lines[4].text, QString("         Z"));

    // A size below one cell is held at one.
    screen.resize(0, -3);
    checkInvariants(snapshotOf(screen), 1, 1);
}

void tst_SessionViewport::showsTheLiveScreenAfterScrolling()
{
    constexpr int scrollback = 100;
    // Scrollback of 100 lines, so 200 lines overflow it.
    TerminalEngine screen(6, 3, nullptr, scrollback);
    for (int i = 0; i < scrollback * 2; ++i)
        screen.feed(QByteArray::number(i) + "\r\n");
    const TerminalScreenPayload snapshot = snapshotOf(screen);
    checkInvariants(snapshot, 6, 3);
    const int last = scrollback * 2 - 1;
    // After the last CR LF the cursor sits on an empty bottom row, so the rows above it hold 198
    // and 199.
    QCOMPARE(snapshot.lines[0].text.trimmed(), QString::number(last - 1));
    QCOMPARE(snapshot.lines[1].text.trimmed(), QString::number(last));
    QCOMPARE(snapshot.lines[2].text.trimmed(), QString());
}

// A phone sees the shell's screen while the panel's user reads the tab's history.
void tst_SessionViewport::tabScrolledBackStillShowsItsLiveScreen()
{
    TerminalEngine tab(6, 3);
    for (int i = 0; i < 50; ++i)
        tab.feed(QByteArray::number(i) + "\r\n");
    // Scrolls the tab's view 20 lines back; scrollOffset shows that it moved.
    tab.scrollLines(-20);
    QVERIFY(tab.scrollOffset() > 0);
    const TerminalScreenPayload snapshot = SessionViewport::snapshotOf(tab);
    checkInvariants(snapshot, 6, 3);
    // The snapshot ignores the view's offset and shows the newest lines.
    QCOMPARE(snapshot.lines[0].text.trimmed(), QStringLiteral("48"));
    QCOMPARE(snapshot.lines[1].text.trimmed(), QStringLiteral("49"));
    QCOMPARE(snapshot.lines[2].text.trimmed(), QString());
}

// The snapshot numbers its first row and the oldest line kept; the history between them reads as
// the lines that left the screen, and no further than the tab keeps them.
void tst_SessionViewport::historyIsTheLinesAboveTheScreen()
{
    constexpr int scrollback = 100;
    TerminalEngine tab(6, 3, nullptr, scrollback);
    // 250 lines, with room for 100 above the screen.
    for (int i = 0; i < 250; ++i)
        tab.feed(QByteArray::number(i) + "\r\n");
    const TerminalScreenPayload snapshot = SessionViewport::snapshotOf(tab);
    // The screen's rows hold 248, 249 and an empty row.
    QCOMPARE(snapshot.lines[0].text.trimmed(), QStringLiteral("248"));
    // top numbers the first row and first numbers the oldest line kept, 100 lines before it.
    QCOMPARE(snapshot.top - snapshot.first, scrollback);
    const auto texts = [&](qint64 start, qint64 end) {
        QStringList out;
        for (const ScreenLine &line : SessionViewport::historyOf(tab, start, end))
            out.append(line.text.trimmed());
        return out;
    };
    // historyOf reads from start up to but not including end, so top − 2 to top gives 246 and 247.
    QCOMPARE(texts(snapshot.top - 2, snapshot.top), (QStringList{"246", "247"}));
    // A start before first is clipped: the oldest kept line is 148, 100 above 248.
    QCOMPARE(texts(snapshot.first - 50, snapshot.first + 1), QStringList{"148"});
    // An end past top is clipped to top, so only 247 comes back.
    QCOMPARE(texts(snapshot.top - 1, snapshot.top + 5), QStringList{"247"});
    // History lines are padded to the tab's six columns.
    QCOMPARE(SessionViewport::historyOf(tab, snapshot.top - 1, snapshot.top).first().text.size(), 6);
    // Erased history is gone for the phone too.
    tab.feed("\x1b[3J");
    const TerminalScreenPayload erased = SessionViewport::snapshotOf(tab);
    QCOMPARE(erased.first, erased.top);
    QCOMPARE(texts(0, erased.top), QStringList());
}

void tst_SessionViewport::keepsTheTabsRowsThroughItsResizes_data()
{
    // Output, and "=COLSxROWS" where the tab takes a new size; both start at 80 by 24.
    QTest::addColumn<QByteArrayList>("steps");

    const QByteArray prompt = "user@host:~/projects/wendlark$ ";
    // With the 31-character prompt, the 65-character command makes a 96-character line, wider than
    // 80, so it wraps.
    const QByteArray command = "echo " + QByteArray(60, 'x') + "\r\n";
    QByteArray lines;
    // 150 lines, far more than the 24 rows, for the row that goes past a screenful.
    for (int i = 0; i < 150; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    QTest::newRow("a long command at the tab's width") << QByteArrayList{prompt, command, prompt};
    QTest::newRow("narrowed under a long line") << QByteArrayList{prompt, command, "=40x24", prompt};
    QTest::newRow("widened over wrapped lines")
        << QByteArrayList{"=40x24", prompt, command, "=100x24", prompt + "ls\r\n"};
    QTest::newRow("fewer rows then more, past a screenful")
        << QByteArrayList{lines, "=80x10", "=80x40", prompt};
    // The size changes while the alternate screen is shown and is still in force after leaving it.
    QTest::newRow("alternate screen across a resize") << QByteArrayList{
        prompt, "\x1b[?1049h\x1b[H\x1b[2Jfull screen", "=60x20", "\x1b[?1049l", prompt};
}

// The snapshot has the tab's rows at every size the tab takes, so the shell's lines reach a phone
// as the panel draws them.
void tst_SessionViewport::keepsTheTabsRowsThroughItsResizes()
{
    QFETCH(QByteArrayList, steps);

    TerminalEngine tab(80, 24);
    for (const QByteArray &step : std::as_const(steps)) {
        // A step such as "=40x24" resizes the tab to 40 columns and 24 rows; any other step is fed
        // as output.
        if (step.startsWith('=')) {
            const QByteArrayList size = step.mid(1).split('x');
            tab.resize(size[0].toInt(), size[1].toInt());
        } else {
            tab.feed(step);
        }
        const TerminalScreenPayload snapshot = snapshotOf(tab);
        // Checked after every step, at the tab's size at that moment.
        checkInvariants(snapshot, tab.columns(), tab.rows());
        // Each row must read as the tab's own displayed row, ignoring leading and trailing spaces.
        for (int r = 0; r < tab.rows(); ++r)
            QCOMPARE(snapshot.lines[r].text.trimmed(), tab.displayedRowText(r).trimmed());
    }
}

QTEST_GUILESS_MAIN(tst_SessionViewport)
#include "tst_SessionViewport.moc"
