/*
 * Drives a TerminalEngine with byte streams and simulated pointer input, then checks the cells,
 * screen text, scrollback, signals and replies it produces. Each test builds its own engine of a
 * fixed size and feeds escape-sequence text with feed(). Many tests cut that text into chunks,
 * because a sequence may arrive in pieces. Results are read back through displayedRow, trimmedRow,
 * grid() and primaryGrid(). The Sent helper captures bytes written back to the program, and it
 * must exist before the feed whose replies it should see. The rewrap tests rebuild logical lines
 * with logicalLines before and after each resize, and the random tests use fixed seeds so that any
 * failure repeats.
 */
#include "terminal/TerminalEngine.h"

#include <QRandomGenerator>
#include <QTest>

using namespace wendlark;

namespace {

// Collects what the engine sends to the program.
struct Sent {
    // Appends every bytesForProgram payload to bytes. The engine is the connection's context, so
    // the connection lives as long as the engine does. Replies emitted before this constructor
    // runs are not collected.
    explicit Sent(TerminalEngine &engine)
    {
        QObject::connect(&engine, &TerminalEngine::bytesForProgram, &engine,
                         [this](const QByteArray &b) { bytes += b; });
    }
    // Returns what was collected since the last take and leaves bytes empty, so each check sees
    // only the replies of the step just before it.
    QByteArray take() { return std::exchange(bytes, {}); }
    QByteArray bytes;
};

// Reads one cell of the displayed view with no bounds check, so callers pass a row that
// displayedRow returns non-null for and a column below that row's size.
const TerminalCell &cellAt(const TerminalEngine &e, int row, int column)
{
    return e.displayedRow(row)->cells[size_t(column)];
}

// Gives the displayed row's text without trailing spaces, so expectations ignore the unwritten
// cells that pad a row to the screen width. Leading spaces are kept, as the "  top" check relies
// on.
QString trimmedRow(const TerminalEngine &e, int row)
{
    QString text = e.displayedRowText(row);
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

} // namespace

// Qt Test slots. Each _data slot supplies the rows for the slot of the same name without the
// suffix, and QFETCH or QTEST reads the columns in that slot.
class tst_TerminalEngine : public QObject {
    Q_OBJECT

private slots:
    void sgr_data();
    void sgr();
    void osc_data();
    void osc();
    void alternateScreenKeepsNormalScreen();
    void scrollbackIsBounded();
    void scrolledBackViewStaysOnItsText();
    void scrollRegionKeepsRowsOutsideIt();
    void wheelReports_data();
    void wheelReports();
    void clickInAnyMotionModeHasNoMotionBefore();
    void search_data();
    void search();
    void searchScrollsToMatch();
    void wideAndCombiningCharacters();
    void plainTextOverwrites_data();
    void plainTextOverwrites();
    void plainTextMarksItsRowDamaged();
    void repliesGoToProgram_data();
    void repliesGoToProgram();
    void resizeKeepsTextAndCursor();
    void resizeRewrapsLines_data();
    void resizeRewrapsLines();
    void scrolledBackViewKeepsItsTextAcrossRewrap();
    void rewrapKeepsEveryLineThroughRandomSizes();
    void randomInputWithResizesStaysConsistent();
    void randomRenditionsAgreeWholeAndInPieces();
    void x10MouseReportsPressesOnly();
};

void tst_TerminalEngine::sgr_data()
{
    // Each row gives the input, the column of the cell to inspect, and that cell's expected
    // colours and attribute letters. The letters follow the fixed order b d i u r c s that sgr()
    // builds.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("column");
    QTest::addColumn<TerminalColor>("fg");
    QTest::addColumn<TerminalColor>("bg");
    // b bold, d dim, i italic, u<n> underline, r inverse, c concealed, s strike
    QTest::addColumn<QString>("attributes");

    // A default-constructed TerminalColor stands for the default colour, which 39, 49 and a reset
    // bring back.
    const TerminalColor none;
    QTest::newRow("plain") << QByteArray("A") << 0 << none << none << "";
    // 30 to 37 select palette indices 0 to 7, so 31 gives index 1. 90 to 97 and 100 to 107 select
    // the bright set 8 to 15, so 91 gives 9 and 104 gives 12.
    QTest::newRow("red") << QByteArray("\x1b[31mA") << 0 << TerminalColor::indexed(1) << none << "";
    QTest::newRow("bright red") << QByteArray("\x1b[91mA") << 0 << TerminalColor::indexed(9) << none
                                << "";
    QTest::newRow("red background") << QByteArray("\x1b[41mA") << 0 << none << TerminalColor::indexed(1)
                                    << "";
    QTest::newRow("bright background")
        << QByteArray("\x1b[104mA") << 0 << none << TerminalColor::indexed(12) << "";
    // 38;5;n and 48;5;n take one palette index, and 38;2;r;g;b takes three channels. Their
    // numbers, such as 200 or 17, must be used up by the colour and not read as attributes.
    QTest::newRow("256 colours") << QByteArray("\x1b[38;5;200;48;5;17mA") << 0
                                 << TerminalColor::indexed(200) << TerminalColor::indexed(17) << "";
    QTest::newRow("true colour") << QByteArray("\x1b[38;2;1;2;3;48;2;250;128;0mA") << 0
                                 << TerminalColor::rgb(1, 2, 3) << TerminalColor::rgb(250, 128, 0) << "";
    // The colon-separated form of a true colour gives the same result as the semicolon form.
    QTest::newRow("true colour, colons")
        << QByteArray("\x1b[38:2:9:8:7mA") << 0 << TerminalColor::rgb(9, 8, 7) << none << "";
    // Column 1 holds B, which is written after the resetting sequence, so the row checks the pen
    // that the reset leaves behind rather than A's pen.
    QTest::newRow("default again") << QByteArray("\x1b[31;42mA\x1b[39;49mB") << 1 << none << none << "";
    QTest::newRow("reset") << QByteArray("\x1b[1;31mA\x1b[mB") << 1 << none << none << "";
    // 4 gives underline style 1, shown as u1. 21 gives the double style u2, and 4:3 gives the
    // curly style u3.
    QTest::newRow("all attributes") << QByteArray("\x1b[1;3;4;7;9mA") << 0 << none << none
                                    << "b i u1 r s";
    QTest::newRow("double underline") << QByteArray("\x1b[21mA") << 0 << none << none << "u2";
    QTest::newRow("curly underline") << QByteArray("\x1b[4:3mA") << 0 << none << none << "u3";
    // 22, 23, 24, 27 and 29 each turn off one of the attributes set before, so B in column 1 has
    // none.
    QTest::newRow("attributes off") << QByteArray("\x1b[1;3;4;7;9mA\x1b[22;23;24;27;29mB") << 1 << none
                                    << none << "";
    // Blink is kept for phones' screens only. Thirty arguments are read, as xterm reads them; the
    // rest are dropped.
    QTest::newRow("seventeen arguments") << "\x1b[" + QByteArray("1;").repeated(16) + "31mA" << 0
                                         << TerminalColor::indexed(1) << none << "b";
    // Twenty 1s form the arguments of a cursor move, not an SGR. A still lands in column 0 and
    // carries no attribute.
    QTest::newRow("twenty arguments to a cursor move")
        << "\x1b[" + QByteArray("1;").repeated(20) + "HA" << 0 << none << none << "";
    // Thirty 2s fill every argument slot that is read, so only dim remains. The 0, 7, 1, 31, 1 and
    // 9 after them are dropped.
    QTest::newRow("forty arguments")
        << "\x1b[" + QByteArray("2;").repeated(30) + "0;7;1;31;1;9mA" << 0 << none << none << "d";
    // 5 (blink) leaves nothing on the cell, while the 2 in the same sequence still sets dim.
    QTest::newRow("blink ignored, dim kept") << QByteArray("\x1b[5;2mA") << 0 << none << none << "d";
    QTest::newRow("dim ended by 22") << QByteArray("\x1b[2mA\x1b[22mB") << 1 << none << none << "";
    // Bold and dim are separate flags on one cell, and a single 22 clears both of them.
    QTest::newRow("dim and bold") << QByteArray("\x1b[1;2mA") << 0 << none << none << "b d";
    QTest::newRow("22 ends bold and dim")
        << QByteArray("\x1b[1;2mA\x1b[22mB") << 1 << none << none << "";
    QTest::newRow("dim before a colour")
        << QByteArray("\x1b[2;38;5;2mA") << 0 << TerminalColor::indexed(2) << none << "d";
    QTest::newRow("concealed") << QByteArray("\x1b[8mA") << 0 << none << none << "c";
    QTest::newRow("concealed ended by 28") << QByteArray("\x1b[8mA\x1b[28mB") << 1 << none << none << "";
    // Concealed text still takes colour changes: the later 33 sets index 3 on B while conceal
    // stays on.
    QTest::newRow("concealed keeps its colour")
        << QByteArray("\x1b[8;31mA\x1b[33mB") << 1 << TerminalColor::indexed(3) << none << "c";
    QTest::newRow("0 ends dim and conceal")
        << QByteArray("\x1b[2;8mA\x1b[0mB") << 1 << none << none << "";
    QTest::newRow("empty SGR ends them") << QByteArray("\x1b[2;8mA\x1b[mB") << 1 << none << none << "";
    // An empty first argument counts as 0, so the leading semicolon ends dim and conceal before
    // the 1 sets bold.
    QTest::newRow("missing argument ends them")
        << QByteArray("\x1b[2;8mA\x1b[;1mB") << 1 << none << none << "b";
    // The 2 after 38;5 is a palette index, not dim. In the same way, the 8 after 48;5 and the 8s
    // of a true colour are never conceal.
    QTest::newRow("256-colour 2 is no dim")
        << QByteArray("\x1b[38;5;2mA") << 0 << TerminalColor::indexed(2) << none << "";
    QTest::newRow("256-colour 8 is no conceal")
        << QByteArray("\x1b[48;5;8mA") << 0 << none << TerminalColor::indexed(8) << "";
    QTest::newRow("true colour 8s are no conceal")
        << QByteArray("\x1b[38;2;8;8;8mA") << 0 << TerminalColor::rgb(8, 8, 8) << none << "";
    // The empty slot is the colour space, which comes before the channels.
    QTest::newRow("colon colour with a colour space")
        << QByteArray("\x1b[38:2::8:8:8mA") << 0 << TerminalColor::rgb(8, 8, 8) << none << "";
    QTest::newRow("colon colour with an empty colour space")
        << QByteArray("\x1b[38:2::255:100:0mA") << 0 << TerminalColor::rgb(255, 100, 0) << none << "";
    // After the colon-joined colour, the ;2 is a separate argument, so it does set dim.
    QTest::newRow("dim after a colon colour")
        << QByteArray("\x1b[38:2::8:8:8;2mA") << 0 << TerminalColor::rgb(8, 8, 8) << none << "d";
    QTest::newRow("colon 256-colour")
        << QByteArray("\x1b[48:5:2mA") << 0 << none << TerminalColor::indexed(2) << "";
    // 4:2 is an underline of style 2, and its sub-argument 2 is not dim. The 8 that follows, in
    // its own argument, still conceals.
    QTest::newRow("sub-arguments of another are skipped")
        << QByteArray("\x1b[4:2;8mA") << 0 << none << none << "u2 c";
    // A > prefix, like a space before m, makes a different command, so neither one changes the
    // pen.
    QTest::newRow("private SGR is not SGR") << QByteArray("\x1b[>2mA") << 0 << none << none << "";
    QTest::newRow("intermediate makes another command")
        << QByteArray("\x1b[2 mA") << 0 << none << none << "";
    // An ESC inside the title string ends the OSC, so the [8m after it is read as an SGR and
    // conceals A. When BEL ends the title instead, the same bytes are just title text.
    QTest::newRow("an escape ends a title") << QByteArray("\x1b]2;\x1b[8m\x07"
                                                          "A")
                                            << 0 << none << none << "c";
    QTest::newRow("title ended by BEL") << QByteArray("\x1b]2;[8m\x07"
                                                      "A")
                                        << 0 << none << none << "";
    // A carriage return inside the sequence is carried out and parsing goes on, so 2m still
    // applies dim to A.
    QTest::newRow("a control inside the SGR") << QByteArray("\x1b[2\rmA") << 0 << none << none << "d";
    // CAN (0x18) abandons the sequence, so m and A print as text and A lands in column 1 with the
    // default pen.
    QTest::newRow("cancelled SGR") << QByteArray("\x1b[2\x18mA") << 1 << none << none << "";
    // ESC c resets the terminal. The screen is cleared and the cursor homed, so B replaces A in
    // column 0 with no pen.
    QTest::newRow("terminal reset") << QByteArray("\x1b[2;8mA\x1b"
                                                  "cB")
                                    << 0 << none << none << "";
    // CSI ! p, the soft reset, restores the default pen before B.
    QTest::newRow("soft reset") << QByteArray("\x1b[2;8mA\x1b[!pB") << 1 << none << none << "";
    // ESC 7 saves dim together with the cursor, 0 then clears the pen, and ESC 8 brings dim back
    // before A.
    QTest::newRow("restored with the cursor") << QByteArray("\x1b[2m\x1b"
                                                            "7\x1b[0m\x1b"
                                                            "8A")
                                              << 0 << none << none << "d";
    // Green (index 2) is set before a line feed and a cursor home, and it must still colour the y
    // written at column 0.
    QTest::newRow("pen kept across chunks")
        << QByteArray("\x1b[32m") + "\r\nx\x1b[Hy" << 0 << TerminalColor::indexed(2) << none << "";
}

void tst_TerminalEngine::sgr()
{
    QFETCH(QByteArray, input);
    QFETCH(int, column);
    QFETCH(TerminalColor, fg);
    QFETCH(TerminalColor, bg);
    QFETCH(QString, attributes);

    // Whole, then split in two at every byte: a sequence may arrive in pieces.
    for (qsizetype split = input.size(); split >= 0; --split) {
        // A new engine for each split keeps the pen and cursor of one try out of the next. A split
        // equal to the size feeds everything, then an empty chunk.
        TerminalEngine e(20, 5);
        e.feed(input.left(split));
        e.feed(input.mid(split));
        const TerminalRow *row = e.displayedRow(0);
        QVERIFY2(row && column < row->size(),
                 qPrintable(QStringLiteral("nothing at split %1").arg(split)));
        const TerminalCell &c = row->cells[size_t(column)];
        // A codepoint of 0 would mean nothing was printed in that cell, and the style checks below
        // would then prove nothing.
        QVERIFY(c.codepoint != 0);
        QCOMPARE(c.fg, fg);
        QCOMPARE(c.bg, bg);
        QString actual;
        // Appends s only when its flag is on, so the letters come in the same fixed order as the
        // data. Underline adds its style number, u1 to u3.
        auto add = [&](bool on, const QString &s) {
            if (on)
                actual += (actual.isEmpty() ? "" : " ") + s;
        };
        add(c.bold, "b");
        add(c.dim, "d");
        add(c.italic, "i");
        add(c.underline, "u" + QString::number(c.underline));
        add(c.inverse, "r");
        add(c.concealed(), "c");
        add(c.strike, "s");
        QVERIFY2(actual == attributes,
                 qPrintable(QStringLiteral("split at %1: %2").arg(split).arg(actual)));
    }
}

void tst_TerminalEngine::osc_data()
{
    // Each row gives the chunks to feed in order, the expected title and directory, and the text
    // left on row 0 once the OSC strings are removed.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("text");

    // A path of over 300 characters, split after 40 bytes, checks that a long OSC 7 payload is
    // gathered across chunks without loss.
    const QByteArray longPath = "file://host/" + QByteArray(300, 'd') + "/end";
    // OSC 2 sets the title and OSC 0 sets both title and icon. BEL and ESC backslash are both
    // accepted as the end of the string.
    QTest::newRow("title, BEL") << QList<QByteArray>{"\x1b]2;hello\x07"} << "hello"
                                << ""
                                << "";
    QTest::newRow("title and icon, ST") << QList<QByteArray>{"\x1b]0;both\x1b\\"} << "both"
                                        << ""
                                        << "";
    // The title bytes are decoded as UTF-8, so c3 a9 becomes é.
    QTest::newRow("utf-8 title") << QList<QByteArray>{"\x1b]2;caf\xc3\xa9\x07"} << "café"
                                 << ""
                                 << "";
    QTest::newRow("title split") << QList<QByteArray>{"\x1b]2;hel", "lo\x07"} << "hello"
                                 << ""
                                 << "";
    // The cut falls between 2 and the semicolon. The text before and after the OSC lands on the
    // row as abcd.
    QTest::newRow("title split in three") << QList<QByteArray>{"ab\x1b]2", ";x",
                                                               "yz\x07"
                                                               "cd"}
                                          << "xyz"
                                          << ""
                                          << "abcd";
    // The cut comes right after ESC, so the engine must hold the lone ESC until the ] arrives.
    QTest::newRow("split after ESC") << QList<QByteArray>{"a\x1b", "]2;t\x07"
                                                                   "b"}
                                     << "t"
                                     << ""
                                     << "ab";
    // The cut falls between the ESC and backslash of the terminator, and the z after them is
    // ordinary text.
    QTest::newRow("split inside ST") << QList<QByteArray>{"\x1b]2;t\x1b", "\\z"} << "t"
                                     << ""
                                     << "z";
    QTest::newRow("directory") << QList<QByteArray>{"\x1b]7;file://host/tmp/x\x07"} << ""
                               << "file://host/tmp/x"
                               << "";
    // The directory keeps its space, and the terminator itself is split across the last two
    // chunks.
    QTest::newRow("directory split") << QList<QByteArray>{"\x1b]7;file://ho", "st/a b\x1b", "\\"} << ""
                                     << "file://host/a b"
                                     << "";
    QTest::newRow("long directory split")
        << QList<QByteArray>{longPath.left(40).prepend("\x1b]7;"), longPath.mid(40) + "\x07"} << ""
        << QString::fromLatin1(longPath) << "";
    QTest::newRow("text around") << QList<QByteArray>{"one \x1b]2;T\x07two"} << "T"
                                 << ""
                                 << "one two";
}

void tst_TerminalEngine::osc()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, title);
    QFETCH(QString, directory);
    QFETCH(QString, text);

    TerminalEngine e(40, 3);
    QStringList titles;
    // Counts titleChanged emissions. A row with a title expects exactly one, so partial chunks
    // must not emit titles along the way.
    connect(&e, &TerminalEngine::titleChanged, this, [&](const QString &t) { titles << t; });
    for (const QByteArray &chunk : chunks)
        e.feed(chunk);
    QCOMPARE(e.title(), title);
    QCOMPARE(titles.size(), title.isEmpty() ? 0 : 1);
    QCOMPARE(e.directory(), directory);
    QCOMPARE(trimmedRow(e, 0), text);
}

