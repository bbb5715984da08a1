// What a client is sent when it attaches to a running program: the replay of one engine, fed
// into another that held something else, must leave the second showing what the first shows.
#include "terminal/TerminalEngine.h"
#include "terminal/TerminalReplay.h"

#include <QTest>

using namespace wendlark;

namespace {

// Both engines in every case are 50 columns by 10 rows. The 2 MiB budget is large enough that the
// budget test requires the full replay to fit within it.
constexpr int kColumns = 50;
constexpr int kRows = 10;
constexpr qsizetype kLargeBudget = qsizetype(2) * 1024 * 1024;

// A cell as it is seen: a blank never written and a written space look the same.
struct SeenCell {
    // Defaults to a space, so a column past the row's end or a cell whose codepoint is 0 compares
    // equal to a written space.
    char32_t c = U' ';
    // The cell's attributes, with codepoint and combining cleared by seen(), so only the look is
    // left here.
    TerminalCell look;
    std::u32string marks;

    // Equal when character, marks, sameStyle, blink and width all match.
    bool operator==(const SeenCell &o) const
    {
        return c == o.c && marks == o.marks && look.sameStyle(o.look) && look.blink == o.look.blink
            && look.width == o.look.width;
    }
};

// A null row or a column at or past the row's size yields the default blank; for example, a
// 12-cell row read at column 30 gives a space with a default look.
SeenCell seen(const TerminalRow *row, int column)
{
    SeenCell cell;
    if (!row || column >= row->size())
        return cell;
    cell.look = row->cells[size_t(column)];
    cell.c = cell.look.codepoint ? char32_t(cell.look.codepoint) : U' ';
    // The character is already in c and the marks are read through marksAt, so clearing these
    // keeps the raw fields out of the style comparison.
    cell.look.codepoint = 0;
    cell.look.combining = 0;
    if (const std::u32string *marks = row->marksAt(column))
        cell.marks = *marks;
    return cell;
}

// Empty when the rows agree; else where and how they differ.
QString compareRows(const TerminalRow *a, const TerminalRow *b, int columns, bool checkWrap)
{
    // Stops at the first differing column and describes only that one.
    for (int column = 0; column < columns; ++column) {
        const SeenCell x = seen(a, column);
        const SeenCell y = seen(b, column);
        if (!(x == y)) {
            return QStringLiteral("column %1: U+%2 fg %3 bg %4 bold %5 vs U+%6 fg %7 bg %8 bold %9")
                .arg(column)
                .arg(uint(x.c), 0, 16)
                .arg(x.look.fg.rgbValue())
                .arg(x.look.bg.rgbValue())
                .arg(x.look.bold)
                .arg(uint(y.c), 0, 16)
                .arg(y.look.fg.rgbValue())
                .arg(y.look.bg.rgbValue())
                .arg(y.look.bold);
        }
    }
    // A missing row counts as not wrapped. Callers pass false for the bottom line and for
    // alternate-screen rows, so their flags are never compared.
    if (checkWrap && (a && a->wrapped) != (b && b->wrapped))
        return QStringLiteral("wrap flag differs");
    return {};
}

// Every line of the primary screen and its scrollback from `from` on, the alternate screen, the
// cursor, the pen and the modes.
void compareEngines(TerminalEngine &a, TerminalEngine &b, qint64 linesFromEnd = -1)
{
    const TerminalGrid &pa = a.primaryGrid();
    const TerminalGrid &pb = b.primaryGrid();
    // A negative linesFromEnd means every line a holds. Otherwise only that many newest lines are
    // checked, which lets a cut replay be compared against just the screen and the scrollback it
    // kept.
    const qint64 count = linesFromEnd < 0 ? pa.endLine() - pa.firstLine() : linesFromEnd;
    // Lines are aligned from the end, so b may hold more lines at the top, such as stale content,
    // but never fewer.
    QVERIFY2(
        pb.endLine() - pb.firstLine() >= count,
        qPrintable(QStringLiteral("%1 lines, want %2").arg(pb.endLine() - pb.firstLine()).arg(count)));
    // i = 1 is the bottom line; with count 12 the loop reads endLine-1 down to endLine-12 in both
    // grids.
    for (qint64 i = 1; i <= count; ++i) {
        const QString diff = compareRows(pa.line(pa.endLine() - i), pb.line(pb.endLine() - i),
                                         a.columns(), i > 1);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("line %1 from the end (\"%2\"): %3")
                                                .arg(i)
                                                .arg(a.lineText(pa.endLine() - i), diff)));
    }
    // Alternate rows are compared only when the original shows the alternate screen, since both
    // sides must agree on that first.
    QCOMPARE(b.isAlternateScreen(), a.isAlternateScreen());
    if (a.isAlternateScreen()) {
        for (int row = 0; row < a.rows(); ++row) {
            const QString diff = compareRows(&a.alternateGrid().screenRow(row),
                                             &b.alternateGrid().screenRow(row), a.columns(), false);
            QVERIFY2(diff.isEmpty(),
                     qPrintable(QStringLiteral("alternate row %1: %2").arg(row).arg(diff)));
        }
    }
    QCOMPARE(b.cursorRow(), a.cursorRow());
    QCOMPARE(b.cursorColumn(), a.cursorColumn());
    QCOMPARE(b.isCursorVisible(), a.isCursorVisible());
    QVERIFY(b.pen().sameStyle(a.pen()));
    QCOMPARE(b.keyModes().applicationCursor, a.keyModes().applicationCursor);
    QCOMPARE(b.keyModes().applicationKeypad, a.keyModes().applicationKeypad);
    QCOMPARE(b.isBracketedPaste(), a.isBracketedPaste());
    QCOMPARE(b.isFocusReporting(), a.isFocusReporting());
    QCOMPARE(b.isReverseVideo(), a.isReverseVideo());
    QCOMPARE(int(b.mouseMode()), int(a.mouseMode()));
    QCOMPARE(b.isX10Mouse(), a.isX10Mouse());
    // The encoding is checked only while a mouse mode is on.
    if (a.mouseMode() != TerminalMouseMode::Off)
        QCOMPARE(int(b.mouseEncoding()), int(a.mouseEncoding()));
    QCOMPARE(b.title(), a.title());
    QCOMPARE(int(b.cursorShape()), int(a.cursorShape()));
    QCOMPARE(b.isCursorBlinking(), a.isCursorBlinking());
    QCOMPARE(b.isGraphemeClusterMode(), a.isGraphemeClusterMode());
}