void tst_TerminalEngine::alternateScreenKeepsNormalScreen()
{
    TerminalEngine e(20, 4);
    QList<bool> switches;
    connect(&e, &TerminalEngine::alternateScreenChanged, this, [&](bool on) { switches << on; });
    e.feed("first\r\nsecond\r\n$ ");
    // 1049h switches to the alternate screen, and then home plus erase clear it. The normal
    // screen's rows and cursor must survive this.
    e.feed("\x1b[?1049h\x1b[H\x1b[2Jfull screen");
    QVERIFY(e.isAlternateScreen());
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("full screen"));
    QCOMPARE(trimmedRow(e, 1), QString());
    // No scrolling back is offered while the alternate screen is shown.
    QVERIFY(!e.canScroll());
    e.feed("\x1b[?1049l");
    QVERIFY(!e.isAlternateScreen());
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("first"));
    QCOMPARE(trimmedRow(e, 1), QStringLiteral("second"));
    QCOMPARE(trimmedRow(e, 2), QStringLiteral("$"));
    // Leaving with 1049l puts the cursor back at row 2, column 2, right after the "$ " prompt.
    QCOMPARE(e.cursorRow(), 2);
    QCOMPARE(e.cursorColumn(), 2);
    // alternateScreenChanged fires once per switch, on and then off.
    QCOMPARE(switches, (QList<bool>{true, false}));

    // A second visit starts blank, and lines scrolled there never reach the scrollback.
    e.feed("\x1b[?1049h");
    QCOMPARE(trimmedRow(e, 0), QString());
    // Ten lines on a four-row alternate screen scroll several off its top. The normal screen's
    // scrollback must still hold nothing afterwards.
    for (int i = 0; i < 10; ++i)
        e.feed("alt line\r\n");
    e.feed("\x1b[?1049l");
    QCOMPARE(e.grid().scrollbackCount(), 0);
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("first"));
}