// What the receiving terminal held before: text, scrollback, a full-screen program and modes
// that the replay must all replace.
QByteArray earlierContent()
{
    // Thirty lines overflow the client's 10 rows into its scrollback. The escapes then switch on
    // several modes, a cursor shape, the alternate screen and a red background, all of which the
    // replay must undo.
    QByteArray out;
    for (int i = 0; i < 30; ++i)
        out += "stale line " + QByteArray::number(i) + "\r\n";
    out += "\x1b[?1h\x1b[?2004h\x1b[?1000h\x1b[?2027h\x1b[4 q\x1b[?1049h\x1b[41mstale full screen";
    return out;
}

QByteArray numberedLines(int count, const QByteArray &prefix = "line ")
{
    QByteArray out;
    for (int i = 1; i <= count; ++i)
        out += prefix + QByteArray::number(i) + "\r\n";
    return out;
}

} // namespace

class tst_TerminalReplay : public QObject {
    Q_OBJECT

private slots:
    void replayRedrawsWhatTheEngineHolds_data();
    void replayRedrawsWhatTheEngineHolds();
    void budgetKeepsTheScreenAndTheNewestScrollback();
    void screenTooColourfulForTheBudgetComesAsText();
};

void tst_TerminalReplay::replayRedrawsWhatTheEngineHolds_data()
{
    // Each row's bytes are fed only to the original engine; the client learns them solely from the
    // replay.
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("lines and a prompt") << numberedLines(4) + "$ ls -l";
    QTest::newRow("colours and attributes")
        << QByteArray("\x1b[1;3mbold italic\x1b[0m \x1b[4munder\x1b[21mdouble\x1b[4:3mcurly\x1b[24m"
                      " \x1b[5;7;9mblink inverse strike\x1b[m\r\n"
                      "\x1b[31mred\x1b[91mbright\x1b[38;5;200mindexed\x1b[38;2;1;2;3mrgb\r\n"
                      "\x1b[42mgreen\x1b[103mbright\x1b[48;5;17mbg\x1b[48;2;250;0;9mrgb\x1b[m\r\n"
                      "\x1b[1;33;44mpen left set");
    QTest::newRow("wide and combining")
        << QByteArray("\xe6\x97\xa5\xe6\x9c\xac wide, e\xcc\x81 combined\r\n\xf0\x9f\x98\x80!");
    // At 50 columns, 130 characters wrap into rows of 50, 50 and 30. The next 53 characters wrap
    // into 50 x's and a row of 3 y's.
    QTest::newRow("lines that wrapped")
        << QByteArray(130, 'w') + "\r\n" + QByteArray(50, 'x') + QByteArray(3, 'y') + "\r\n$ ";
    // Exactly 50 characters fill the row without spilling onto another.
    QTest::newRow("a line that fills the row exactly") << QByteArray(50, 'f') + "\r\nnext\r\n";
    QTest::newRow("background erased to the end of the line")
        << QByteArray("\x1b[44mblue bar\x1b[K\x1b[m\r\nplain\x1b[45m\x1b[2K\x1b[m");
    // 200 lines on a 10-row screen put 191 into the scrollback, so the replay must carry history
    // and not just the screen.
    QTest::newRow("scrollback beyond the screen") << numberedLines(200) + "$ ";
    QTest::newRow("cursor moved away from the text") << numberedLines(3) + "\x1b[7;20Hthere\x1b[2;40H";
    QTest::newRow("full-screen program")
        << numberedLines(12, "before ") + "$ vim\r\n\x1b[?1049h\x1b[H\x1b[2J" + "first row\x1b[10;1H"
               + "\x1b[7m\"file\" 3L, 20B\x1b[m\x1b[3;5H";
    QTest::newRow("modes") << QByteArray(
        "\x1b[?1h\x1b=\x1b[?2004h\x1b[?1002h\x1b[?1006h\x1b[?1004h\x1b[?25l"
        "\x1b]2;my title\x07text");
    QTest::newRow("any-motion mouse with urxvt reports and reverse video")
        << QByteArray("\x1b[?1003h\x1b[?1015h\x1b[?5hinverted");
    QTest::newRow("dim and concealed")
        << QByteArray("\x1b[2mfaint\x1b[1mand bold\x1b[22m plain \x1b[8msecret\x1b[28m shown\r\n"
                      "\x1b[2;8;31mboth\x1b[0m\r\n\x1b[2;7mpen left faint");
    QTest::newRow("grapheme clusters in mode 2027 and a bar cursor") << QByteArray(
        "\x1b[?2027h\x1b[6 q\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa flags");
    QTest::newRow("grapheme clusters as wcwidth counts and a blinking underline")
        << QByteArray("\x1b[3 q\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa flags");
    QTest::newRow("X10 mouse") << QByteArray("\x1b[?9hclick me");
    // Clearing leaves a blank screen with the 40 lines still held above it.
    QTest::newRow("cleared screen above a scrollback") << numberedLines(40) + "\x1b[H\x1b[2J$ ";
}

void tst_TerminalReplay::replayRedrawsWhatTheEngineHolds()
{
    QFETCH(QByteArray, output);
    TerminalEngine original(kColumns, kRows);
    original.feed(output);

    TerminalEngine client(kColumns, kRows);
    // Stale content goes in first so the test fails if the replay leaves any of it behind.
    client.feed(earlierContent());
    client.feed(TerminalReplay::encode(original, kLargeBudget));
    compareEngines(original, client);
}

void tst_TerminalReplay::budgetKeepsTheScreenAndTheNewestScrollback()
{
    // Scrollback holds at most 1000 lines, as the comparison below confirms after 3000 are fed.
    TerminalEngine original(kColumns, kRows, nullptr, 1000);
    original.feed(numberedLines(3000, "\x1b[32mlong green line number \x1b[m"));
    QCOMPARE(original.primaryGrid().scrollbackCount(), 1000);

    // All of it when it fits.
    const QByteArray whole = TerminalReplay::encode(original, kLargeBudget);
    QVERIFY(whole.size() <= kLargeBudget);
    TerminalEngine everything(kColumns, kRows);
    everything.feed(whole);
    compareEngines(original, everything);

    // Else the screen and the newest lines just above it, each whole.
    constexpr qsizetype small = 4096;
    const QByteArray cut = TerminalReplay::encode(original, small);
    QVERIFY2(cut.size() <= small, qPrintable(QString::number(cut.size())));
    TerminalEngine some(kColumns, kRows);
    some.feed(cut);
    const int kept = some.primaryGrid().scrollbackCount();
    // Keeping more than a screenful but fewer than 1000 shows the replay was cut, yet not down to
    // the screen alone.
    QVERIFY(kept > 10 && kept < 1000);
    // Only the screen rows and the kept scrollback are compared, counted from the bottom.
    compareEngines(original, some, kRows + kept);
    // The oldest line the client holds must be the original's line exactly kept lines above the
    // screen, which proves the newest lines were the ones kept. Trimming ignores trailing blanks.
    QCOMPARE(some.lineText(some.primaryGrid().firstLine()).trimmed(),
             original.lineText(original.primaryGrid().screenLine() - kept).trimmed());
}

void tst_TerminalReplay::screenTooColourfulForTheBudgetComesAsText()
{
    TerminalEngine original(kColumns, kRows);
    // Each of the 500 cells gets its own truecolour foreground, so styling every cell would need
    // an escape per cell.
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column)
            original.feed("\x1b[38;2;" + QByteArray::number(row) + ";" + QByteArray::number(column)
                          + ";7m" + QByteArray(1, char('a' + (row + column) % 26)));
    }
    constexpr qsizetype budget = 2000; // room for the text, not for a colour per cell
    const QByteArray replay = TerminalReplay::encode(original, budget);
    TerminalEngine client(kColumns, kRows);
    client.feed(earlierContent());
    client.feed(replay);
    for (int row = 0; row < kRows; ++row) {
        QCOMPARE(client.displayedRowText(row), original.displayedRowText(row));
        // Column 3 keeps its text but has the default foreground, showing that colour was dropped
        // while text survived.
        QVERIFY(client.displayedRow(row)->cells[3].fg.isDefault());
    }
    // The original has no scrollback, so the client's 30 stale lines must be gone as well.
    QCOMPARE(client.primaryGrid().scrollbackCount(), 0);
}

QTEST_GUILESS_MAIN(tst_TerminalReplay)
#include "tst_TerminalReplay.moc"