void tst_TerminalEngine::scrollbackIsBounded()
{
    TerminalEngine e(20, 5);
    QByteArray out;
    // 10100 lines on a five-row screen go far past the scrollback limit, so the oldest lines have
    // to be dropped.
    for (int i = 0; i < 10100; ++i)
        out += "line " + QByteArray::number(i) + "\r\n";
    e.feed(out);
    QCOMPARE(e.grid().scrollbackCount(), TerminalEngine::kScrollbackLines);
    // 10100 lines left 4 on the screen above the cursor; 10096 went up, the last 10000 stay.
    QCOMPARE(trimmedRow(e, 3), QStringLiteral("line 10099"));
    // Position 0 is the top of the scrollback, and the offset counts the rows above the live
    // screen, here all 10000.
    e.scrollToPosition(0);
    QCOMPARE(e.scrollOffset(), 10000);
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("line 96"));
    e.scrollLines(2);
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("line 98"));
    QVERIFY(e.scrollPosition() > 0 && e.scrollPosition() < 1);
    e.scrollToBottom();
    QCOMPARE(e.scrollPosition(), 1.0);

    // ED 3 (as `clear` sends it) empties the scrollback and leaves the screen, also when it
    // arrives in two pieces.
    e.scrollLines(-5);
    // With only ESC [3 fed, the command is not complete and the scrollback is untouched. The J
    // completes it.
    e.feed("\x1b[3");
    QCOMPARE(e.grid().scrollbackCount(), TerminalEngine::kScrollbackLines);
    e.feed("J");
    QCOMPARE(e.grid().scrollbackCount(), 0);
    QVERIFY(!e.canScroll());
    QCOMPARE(e.scrollPosition(), 1.0);
    QCOMPARE(trimmedRow(e, 3), QStringLiteral("line 10099"));
}

void tst_TerminalEngine::scrolledBackViewStaysOnItsText()
{
    TerminalEngine e(20, 5);
    for (int i = 0; i < 50; ++i)
        e.feed("line " + QByteArray::number(i) + "\r\n");
    // Scrolling back ten rows leaves the view resting in the scrollback before more output
    // arrives.
    e.scrollLines(-10);
    const QString top = trimmedRow(e, 0);
    QList<double> reports;
    connect(&e, &TerminalEngine::scrollPositionChanged, this, [&](double p) { reports << p; });
    // Thirty more lines push thirty rows into the scrollback. The view keeps its text because the
    // offset grows from 10 to 40, and the last reported position matches the current one.
    for (int i = 0; i < 30; ++i)
        e.feed("more " + QByteArray::number(i) + "\r\n");
    QCOMPARE(trimmedRow(e, 0), top);
    QCOMPARE(e.scrollOffset(), 40);
    QVERIFY(!reports.isEmpty());
    QCOMPARE(reports.last(), e.scrollPosition());

    // At the bottom the view follows the output.
    e.scrollToBottom();
    // After "newest\r\n" the cursor is on row 4, so newest sits on row 3.
    e.feed("newest\r\n");
    QCOMPARE(trimmedRow(e, 3), QStringLiteral("newest"));
    QCOMPARE(e.scrollOffset(), 0);
}

void tst_TerminalEngine::scrollRegionKeepsRowsOutsideIt()
{
    // A status line below a scroll region that starts at the top: lines scrolled out of the
    // region enter the scrollback, the status line stays.
    TerminalEngine e(20, 5);
    // status goes on the last row, then 1;4r limits scrolling to rows 1 to 4 of 5, and the cursor
    // is homed.
    e.feed("\x1b[5;1Hstatus\x1b[1;4r\x1b[1;1H");
    // Six lines in a four-row region: r0, r1 and r2 scroll off its top into the scrollback,
    // leaving r3, r4, r5 and an empty cursor row.
    for (int i = 0; i < 6; ++i)
        e.feed("r" + QByteArray::number(i) + "\r\n");
    QCOMPARE(trimmedRow(e, 4), QStringLiteral("status"));
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("r3"));
    QCOMPARE(trimmedRow(e, 2), QStringLiteral("r5"));
    QCOMPARE(e.grid().scrollbackCount(), 3);
    // firstLine is the oldest scrollback line, which here is r0.
    QCOMPARE(e.lineText(e.grid().firstLine()).trimmed(), QStringLiteral("r0"));

    // A region in the middle scrolls by itself and adds nothing to the scrollback.
    e.feed("\x1b[r\x1b[H\x1b[2J\x1b[1;1Htop\x1b[5;1Hbottom\x1b[2;4r\x1b[2;1Ha\r\nb\r\nc\r\nd\r\ne");
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("top"));
    QCOMPARE(trimmedRow(e, 1), QStringLiteral("c"));
    QCOMPARE(trimmedRow(e, 3), QStringLiteral("e"));
    QCOMPARE(trimmedRow(e, 4), QStringLiteral("bottom"));
    // Still 3, because a region that does not start at the top adds nothing to the scrollback.
    QCOMPARE(e.grid().scrollbackCount(), 3);
    // Reverse index at the top of the region pushes it down.
    e.feed("\x1b[2;1H\x1bMnew");
    QCOMPARE(trimmedRow(e, 1), QStringLiteral("new"));
    QCOMPARE(trimmedRow(e, 2), QStringLiteral("c"));
    QCOMPARE(trimmedRow(e, 4), QStringLiteral("bottom"));
    // Insert and delete characters move the rest of the line.
    e.feed("\x1b[r\x1b[1;1H\x1b[2@");
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("  top"));
    e.feed("\x1b[3P");
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("op"));
}

void tst_TerminalEngine::wheelReports_data()
{
    QTest::addColumn<QByteArray>("modes");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QByteArray>("expected");

    // The pointer is at row 1, column 2 (1-based: 2 and 3); legacy adds 32 to each value.
    QTest::newRow("off") << QByteArray() << true << 0 << 1 << QByteArray();
    // In the legacy encoding, wheel up is button 64, plus 32 gives 96 ('`'). Column 3 plus 32
    // gives 35 ('#') and row 2 plus 32 gives 34 ('"'). Wheel down is 65, which gives 'a'.
    QTest::newRow("normal, legacy, up")
        << QByteArray("\x1b[?1000h") << true << 0 << 1 << QByteArray("\x1b[M`#\"");
    QTest::newRow("normal, legacy, down")
        << QByteArray("\x1b[?1000h") << false << 0 << 1 << QByteArray("\x1b[Ma#\"");
    // The SGR encoding (1006) writes button, column and row as decimals, 64;3;2 for up and 65;3;2
    // for down, with a final M.
    QTest::newRow("normal, SGR, up")
        << QByteArray("\x1b[?1000h\x1b[?1006h") << true << 0 << 1 << QByteArray("\x1b[<64;3;2M");
    QTest::newRow("normal, SGR, down")
        << QByteArray("\x1b[?1000h\x1b[?1006h") << false << 0 << 1 << QByteArray("\x1b[<65;3;2M");
    // Button-event mode (1002) and any-event mode (1003) report the wheel in the same way as 1000.
    QTest::newRow("button, legacy") << QByteArray("\x1b[?1002h") << true << 0 << 1
                                    << QByteArray("\x1b[M`#\"");
    QTest::newRow("button, SGR") << QByteArray("\x1b[?1002h\x1b[?1006h") << false << 0 << 1
                                 << QByteArray("\x1b[<65;3;2M");
    QTest::newRow("any, legacy") << QByteArray("\x1b[?1003h") << true << 0 << 1
                                 << QByteArray("\x1b[M`#\"");
    QTest::newRow("any, SGR") << QByteArray("\x1b[?1003h\x1b[?1006h") << true << 0 << 1
                              << QByteArray("\x1b[<64;3;2M");
    // Each tick makes one report, so three ticks repeat the same report three times.
    QTest::newRow("any, SGR, three ticks") << QByteArray("\x1b[?1003h\x1b[?1006h") << false << 0 << 3
                                           << QByteArray("\x1b[<65;3;2M\x1b[<65;3;2M\x1b[<65;3;2M");
    // Modifiers add to the button: shift adds 4, meta 8 and control 16. So up with shift is 68, up
    // with meta is 72, and down with control is 81.
    QTest::newRow("shift") << QByteArray("\x1b[?1000h\x1b[?1006h") << true << int(ShiftModifier) << 1
                           << QByteArray("\x1b[<68;3;2M");
    QTest::newRow("meta") << QByteArray("\x1b[?1000h\x1b[?1006h") << true << int(AltModifier) << 1
                          << QByteArray("\x1b[<72;3;2M");
    QTest::newRow("control") << QByteArray("\x1b[?1000h\x1b[?1006h") << false << int(ControlModifier)
                             << 1 << QByteArray("\x1b[<81;3;2M");
    // In legacy form, 64 + 16 + 32 = 112, which is 'p'.
    QTest::newRow("control, legacy")
        << QByteArray("\x1b[?1000h") << true << int(ControlModifier) << 1 << QByteArray("\x1b[Mp#\"");
    // Setting and then resetting 1003 leaves no mode, so nothing is sent.
    QTest::newRow("mode turned off again")
        << QByteArray("\x1b[?1003h\x1b[?1003l") << true << 0 << 1 << QByteArray();
}

void tst_TerminalEngine::wheelReports()
{
    QFETCH(QByteArray, modes);
    QFETCH(bool, up);
    QFETCH(int, modifiers);
    QFETCH(int, ticks);
    QFETCH(QByteArray, expected);

    TerminalEngine e(20, 5);
    Sent sent(e);
    e.feed(modes);
    // Some earlier pointer position, so that the wheel happens somewhere new.
    e.mouseMove(4, 10, NoModifier);
    // Drops any report the earlier move produced, so only the wheel's bytes are compared.
    sent.take();
    e.wheel(1, 2, up, ticks, TerminalModifiers(modifiers));
    QCOMPARE(sent.take(), expected);
}

void tst_TerminalEngine::clickInAnyMotionModeHasNoMotionBefore()
{
    TerminalEngine e(20, 5);
    Sent sent(e);
    e.feed("\x1b[?1003h\x1b[?1006h");
    // In any-event mode, a move with no button pressed reports 35: the motion flag 32 plus 3 for
    // no button, at column 2, row 1.
    e.mouseMove(0, 1, NoModifier);
    QCOMPARE(sent.take(), QByteArray("\x1b[<35;2;1M"));
    // The press reports button 0 with no motion report before it, although the pointer jumped from
    // row 0 to row 3.
    e.mouseButton(3, 4, 1, true, NoModifier);
    QCOMPARE(sent.take(), QByteArray("\x1b[<0;5;4M"));
    e.mouseMove(3, 6, NoModifier);
    QCOMPARE(sent.take(), QByteArray("\x1b[<32;7;4M")); // a drag
    e.mouseButton(3, 6, 1, false, NoModifier);
    // In SGR form a release uses a lowercase m and keeps the button number.
    QCOMPARE(sent.take(), QByteArray("\x1b[<0;7;4m"));
}

void tst_TerminalEngine::search_data()
{
    QTest::addColumn<bool>("backward");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QList<QPoint>>("hits"); // (column, row) of successive results

    // Screen (5 rows): "alpha Foo", "bar", "foo foo", "", "end FOO"
    const QList<QPoint> forward{{6, 0}, {0, 2}, {4, 2}, {4, 4}, {6, 0}};
    // After the last match the search wraps around to the first one, and case is ignored on both
    // sides.
    QTest::newRow("forward, wraps") << false << "foo" << forward;
    QTest::newRow("forward, any case") << false << "FoO" << forward;
    QTest::newRow("backward, wraps")
        << true << "foo" << QList<QPoint>{{4, 4}, {4, 2}, {0, 2}, {6, 0}, {4, 4}};
    // With only one match, the next search finds that same match again.
    QTest::newRow("single match") << false << "BAR" << QList<QPoint>{{0, 1}, {0, 1}};
    // A blank in the needle matches the space between words. "a f" starts at column 4, the last
    // letter of alpha.
    QTest::newRow("with blank") << false << "a f" << QList<QPoint>{{4, 0}};
    // An entry of (-1, -1) means find must return nothing.
    QTest::newRow("no match") << false << "zzz" << QList<QPoint>{{-1, -1}};
}

void tst_TerminalEngine::search()
{
    QFETCH(bool, backward);
    QFETCH(QString, needle);
    QFETCH(QList<QPoint>, hits);

    TerminalEngine e(20, 5);
    e.feed("alpha Foo\r\nbar\r\nfoo foo\r\n\r\nend FOO");
    for (const QPoint &hit : hits) {
        // Each call goes on from the previous match, so the hits list is an ordered sequence of
        // results.
        const auto m = e.find(needle, backward);
        if (hit.x() < 0) {
            QVERIFY(!m);
            continue;
        }
        QVERIFY(m);
        // Subtracting screenLine turns the match's absolute line number into a screen row.
        QCOMPARE(QPoint(m->column, int(m->line - e.grid().screenLine())), hit);
        QCOMPARE(m->length, needle.size());
    }
}

void tst_TerminalEngine::searchScrollsToMatch()
{
    TerminalEngine e(30, 5);
    e.feed("the needle is here\r\n");
    // A hundred further lines push the needle's line far into the scrollback, where it becomes the
    // oldest line.
    for (int i = 0; i < 100; ++i)
        e.feed("hay " + QByteArray::number(i) + "\r\n");
    const auto m = e.find("NEEDLE", false); // from the top of the view, wrapping to the top
    QVERIFY(m);
    QCOMPARE(m->line, e.grid().firstLine());
    // Finding the match scrolls the view back until the matched line is one of the displayed rows.
    QVERIFY(e.scrollOffset() > 0);
    bool shown = false;
    for (int r = 0; r < e.rows(); ++r)
        shown |= e.displayedLine(r) == m->line;
    QVERIFY(shown);
    QCOMPARE(e.find("needle", true)->line, m->line); // the only one, found again
}

// Printing takes a fast path for plain characters along a row; each case starts the row with
// something that path must not simply overwrite.
void tst_TerminalEngine::plainTextOverwrites_data()
{
    // input is fed to a 10x3 engine. row0 and row1 are the expected trimmed rows, and
    // secondCellBold is the expected bold flag of row 0, column 1.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("row0");
    QTest::addColumn<QString>("row1");
    QTest::addColumn<bool>("secondCellBold");

    // Two wide characters fill columns 0 to 3. a and b overwrite both cells of the first one, so
    // the second stays whole.
    QTest::newRow("over a wide character") << QByteArray("\xe4\xb8\xad\xe6\x96\x87\rab")
                                           << QStringLiteral("ab\u6587") << QString() << false;
    // x sits in column 0 and the wide character starts at column 1. Writing y over column 0 must
    // leave the wide character intact.
    QTest::newRow("over half a wide character")
        << QByteArray("x\xe4\xb8\xad\ry") << QStringLiteral("y\u4e2d") << QString() << false;
    // Each base letter carries a combining mark, and overwriting must drop the marks together with
    // the letters, leaving plain yz.
    QTest::newRow("over combining marks")
        << QByteArray("e\xcc\x81o\xcc\x88\ryz") << QStringLiteral("yz") << QString() << false;
    // a and b are bold red, then c is written with the default pen. Only column 0 changes style,
    // and column 1 keeps bold.
    QTest::newRow("keeps the pen per cell")
        << QByteArray("\x1b[1;31mab\x1b[0m\rc") << QStringLiteral("cb") << QString() << true;
    // Eleven characters on ten columns, so X wraps to row 1.
    QTest::newRow("wraps at the right edge")
        << QByteArray("0123456789X") << QStringLiteral("0123456789") << QStringLiteral("X") << false;
    // Z at column 2 and Q at column 0 are each written after a cursor move. They replace single
    // cells and leave the rest of the row.
    QTest::newRow("after a cursor move")
        << QByteArray("abcdef\x1b[1;3HZ\x1b[1;1HQ") << QStringLiteral("QbZdef") << QString() << false;
}

void tst_TerminalEngine::plainTextOverwrites()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, secondCellBold);
    TerminalEngine e(10, 3);
    e.feed(input);
    QTEST(trimmedRow(e, 0), "row0");
    QTEST(trimmedRow(e, 1), "row1");
    // Every row ends with a default-pen character in column 0, so that cell must be neither bold
    // nor coloured.
    QVERIFY(!cellAt(e, 0, 0).bold);
    QCOMPARE(cellAt(e, 0, 0).fg, TerminalColor());
    QCOMPARE(bool(cellAt(e, 0, 1).bold), secondCellBold);
}

void tst_TerminalEngine::plainTextMarksItsRowDamaged()
{
    TerminalEngine e(10, 3);
    e.feed("abc");
    // clearDamage resets the flag, so the next single character must set it again on its own.
    e.clearDamage();
    QVERIFY(!e.isDamaged());
    e.feed("d");
    QVERIFY(e.isDamaged());
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("abcd"));
}

void tst_TerminalEngine::wideAndCombiningCharacters()
{
    TerminalEngine e(10, 3);
    e.feed("a\xe4\xb8\xad"
           "b");
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("a中b"));
    // The wide character takes columns 1 and 2: width 2 in its first cell and 0 in the
    // continuation. b then goes in column 3, leaving the cursor at 4.
    QCOMPARE(cellAt(e, 0, 1).width, 2u);
    QCOMPARE(cellAt(e, 0, 2).width, 0u);
    QCOMPARE(e.cursorColumn(), 4);

    // A combining acute accent joins the cell before it, also when it arrives in its own chunk.
    e.feed("\r\ne\xcc\x81x");
    e.feed("o");
    e.feed("\xcc\x88");
    QCOMPARE(trimmedRow(e, 1), QStringLiteral("e\u0301xo\u0308"));
    // e with acute, x, and o with diaeresis take three columns, so the marks add no width.
    QCOMPARE(e.cursorColumn(), 3);

    // Overwriting half of a wide character blanks the other half.
    e.feed("\x1b[1;3HZ");
    // Z lands on column 2, the second half of the wide character, and the first half becomes a
    // blank.
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("a Zb"));

    // A wide character that does not fit in the last column wraps to the next row.
    e.feed("\x1b[2;10H\xe4\xb8\xad");
    // Column 9 is the last of ten columns and too narrow for width 2, so the character goes to
    // column 0 of row 2.
    QCOMPARE(e.displayedRow(2)->cells[0].codepoint, 0x4E2Du);

    // Text longer than a row wraps, and the row knows it continues; a line feed does not.
    e.feed("\x1b[H\x1b[2J0123456789ab\r\nc");
    QVERIFY(e.displayedRow(0)->wrapped);
    QVERIFY(!e.displayedRow(1)->wrapped);
    QCOMPARE(trimmedRow(e, 1), QStringLiteral("ab"));
}

void tst_TerminalEngine::repliesGoToProgram_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("reply");

    // DSR 6 reports the cursor 1-based: after abc, CRLF and d, the cursor is on row 2, column 2.
    QTest::newRow("cursor position") << QByteArray("abc\r\nd\x1b[6n") << QByteArray("\x1b[2;2R");
    // For primary device attributes the expected answer is ?1;2c.
    QTest::newRow("device attributes") << QByteArray("\x1b[c") << QByteArray("\x1b[?1;2c");
    // OSC 10 and 11 queries are answered with the table's colours, each 8-bit channel written
    // twice as 16-bit hex, so e8 becomes e8e8. The answer ends with ESC backslash even though the
    // query ended with BEL.
    QTest::newRow("text colour") << QByteArray("\x1b]10;?\x07")
                                 << QByteArray("\x1b]10;rgb:e8e8/e8e8/eaea\x1b\\");
    QTest::newRow("background colour")
        << QByteArray("\x1b]11;?\x07") << QByteArray("\x1b]11;rgb:1d1d/1e1e/2424\x1b\\");
    QTest::newRow("nothing asked") << QByteArray("plain text") << QByteArray();
}

void tst_TerminalEngine::repliesGoToProgram()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, reply);

    TerminalEngine e(20, 5);
    // The foreground 0xE8E8EA and background 0x1D1E24 set here are what the colour replies must
    // echo.
    TerminalColorTable colors;
    colors.setDefaults(TerminalRgb::fromHex(0xE8E8EA), TerminalRgb::fromHex(0x1D1E24));
    e.setColors(colors);
    // Sent is created before feed, so any reply written during feed is collected.
    Sent sent(e);
    e.feed(query);
    QCOMPARE(sent.take(), reply);
}

void tst_TerminalEngine::resizeKeepsTextAndCursor()
{
    TerminalEngine e(20, 6);
    for (int i = 0; i < 10; ++i)
        e.feed("line " + QByteArray::number(i) + "\r\n");
    e.feed("$ ");
    QCOMPARE(e.cursorRow(), 5);

    e.resize(20, 3); // the prompt stays on screen, the rest goes to the scrollback
    QCOMPARE(e.rows(), 3);
    // Shrinking to three rows keeps the cursor on the last row.
    QCOMPARE(e.cursorRow(), 2);
    QCOMPARE(trimmedRow(e, 2), QStringLiteral("$"));
    QCOMPARE(trimmedRow(e, 1), QStringLiteral("line 9"));
    e.feed("x");
    QCOMPARE(trimmedRow(e, 2), QStringLiteral("$ x"));

    e.resize(20, 8); // lines come back from the scrollback
    QCOMPARE(e.cursorRow(), 7);
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("line 3"));
    QCOMPARE(trimmedRow(e, 7), QStringLiteral("$ x"));

    e.resize(4, 8); // narrower: every line wraps, the prompt keeps its row
    QCOMPARE(trimmedRow(e, 5), QStringLiteral("line"));
    QCOMPARE(trimmedRow(e, 6), QStringLiteral(" 9"));
    QCOMPARE(trimmedRow(e, 7), QStringLiteral("$ x"));
    QCOMPARE(e.cursorColumn(), 3);
    // Widening to 30 columns joins the wrapped pieces back into whole lines.
    e.resize(30, 8);
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("line 3"));
    QCOMPARE(trimmedRow(e, 7), QStringLiteral("$ x"));
    e.feed("\r\nafter resize");
    QCOMPARE(trimmedRow(e, 7), QStringLiteral("after resize"));
}

namespace {

// The normal screen and its scrollback as logical lines (rows joined where they wrapped, trailing
// blanks dropped, blank lines at the end dropped), and the text before the cursor on its line.
struct Lines {
    // The logical lines, in order from the oldest scrollback line.
    QStringList lines;
    // The index of the cursor's line in lines. It stays -1 when the alternate screen is shown.
    int cursorLine = -1;
    // Text of the cursor's logical line before the cursor column, including the earlier rows of
    // that line.
    QString beforeCursor;
};

// Walks the primary grid from its oldest line to its end. Rows marked wrapped are joined into one
// string until a row that is not wrapped, or the last row, closes the line.
Lines logicalLines(const TerminalEngine &e)
{
    const TerminalGrid &g = e.primaryGrid();
    Lines out;
    QString line;
    for (qint64 n = g.firstLine(); n < g.endLine(); ++n) {
        const TerminalRow *row = g.line(n);
        std::vector<int> columnOf;
        // columnOf maps each UTF-16 unit of text to the cell column it came from. This lets the
        // cursor be placed correctly among wide characters and multi-unit characters.
        QString text = row->text(g.columns(), &columnOf);
        // The row after this one. A null result is treated as the end of the grid, which also
        // closes the current line.
        const TerminalRow *next = g.line(n + 1);
        // A wide character that did not fit left a blank at the end of the row it wrapped from.
        if (row->wrapped && next && !next->cells.empty() && next->cells[0].width == 2
            && (row->size() < g.columns()
                || (row->cells[size_t(g.columns() - 1)].codepoint == 0
                    && row->cells[size_t(g.columns() - 1)].width == 1)))
            text.chop(1);
        // The cursor's line is counted from screenLine, the grid line shown on the top screen row.
        if (!e.isAlternateScreen() && n == g.screenLine() + e.cursorRow()) {
            out.cursorLine = int(out.lines.size());
            // Counts the text units whose column lies left of the cursor. A wide character before
            // the cursor counts whole, and a cursor past the text stops at the text's end.
            int units = 0;
            while (units < text.size() && columnOf[size_t(units)] < e.cursorColumn())
                ++units;
            out.beforeCursor = line + text.left(units);
        }
        line += text;
        // A line closes at a row not marked wrapped, or at the final row even when that row is
        // marked.
        if (!row->wrapped || !next) {
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            out.lines.append(line);
            line.clear();
        }
    }
    // Trailing blank lines are removed, but never the cursor's own line or any line before it, so
    // an empty prompt line survives. With cursorLine at -1, every trailing blank goes.
    while (!out.lines.isEmpty() && out.lines.last().isEmpty() && out.lines.size() > out.cursorLine + 1)
        out.lines.removeLast();
    return out;
}

using Sizes = QList<QSize>;

} // namespace

void tst_TerminalEngine::resizeRewrapsLines_data()
{
    QTest::addColumn<QSize>("start");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<Sizes>("sizes");
    // The screen's rows after the last size, trailing blanks dropped.
    QTest::addColumn<QStringList>("screen");

    const QByteArray wide = "\xe4\xb8\xad"; // a character two columns wide
    const QString wideText(QChar(0x4e2d));
    // Twenty-five characters wrap at twenty. Shrinking to ten gives three rows, and growing back
    // restores the first shape.
    QTest::newRow("long line shrunk and grown back")
        << QSize(20, 5) << QByteArray("0123456789abcdefghijKLMNO\r\n$ ") << Sizes{{10, 5}, {20, 5}}
        << QStringList{"0123456789abcdefghij", "KLMNO", "$", "", ""};
    QTest::newRow("long line shrunk")
        << QSize(20, 5) << QByteArray("0123456789abcdefghijKLMNO\r\n$ ") << Sizes{{10, 5}}
        << QStringList{"0123456789", "abcdefghij", "KLMNO", "$", ""};
    // On nine columns, ab and three wide characters fill eight, and the fourth cannot fit the last
    // column, so it wraps. The sizes move that cut and then return to nine.
    QTest::newRow("wide characters at the edge")
        << QSize(9, 4) << "ab" + wide.repeated(4) + "\r\n$ " << Sizes{{10, 4}, {5, 4}, {9, 4}}
        << QStringList{"ab" + wideText.repeated(3), wideText, "$", ""};
    // On five columns, abcd fills four and the wide character wraps, leaving a blank. Widening to
    // ten must not keep that blank as a space.
    QTest::newRow("wide character wrapped early after a narrow one")
        << QSize(5, 3) << "abcd" + wide + "\r\n$ " << Sizes{{10, 3}}
        << QStringList{"abcd" + wideText, "$", ""};
    // CSI 7 D moves the cursor back inside the text, so beforeCursor checks that every rewrap
    // keeps the cursor between the same characters.
    QTest::newRow("cursor mid-line")
        << QSize(10, 4) << QByteArray("$ echo one two three\x1b[7D") << Sizes{{30, 4}, {7, 4}, {12, 4}}
        << QStringList{"$ echo one t", "wo three", "", ""};
    // CSI 4 C puts the cursor past the end of the text. beforeCursor holds only the text, and
    // after the resizes typing must still land on the prompt's line.
    QTest::newRow("cursor past the text") << QSize(10, 4) << QByteArray("$ abc\x1b[4C")
                                          << Sizes{{6, 4}, {30, 4}} << QStringList{"$ abc", "", "", ""};
    // Three 18-character lines on 10x3 are wrapped at 7 and then widened to 30. The scrollback
    // lines must come back as whole lines.
    QTest::newRow("scrollback lines come back whole")
        << QSize(10, 3)
        << QByteArray("first line of text\r\nsecond line of text\r\nthird line of text\r\n$ ")
        << Sizes{{7, 3}, {30, 3}} << QStringList{"second line of text", "third line of text", "$"};
    QTest::newRow("blank lines between stay")
        << QSize(10, 6) << QByteArray("one\r\n\r\n\r\ntwo two two\r\n$ ") << Sizes{{5, 6}, {12, 6}}
        << QStringList{"one", "", "", "two two two", "$", ""};
    // Only the normal screen is rewrapped, while the alternate row is cut to ten columns.
    QTest::newRow("alternate screen left alone")
        << QSize(20, 4)
        << QByteArray("0123456789abcdefghijKL\r\n$ \x1b[?1049h\x1b[HALTERNATE-SCREEN-ROW")
        << Sizes{{10, 4}} << QStringList{"ALTERNATE-", "", "", ""};
}

void tst_TerminalEngine::resizeRewrapsLines()
{
    QFETCH(QSize, start);
    QFETCH(QByteArray, output);
    QFETCH(Sizes, sizes);
    QFETCH(QStringList, screen);

    TerminalEngine e(start.width(), start.height());
    e.feed(output);
    // The logical lines are taken once before any resize, and every size must give back exactly
    // these.
    const Lines before = logicalLines(e);
    for (const QSize &size : sizes) {
        e.resize(size.width(), size.height());
        const Lines after = logicalLines(e);
        QCOMPARE(after.lines, before.lines);
        QCOMPARE(after.cursorLine, before.cursorLine);
        QCOMPARE(after.beforeCursor, before.beforeCursor);
        // No row in the normal grid may hold more cells than the current width.
        for (qint64 n = e.primaryGrid().firstLine(); n < e.primaryGrid().endLine(); ++n)
            QVERIFY(e.primaryGrid().line(n)->size() <= size.width());
    }
    QStringList rows;
    for (int r = 0; r < e.rows(); ++r)
        rows.append(trimmedRow(e, r));
    QCOMPARE(rows, screen);

    if (e.isAlternateScreen()) {
        // The normal screen comes back wrapped at the new width, the prompt where it was.
        e.feed("\x1b[?1049lx");
        QCOMPARE(trimmedRow(e, 0), QStringLiteral("0123456789"));
        QCOMPARE(trimmedRow(e, 1), QStringLiteral("abcdefghij"));
        QCOMPARE(trimmedRow(e, 2), QStringLiteral("KL"));
        QCOMPARE(trimmedRow(e, 3), QStringLiteral("$ x"));
    } else {
        // Typing goes on at the cursor, on the line it was on.
        const Lines now = logicalLines(e);
        e.feed("#");
        // The typed # must come straight after the text that was before the cursor, on the same
        // logical line.
        QCOMPARE(logicalLines(e).lines.at(now.cursorLine).left(now.beforeCursor.size() + 1),
                 now.beforeCursor + QLatin1Char('#'));
    }
}

void tst_TerminalEngine::scrolledBackViewKeepsItsTextAcrossRewrap()
{
    TerminalEngine e(12, 4);
    for (int i = 0; i < 30; ++i)
        e.feed("entry " + QByteArray::number(i) + " of the log\r\n");
    // Each entry is longer than twelve characters, so it takes two rows. Eleven rows back, the
    // view starts at the head of an entry.
    e.scrollLines(-11);
    // displayedRowText is not trimmed, so row 0's full twelve columns join row 1 with the space
    // kept, as in "entry 12 of " plus "the log".
    const QString entry = e.displayedRowText(0) + trimmedRow(e, 1); // one entry takes two rows
    QVERIFY(entry.startsWith(QLatin1String("entry ")) && entry.endsWith(QLatin1String(" log")));

    e.resize(40, 4); // each entry now fits one row: the view still starts with it
    QCOMPARE(trimmedRow(e, 0), entry);
    QVERIFY(e.scrollOffset() > 0);
}

void tst_TerminalEngine::rewrapKeepsEveryLineThroughRandomSizes()
{
    // Lines of every length, wide characters, marks and clusters among them, the cursor after a
    // prompt.
    QRandomGenerator rng(7);
    // A skin-toned emoji written in mode 2027 is one wide cell holding two characters.
    static const char *const pieces[] = {
        "a",         "bc",
        " ",         "\xe4\xb8\xad",
        "e\xcc\x81", "\x1b[31mred\x1b[m",
        "xyz",       "\x1b[?2027h\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\x1b[?2027l"};
    // Forty lines of up to 29 random pieces on 23x9. Most of them end up in the scrollback, and
    // many wrap.
    TerminalEngine e(23, 9);
    for (int line = 0; line < 40; ++line) {
        QByteArray text;
        const int count = int(rng.bounded(30));
        for (int i = 0; i < count; ++i)
            text += pieces[rng.bounded(int(std::size(pieces)))];
        e.feed(text + "\r\n");
    }
    e.feed("$ ");
    const Lines before = logicalLines(e);
    // Sixty random sizes, from 2 to 61 columns and 2 to 21 rows. Each one rewraps from the last
    // size, not from the start, so any loss would build up.
    for (int round = 0; round < 60; ++round) {
        e.resize(2 + int(rng.bounded(60)), 2 + int(rng.bounded(20)));
        const Lines after = logicalLines(e);
        QCOMPARE(after.lines, before.lines);
        // Only the lines and the text before the cursor are compared here, not cursorLine.
        QCOMPARE(after.beforeCursor, before.beforeCursor);
    }
}

void tst_TerminalEngine::randomInputWithResizesStaysConsistent()
{
    // Escape-heavy noise with resizes in between: nothing crashes, every row keeps its width
    // and the cursor stays on the screen.
    QRandomGenerator rng(42);
    // The pieces include sequence openers left open, screen switches, line inserts and deletes,
    // scroll regions and an unterminated title.
    static const char *const pieces[] = {
        "\x1b[",   "\x1b]",      "\x1b[?1049h",  "\x1b[?1049l", "\r\n",           "\n",      "\x1bM",
        "\x1b[2J", "\x1b[K",     "\x1b[3L",      "\x1b[2M",     "\x1b[5@",        "\x1b[4P", "\x1b[2;8r",
        "\x1b[r",  "\x1b[10;3H", "\xe4\xb8\xad", "e\xcc\x81",   "\x1b[38;5;100m", "\x1b[7m", "abc",
        "\x07",    "\x1b[3S",    "\x1b[2T",      "\t",          "\x1b]2;t",
    };
    TerminalEngine e(30, 10);
    for (int round = 0; round < 300; ++round) {
        QByteArray chunk;
        for (int i = 0; i < 40; ++i) {
            // One addition in four is a random byte, which may be a control, an ESC or a fragment
            // of UTF-8.
            if (rng.bounded(4) == 0)
                chunk += char(rng.bounded(256));
            else
                chunk += pieces[rng.bounded(int(std::size(pieces)))];
        }
        e.feed(chunk);
        // A resize runs on rounds 0, 25, 50 and so on, to 5 to 64 columns and 2 to 31 rows.
        if (round % 25 == 0)
            e.resize(5 + rng.bounded(60), 2 + rng.bounded(30));
        // After every chunk the cursor must lie within the screen, and no screen row may be wider
        // than it.
        QVERIFY(e.cursorRow() >= 0 && e.cursorRow() < e.rows());
        QVERIFY(e.cursorColumn() >= 0 && e.cursorColumn() < e.columns());
        for (int r = 0; r < e.rows(); ++r)
            QVERIFY(e.grid().screenRow(r).size() <= e.columns());
    }
}

void tst_TerminalEngine::randomRenditionsAgreeWholeAndInPieces()
{
    // Dim only ever comes with bold and conceal with strike-through, and both pairs end together,
    // so where the cells' bold and strike differ from dim and conceal, an SGR was misread. Colour
    // arguments carry the very numbers that must not be read as attributes. The same stream fed
    // in random pieces gives the same cells.
    QRandomGenerator rng(25);
    // The values double as attribute codes (2 for dim, 8 for conceal, 22, 28, 29) or are empty. If
    // a colour argument is misread, it shows up as a changed attribute.
    auto number = [&] {
        static const char *const values[] = {"0", "1", "2", "8", "9", "22", "28", "29", "255", ""};
        return QByteArray(values[rng.bounded(int(std::size(values)))]);
    };
    // Every unit keeps the pairs together. 1 and 2 come together, 8 and 9 come together, 22 and
    // 28;29 end a whole pair, and 0 or empty ends everything. The other units are colours,
    // underline, italic and inverse, which touch neither pair.
    auto unit = [&]() -> QByteArray {
        switch (rng.bounded(14)) {
        case 0: return "1;2";
        case 1: return "2;1";
        case 2: return "22";
        case 3: return "8;9";
        case 4: return "9;8";
        case 5: return "28;29";
        case 6: return rng.bounded(2) ? "0" : "";
        case 7: return (rng.bounded(2) ? "38;5;" : "48;5;") + number();
        case 8: return "38;2;" + number() + ';' + number() + ';' + number();
        case 9: return "48:2:" + number() + ':' + number() + ':' + number();
        case 10: return "38:2::" + number() + ':' + number() + ':' + number();
        case 11: return "58:5:" + number();
        case 12: return rng.bounded(2) ? "4:" + number() : QByteArray("24");
        default: return rng.bounded(2) ? "3" : "27";
        }
    };
    // Sequences that keep both pairs intact whether or not they change the pen. They include
    // private and intermediate forms, an SGR after an OSC cut short by ESC, a DCS string, cursor
    // save and restore, and controls inside a sequence.
    static const char *const others[] = {
        "\x1b[>2m",
        "\x1b[2 q",
        "\x1b[?8m",
        "\x1b]2;t\x1b[2;1m",
        "\x1b]2;[8m\x07",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\x1b[?1048h",
        "\x1b[?1048l",
        "\x1b[2\x18m",
        "\x1bP2m\x1b\\",
        "\x1b[s",
        "\x1b[u",
        "\x1b[22\x07;2;1m",
    };
    for (int round = 0; round < 400; ++round) {
        // Every fourth stream has SGRs of more arguments than are kept: the rest are dropped,
        // which may part a pair, so only the pieces are compared then.
        const bool truncated = round % 4 == 3;
        QByteArray stream;
        QList<qsizetype> textAt; // where each character is, to quote what came before it
        int text = 0;
        // Seventy letters per stream, so row 0 of an 80-column screen holds letter k in column k.
        while (text < 70) {
            const int pick = rng.bounded(10);
            if (pick < 4) {
                // The stream offset of each letter, so a failure can quote the stream up to that
                // column's letter.
                textAt.append(stream.size());
                stream += char('a' + text % 26);
                ++text;
            } else if (pick < 9) {
                stream += "\x1b[";
                // Truncated rounds sometimes write 9 to 20 units, and because one unit may hold
                // several arguments, the total can pass the limit that is read.
                const int units = truncated && rng.bounded(4) == 0 ? 9 + rng.bounded(12)
                                                                   : 1 + rng.bounded(2);
                for (int u = 0; u < units; ++u)
                    stream += (u ? ";" : "") + unit();
                stream += 'm';
            } else {
                stream += others[rng.bounded(int(std::size(others)))];
            }
        }
        TerminalEngine whole(80, 3);
        whole.feed(stream);
        TerminalEngine pieces(80, 3);
        // The second engine gets the same bytes in chunks of 1 to 8, which cut sequences at random
        // places.
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype n = 1 + rng.bounded(8);
            pieces.feed(stream.mid(at, n));
            at += n;
        }
        const TerminalRow *wholeRow = whole.displayedRow(0);
        const TerminalRow *piecesRow = pieces.displayedRow(0);
        QVERIFY(wholeRow && piecesRow);
        QCOMPARE(piecesRow->size(), wholeRow->size());
        for (int column = 0; column < wholeRow->size(); ++column) {
            const TerminalCell &c = wholeRow->cells[size_t(column)];
            const TerminalCell &p = piecesRow->cells[size_t(column)];
            // The quote ends just after this column's letter. Columns past the last letter quote
            // the whole stream.
            const qsizetype at = column < textAt.size() ? textAt[column] + 1 : stream.size();
            const QByteArray where = "column " + QByteArray::number(column) + " after "
                                   + stream.left(at).right(160).toPercentEncoding("", "", '%');
            // Without truncation, dim must equal bold and conceal must equal strike. In every
            // round, the whole and the pieced engines must agree on style and character.
            QVERIFY2(truncated || c.dim == c.bold, where.constData());
            QVERIFY2(truncated || c.concealed() == bool(c.strike), where.constData());
            QVERIFY2(c.sameStyle(p) && c.codepoint == p.codepoint, where.constData());
        }
    }
}

void tst_TerminalEngine::x10MouseReportsPressesOnly()
{
    TerminalEngine e(20, 5);
    Sent sent(e);
    // With mode 9 set, the engine reports the Click mouse mode.
    e.feed("\x1b[?9h");
    QCOMPARE(e.mouseMode(), TerminalMouseMode::Click);
    // A button 1 press at row 1, column 2 encodes as 0+32 (a space), column 3+32 ('#') and row
    // 2+32 ('"'). The shift modifier adds nothing here.
    e.mouseButton(1, 2, 1, true, ShiftModifier);
    QCOMPARE(sent.take(), QByteArray("\x1b[M #\""));
    // The release, the motion and the wheel that follow all send nothing in this mode.
    e.mouseButton(1, 2, 1, false, NoModifier);
    e.mouseMove(3, 4, NoModifier);
    e.wheel(1, 2, true, 1, NoModifier);
    // A button 3 press at row 4, column 19 encodes as 2+32 ('"'), column 20+32 = 52 ('4') and row
    // 5+32 = 37 ('%').
    e.mouseButton(4, 19, 3, true, NoModifier);
    QCOMPARE(sent.take(), QByteArray("\x1b[M\"4%")); // only the right button's press, no release

    // Another mode replaces it; so does turning it off, or a reset.
    e.feed("\x1b[?1000h");
    e.mouseButton(0, 0, 1, true, NoModifier);
    e.mouseButton(0, 0, 1, false, NoModifier);
    QCOMPARE(sent.take(), QByteArray("\x1b[M !!\x1b[M#!!"));
    e.feed("\x1b[?9h");
    // 9h followed by 9l leaves no mouse mode at all, so the next press sends nothing.
    e.feed("\x1b[?9l");
    QCOMPARE(e.mouseMode(), TerminalMouseMode::Off);
    e.mouseButton(0, 0, 1, true, NoModifier);
    // ESC c resets the terminal, which also clears the mode 9 set just before it.
    e.feed("\x1b[?9h\x1b"
           "c");
    QCOMPARE(e.mouseMode(), TerminalMouseMode::Off);
    e.mouseButton(0, 0, 1, true, NoModifier);
    // Neither press made while the mode was off sent anything.
    QCOMPARE(sent.take(), QByteArray());
}

// Runs the tests without a GUI application object. The included .moc file provides the meta-object
// code that Q_OBJECT needs for a class declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_TerminalEngine)
#include "tst_TerminalEngine.moc"
