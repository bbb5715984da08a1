// The engine's control sequences as xterm's control-sequence reference describes them: bytes in,
// screen text, cursor and pen out, and the replies a program gets.
#include "terminal/TerminalEngine.h"

#include <QTest>

using namespace wendlark;

namespace {

// Takes the row's displayed text and chops trailing spaces, so untouched cells at the end of a row
// don't count and an all-blank row becomes the empty string.
QString trimmedRow(const TerminalEngine &e, int row)
{
    QString text = e.displayedRowText(row);
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// Collects every row through trimmedRow, then drops blank rows from the bottom only, so an
// untouched screen compares equal to an empty list while blank rows between text stay as "".
QStringList screenOf(const TerminalEngine &e)
{
    QStringList rows;
    for (int r = 0; r < e.rows(); ++r)
        rows.append(trimmedRow(e, r));
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// Each is one three-byte UTF-8 character that the engine lays out over two cells: three of them
// end with the cursor at column 6.
const QByteArray kWide1 = "\xe4\xb8\x80"; // 一
const QByteArray kWide2 = "\xe4\xba\x8c"; // 二
const QByteArray kWide3 = "\xe4\xb8\x89"; // 三

} // namespace

// Data-driven QTest cases: each *_data slot fills a table, and QTest runs the slot of the same
// name once per row.
class tst_TerminalSequences : public QObject {
    Q_OBJECT

private slots:
    void screens_data();
    void screens();
    void replies_data();
    void replies();
    void cursorShapes_data();
    void cursorShapes();
    void synchronizedOutputIsAMode();
};

void tst_TerminalSequences::screens_data()
{
    // Width is the column count and height the row count, handed in that order to the
    // TerminalEngine constructor.
    QTest::addColumn<QSize>("size");
    // Fed one write each: a sequence or a cluster may be split between writes.
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QStringList>("screen"); // rows, trailing blanks and blank rows dropped
    QTest::addColumn<QPoint>("cursor"); // column, row
    QTest::addColumn<int>("penForeground"); // palette index, -1 for the default
    QTest::addColumn<bool>("wrapped"); // the first row went on to the second by autowrap

    using W = QList<QByteArray>;
    // Ten columns by four rows, the size most rows below use.
    const QSize s(10, 4);
    // CSI 4;12H puts the cursor at zero-based (11, 3). CSI s saves it, CSI H homes, and CSI u
    // brings it back, so X lands after eleven spaces and the cursor ends at (12, 3).
    QTest::newRow("SCOSC and SCORC")
        << QSize(20, 5) << W{"\x1b[4;12H\x1b[s\x1b[H\x1b[uX"} << QStringList{"", "", "", "           X"}
        << QPoint(12, 3) << -1 << false;
    // SGR 31 sets the foreground to palette index 1. SGR 0 clears it after the save, so index 1
    // here can only come from the restore.
    QTest::newRow("SCORC restores the pen")
        << s << W{"\x1b[31m\x1b[s\x1b[m\x1b[u"} << QStringList{} << QPoint(0, 0) << 1 << false;
    // Adjacent literals keep the 7 and the 8 from being read as hex digits of the \x1b escape. G0
    // holds the line-drawing set when saved, so after ESC 8 the q at column 3 draws a line again.
    QTest::newRow("DECSC and DECRC keep the character sets")
        << s
        << W{"\x1b(0q\x1b"
             "7\x1b(Bq\x1b"
             "8\x1b[3Gq"}
        << QStringList{"\u2500q\u2500"} << QPoint(3, 0) << -1 << false;
    // Origin mode was on at ESC 7 and off afterwards. After ESC 8, CSI H goes to the top margin
    // (row 1) instead of row 0, which shows the mode came back.
    QTest::newRow("DECRC keeps origin mode") << s
                                             << W{"\x1b[2;3r\x1b[?6h\x1b"
                                                  "7\x1b[?6l\x1b"
                                                  "8\x1b[HX"}
                                             << QStringList{"", "X"} << QPoint(1, 1) << -1 << false;
    // "alt" goes to the alternate screen at columns 4 to 6. Leaving shows "main" again, but the
    // cursor stays at 7 because mode 47 saves no cursor.
    QTest::newRow("mode 47 neither saves nor clears")
        << s << W{"main\x1b[?47halt\x1b[?47l"} << QStringList{"main"} << QPoint(7, 0) << -1 << false;
    // The A written on the alternate screen is still there on return, since mode 47 does not clear
    // the alternate screen on leaving.
    QTest::newRow("mode 47 keeps the alternate screen")
        << s << W{"\x1b[?47hA\x1b[?47l\x1b[?47h"} << QStringList{"A"} << QPoint(1, 0) << -1 << false;
    // Unlike the row above, re-entering finds the alternate screen blank. The cursor stays at (1,
    // 0), since 1047 saves none.
    QTest::newRow("mode 1047 clears it on leaving")
        << s << W{"\x1b[?1047hA\x1b[?1047l\x1b[?1047h"} << QStringList{} << QPoint(1, 0) << -1 << false;
    // The cursor is saved at column 2 and restored there after "cd", so X overwrites the c:
    // "abXd".
    QTest::newRow("mode 1048 saves the cursor")
        << s << W{"ab\x1b[?1048hcd\x1b[?1048lX"} << QStringList{"abXd"} << QPoint(3, 0) << -1 << false;
    // The save at column 2 survives the trip, and the normal screen shows none of "xyz". Q lands
    // at column 2.
    QTest::newRow("mode 1049 saves, switches and restores")
        << s << W{"ab\x1b[?1049hxyz\x1b[?1049lQ"} << QStringList{"abQ"} << QPoint(3, 0) << -1 << false;
    // A second reset on the normal screen still restores the cursor saved when the mode was set,
    // undoing the CSI 3;5H move.
    QTest::newRow("mode 1049 reset on the normal screen restores the cursor")
        << s << W{"ab\x1b[?1049h\x1b[?1049l\x1b[3;5H\x1b[?1049lQ"} << QStringList{"abQ"} << QPoint(3, 0)
        << -1 << false;
    // Without any set of 1049, the reset restores the position ESC 7 saved, so both share one
    // saved cursor.
    QTest::newRow("mode 1049 reset on the normal screen restores DECSC's cursor")
        << s
        << W{"ab\x1b"
             "7\x1b[3;5H\x1b[?1049lQ"}
        << QStringList{"abQ"} << QPoint(3, 0) << -1 << false;
    // DECLRMM on, margins at columns 2 to 5. "ABCD" fills them, and the wrap goes back to the left
    // margin (column 2), not column 0. Row 0 is expected not to be marked wrapped.
    QTest::newRow("left and right margins bound autowrap")
        << s << W{"\x1b[?69h\x1b[3;6s\x1b[1;3HABCDEFG"} << QStringList{"  ABCD", "  EFG"} << QPoint(5, 1)
        << -1 << false;
    // Margins set while DECLRMM was on stop counting once it is off: twelve letters wrap at column
    // 10 as usual, and row 0 is marked wrapped.
    QTest::newRow("CSI s sets margins while DECLRMM is on")
        << s << W{"\x1b[?69h\x1b[2;4s\x1b[?69l\x1b[HABCDEFGHIJKL"} << QStringList{"ABCDEFGHIJ", "KL"}
        << QPoint(2, 1) << -1 << true;
    // Margins are columns 0 to 3. Inserting at column 1 shifts b and c right and pushes d out at
    // the right margin, while "efgh" outside stays put.
    QTest::newRow("margins bound insert") << s << W{"abcdefgh\x1b[?69h\x1b[1;4s\x1b[1;2H\x1b[@"}
                                          << QStringList{"a bcefgh"} << QPoint(1, 0) << -1 << false;
    // Deleting at column 1 pulls c and d left and blanks column 3, the right margin. Nothing past
    // it moves.
    QTest::newRow("margins bound delete") << s << W{"abcdefgh\x1b[?69h\x1b[1;4s\x1b[1;2H\x1b[P"}
                                          << QStringList{"acd efgh"} << QPoint(1, 0) << -1 << false;
    // CSI S scrolls only columns 1 and 2: row 0 takes "hi" from row 1, and row 1 takes blanks from
    // row 2. The cursor at (0, 0) shows setting the margins homed it.
    QTest::newRow("margins bound scrolling")
        << s << W{"abcdef\r\nghijkl\x1b[?69h\x1b[2;3s\x1b[S"} << QStringList{"ahidef", "g  jkl"}
        << QPoint(0, 0) << -1 << false;
    // DECCOLM clears the text, and the cursor goes to (0, 0) despite the scrolling region set just
    // before.
    QTest::newRow("DECCOLM clears and homes")
        << s << W{"abc\r\ndef\x1b[2;3r\x1b[?3h"} << QStringList{} << QPoint(0, 0) << -1 << false;
    // B fills the last column with a wrap pending. Backspace goes to column 8, not 9, so the space
    // lands at 8 and b overwrites B at 9.
    QTest::newRow("backspace from a pending wrap steps back from the last column")
        << s << W{"\x1b[1;10HB\b b"} << QStringList{"         b"} << QPoint(9, 0) << -1 << false;
    // The wide character fills columns 8 and 9. Backspace lands on its left half, and x there
    // leaves the right half blank.
    QTest::newRow("backspace from a pending wrap after a wide character")
        << s << W{"\x1b[1;9H" + kWide1 + "\bx"} << QStringList{"        x"} << QPoint(9, 0) << -1
        << false;
    // A tab at the last column keeps the pending wrap, so the next * starts row 1. CHT reaches
    // column 8. The later tab at column 9 stays there, and the final * lands at 9.
    QTest::newRow("tab at the last column leaves the wrap pending")
        << s << W{"\x1b[1;10H*\t*\x1b[I*\t*"} << QStringList{"         *", "*       **"} << QPoint(9, 1)
        << -1 << true;
    // SL shifts every row two columns left and leaves the cursor where "efgh" put it.
    QTest::newRow("SL slides the screen left")
        << s << W{"abcd\r\nefgh\x1b[2 @"} << QStringList{"cd", "gh"} << QPoint(4, 1) << -1 << false;
    // SR shifts columns 1 to 4 two places right: "bcde" becomes "  bc", and columns 0 and 5 keep a
    // and f.
    QTest::newRow("SR slides the margins' area right")
        << s << W{"abcdef\r\nghijkl\x1b[?69h\x1b[2;5s\x1b[2 A"} << QStringList{"a  bcf", "g  hil"}
        << QPoint(0, 0) << -1 << false;
    // The string between ESC _ and the ST that ends it draws nothing and moves no cursor.
    QTest::newRow("APC swallowed") << s << W{"a\x1b_hidden\x1b\\b"} << QStringList{"ab"} << QPoint(2, 0)
                                   << -1 << false;
    QTest::newRow("PM and SOS swallowed")
        << s << W{"a\x1b^pm\x1b\\b\x1bXsos\x1b\\c"} << QStringList{"abc"} << QPoint(3, 0) << -1 << false;
    // The parser keeps its state across feed calls, even when a write ends on a lone ESC that only
    // the next write's backslash turns into ST.
    QTest::newRow("APC split between writes")
        << s << W{"a\x1b_hid", "den\x1b", "\\b"} << QStringList{"ab"} << QPoint(2, 0) << -1 << false;
    // xterm 379 in UTF-8 mode neither acts on a C1 control written as UTF-8 nor draws it.
    QTest::newRow("C1 CSI as UTF-8 is dropped") << s
                                                << W{"a\xc2\x9b"
                                                     "31mRED"}
                                                << QStringList{"a31mRED"} << QPoint(7, 0) << -1 << false;
    // The first byte of the two-byte encoding ends one write. Once completed, the C1 is dropped
    // and "2Dz" prints as text.
    QTest::newRow("C1 CSI split inside its UTF-8 is dropped")
        << s
        << W{"abc\xc2", "\x9b"
                        "2Dz"}
        << QStringList{"abc2Dz"} << QPoint(6, 0) << -1 << false;
    // NEL encoded this way starts no new line. "2Dz" follows b on the same row.
    QTest::newRow("C1 NEL as UTF-8 is dropped") << s
                                                << W{"ab\xc2\x85"
                                                     "2Dz"}
                                                << QStringList{"ab2Dz"} << QPoint(5, 0) << -1 << false;
    // The encoded C1 inside CSI 2 ... D is dropped and the sequence carries on: the cursor moves
    // two back to column 2, and z overwrites c.
    QTest::newRow("C1 inside a control sequence is dropped")
        << s
        << W{"abcd\x1b[2\xc2\x9f"
             "Dz"}
        << QStringList{"abzd"} << QPoint(3, 0) << -1 << false;
    // A lone 0x9B is not valid UTF-8, so it prints as one replacement character taking one cell.
    QTest::newRow("a raw C1 byte is no control")
        << s
        << W{"a\x9b"
             "b"}
        << QStringList{"a\ufffdb"} << QPoint(3, 0) << -1 << false;
    // A bad lead byte gives one replacement. A three-byte sequence cut short by c gives one. The
    // final pair can't start valid UTF-8, so it gives one per byte: seven cells.
    QTest::newRow("bad UTF-8") << s
                               << W{"a\xff"
                                    "b\xe4\xb8"
                                    "c\xc0\xaf"}
                               << QStringList{"a\ufffdb\ufffdc\ufffd\ufffd"} << QPoint(7, 0) << -1
                               << false;
    // The combining mark arrives while a wrap is pending after e, and it joins e in the last cell
    // instead of wrapping. Only f starts row 1.
    QTest::newRow("combining mark in a later write at the last column")
        << QSize(5, 3) << W{"abcde", "\xcc\x81", "f"} << QStringList{"abcde\u0301", "f"} << QPoint(1, 1)
        << -1 << true;
    const QByteArray flag = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"; // DE: two regional indicators
    const QByteArray thumb = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"; // with a skin tone
    // Six cells as wcwidth counts (the cursor ends at 7 after x), two cells as one cluster in mode
    // 2027.
    const QByteArray family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";
    const QByteArray heart = "\xe2\x9d\xa4\xef\xb8\x8f"; // with VS16
    const QString flagText = QString::fromUtf8(flag);
    const QString thumbText = QString::fromUtf8(thumb);
    const QString familyText = QString::fromUtf8(family);
    const QString heartText = QString::fromUtf8(heart);
    // Counted separately, each regional indicator takes one cell. That gives the same two cells as
    // the cluster in the next row, so only the text tells them apart.
    QTest::newRow("flag, a cell each as wcwidth counts")
        << s << W{flag + "x"} << QStringList{flagText + "x"} << QPoint(3, 0) << -1 << false;
    QTest::newRow("flag, one cluster in mode 2027")
        << s << W{"\x1b[?2027h" + flag + "x"} << QStringList{flagText + "x"} << QPoint(3, 0) << -1
        << false;
    // The split falls one byte into the second indicator, so the engine must hold both the partial
    // UTF-8 and the open cluster across writes.
    QTest::newRow("flag split between writes")
        << s << W{"\x1b[?2027h" + flag.left(5), flag.mid(5) + "x"} << QStringList{flagText + "x"}
        << QPoint(3, 0) << -1 << false;
    // The first two indicators pair into a flag of two cells. The third stands alone in one cell,
    // which puts x at 3 and the cursor at 4.
    QTest::newRow("three regional indicators")
        << s << W{"\x1b[?2027h" + flag + flag.left(4) + "x"}
        << QStringList{flagText + QString::fromUtf8(flag.left(4)) + "x"} << QPoint(4, 0) << -1 << false;
    // Readline deletes the second regional indicator of a flag: back over it, the rest redrawn.
    QTest::newRow("one regional indicator rewritten as wcwidth counts")
        << s << W{flag + "B", "\b\bB\x1b[K"} << QStringList{QString::fromUtf8(flag.left(4)) + "B"}
        << QPoint(2, 0) << -1 << false;
    // In a 5-column row, "abcd" leaves one cell, too narrow for the two-cell flag. The flag moves
    // whole to row 1, and row 0 is marked wrapped.
    QTest::newRow("flag at the last column wraps whole")
        << QSize(5, 2) << W{"\x1b[?2027habcd" + flag} << QStringList{"abcd", flagText} << QPoint(2, 1)
        << -1 << true;
    // Each code point is counted at two cells: four cells, then x, leaves the cursor at 5. As one
    // cluster in mode 2027, the cursor ends at 3.
    QTest::newRow("skin tone, cells as wcwidth counts")
        << s << W{thumb + "x"} << QStringList{thumbText + "x"} << QPoint(5, 0) << -1 << false;
    QTest::newRow("skin tone, one cluster in mode 2027")
        << s << W{"\x1b[?2027h" + thumb + "x"} << QStringList{thumbText + "x"} << QPoint(3, 0) << -1
        << false;
    QTest::newRow("family, cells as wcwidth counts")
        << s << W{family + "x"} << QStringList{familyText + "x"} << QPoint(7, 0) << -1 << false;
    QTest::newRow("family, one cluster in mode 2027")
        << s << W{"\x1b[?2027h" + family + "x"} << QStringList{familyText + "x"} << QPoint(3, 0) << -1
        << false;
    // The heart counts one cell and VS16 none, so x lands at 1. In mode 2027, VS16 makes the
    // cluster two cells and the cursor ends at 3.
    QTest::newRow("VS16, as wcwidth counts")
        << s << W{heart + "x"} << QStringList{heartText + "x"} << QPoint(2, 0) << -1 << false;
    QTest::newRow("VS16, wide in mode 2027")
        << s << W{"\x1b[?2027h" + heart + "x"} << QStringList{heartText + "x"} << QPoint(3, 0) << -1
        << false;
    // The move home leaves no character for the mark to attach to, so a keeps no accent and c then
    // overwrites it.
    QTest::newRow("a mark after a cursor move joins nothing")
        << s
        << W{"ab\x1b[1;1H\xcc\x81"
             "c"}
        << QStringList{"cb"} << QPoint(1, 0) << -1 << false;
    // xterm 379 takes no cell for it either.
    QTest::newRow("a mark at the start of a line joins nothing")
        << s << W{"\x1b[2;1H\xcc\x81x"} << QStringList{"", "x"} << QPoint(1, 1) << -1 << false;
    // Column 3 is the right half of the second wide character. Deleting there blanks its left half
    // at column 2 and pulls the third one left to columns 3 and 4.
    QTest::newRow("DCH on the right half of a wide character")
        << s << W{kWide1 + kWide2 + kWide3 + "\x1b[1;4H\x1b[P"} << QStringList{"\u4e00 \u4e09"}
        << QPoint(3, 0) << -1 << false;
    // Six columns: the insert would split the second wide character across the edge, so it goes
    // entirely and leaves " ab" plus the first.
    QTest::newRow("ICH pushes a wide character off the edge whole")
        << QSize(6, 2) << W{"ab" + kWide1 + kWide2 + "\x1b[1;1H\x1b[@"} << QStringList{" ab\u4e00"}
        << QPoint(0, 0) << -1 << false;
    // On a double-width line only five columns are usable. The tabs stop at column 4, its last
    // one, and X printed there leaves the cursor at 4.
    QTest::newRow("tab on a double-width line stops at its half")
        << s << W{"\x1b#6\t\tX"} << QStringList{"    X"} << QPoint(4, 0) << -1 << false;
    QTest::newRow("a double-width line wraps at its half")
        << s << W{"\x1b#6abcdefg"} << QStringList{"abcde", "fg"} << QPoint(2, 1) << -1 << false;
    // The double-width row 1 scrolls up to row 0 and keeps its attribute: CSI 9C stops at column 4
    // of its half width.
    QTest::newRow("a double-width line moves with a scroll")
        << QSize(10, 2) << W{"\x1b[2;1H\x1b#6\n\x1b[1;1H\x1b[9Cx"} << QStringList{"    x"}
        << QPoint(4, 0) << -1 << false;
    // REP repeats the last printed character, b, three more times.
    QTest::newRow("REP") << s << W{"ab\x1b[3b"} << QStringList{"abbbb"} << QPoint(5, 0) << -1 << false;
    QTest::newRow("REP of a wide character")
        << s << W{kWide1 + "\x1b[2b"} << QStringList{"\u4e00\u4e00\u4e00"} << QPoint(6, 0) << -1
        << false;
    // A REP after a REP repeats nothing, so CSI 3b adds no a. A count of 0 counts as 1, which
    // gives the second +.
    QTest::newRow("REP after REP repeats nothing")
        << s << W{"a\x1b[b\x1b[3b+\x1b[0b"} << QStringList{"aa++"} << QPoint(4, 0) << -1 << false;
    // 1 + 6 = 7 x's in 5 columns: five on row 0 and two wrapped onto row 1.
    QTest::newRow("REP wraps") << QSize(5, 3) << W{"x\x1b[6b"} << QStringList{"xxxxx", "xx"}
                               << QPoint(2, 1) << -1 << true;
    // DECALN fills every cell with E and homes the cursor, but the pen's foreground stays at index
    // 1.
    QTest::newRow("DECALN") << QSize(4, 2) << W{"ab\x1b[31m\x1b#8"} << QStringList{"EEEE", "EEEE"}
                            << QPoint(0, 0) << 1 << false;
    // After the soft reset, Z overwrites a instead of pushing "abc" right.
    QTest::newRow("DECSTR ends insert mode, keeps the text")
        << s << W{"abc\x1b[4h\x1b[!p\x1b[1;1HZ"} << QStringList{"Zbc"} << QPoint(1, 0) << -1 << false;
    // After DECSTR, the top and bottom margins are the whole screen again and origin mode is off.
    // CSI H reaches row 0, and the line feed from row 2 goes on to row 3.
    QTest::newRow("DECSTR ends origin mode and margins and the pen")
        << s << W{"\x1b[2;3r\x1b[?6h\x1b[31m\x1b[!p\x1b[HQ\x1b[3;1H\nR"} << QStringList{"Q", "", "", "R"}
        << QPoint(1, 3) << -1 << false;
    // The split literal keeps c out of the hex escape. RIS clears the text, pen and modes, so d
    // lands at home.
    QTest::newRow("RIS") << s
                         << W{"abc\x1b[31m\x1b[?6h\x1b"
                              "cd"}
                         << QStringList{"d"} << QPoint(1, 0) << -1 << false;
    QTest::newRow("insert mode") << s << W{"abc\r\x1b[4hX"} << QStringList{"Xabc"} << QPoint(1, 0) << -1
                                 << false;
    // With origin mode on, CSI 1;1H means the top margin, row 1.
    QTest::newRow("origin mode") << s << W{"\x1b[2;3r\x1b[?6h\x1b[1;1HX"} << QStringList{"", "X"}
                                 << QPoint(1, 1) << -1 << false;
    // CSI 3g clears every tab stop, and ESC H sets one at column 4 only, so the tab from column 0
    // goes straight there.
    QTest::newRow("tab stops set and cleared")
        << s << W{"\x1b[3g\x1b[5G\x1bH\r\tX"} << QStringList{"    X"} << QPoint(5, 0) << -1 << false;
    QTest::newRow("G1 by SO and SI")
        << s << W{"\x1b)0\x0eq\x0fq"} << QStringList{"\u2500q"} << QPoint(2, 0) << -1 << false;
    // LS2 locks G2 into use, while each single shift covers one character: G3 (still ASCII) for
    // the first following q, G2 for the next. The last q is still drawn from G2.
    QTest::newRow("G2 by LS2, G3 by SS3 for one character, G2 by SS2")
        << s << W{"\x1b*0\x1bnq\x1bOq\x1bNqq"} << QStringList{"\u2500q\u2500\u2500"} << QPoint(4, 0)
        << -1 << false;
    // SS3 maps only the next q. After that, LS3 locks G3 in for the rest.
    QTest::newRow("G3 by LS3") << s << W{"\x1b+0\x1bOqq\x1boq"} << QStringList{"\u2500q\u2500"}
                               << QPoint(3, 0) << -1 << false;
    QTest::newRow("SS2 shifts one character only")
        << s << W{"\x1b*0\x1bNqq"} << QStringList{"\u2500q"} << QPoint(2, 0) << -1 << false;
    // In a 96-character set even space and tilde map to graphic characters, as the expected row
    // shows. SI goes back to G0 for the final A.
    QTest::newRow("Latin-1 supplemental in G1 by SO, space and tilde too")
        << s
        << W{"\x1b-A\x0e A~\x0f"
             "A"}
        << QStringList{"\u00a0\u00c1\u00fe"
                       "A"}
        << QPoint(4, 0) << -1 << false;
    // Designating ASCII into G0 changes nothing while LS2 keeps G2 in use. Only SI brings G0 back.
    QTest::newRow("Latin-1 supplemental in G2 by LS2 until SI") << s
                                                                << W{"\x1b.A\x1bnA\x1b(BA\x0f"
                                                                     "A"}
                                                                << QStringList{"\u00c1\u00c1"
                                                                               "A"}
                                                                << QPoint(3, 0) << -1 << false;
    QTest::newRow("Latin-1 supplemental in G3 by SS3") << s << W{"\x1b/A\x1bOAA"}
                                                       << QStringList{"\u00c1"
                                                                      "A"}
                                                       << QPoint(2, 0) << -1 << false;
    // With autowrap off, f and g each overwrite the last column, and the cursor stays at 4.
    QTest::newRow("no autowrap") << QSize(5, 2) << W{"\x1b[?7labcdefg"} << QStringList{"abcdg"}
                                 << QPoint(4, 0) << -1 << false;
    // In linefeed mode a bare LF also returns to column 0.
    QTest::newRow("linefeed mode") << s << W{"ab\x1b[20h\ncd"} << QStringList{"ab", "cd"} << QPoint(2, 1)
                                   << -1 << false;
    // DECIC inserts two blank columns at the cursor's column 1 in both rows, not just the cursor's
    // row.
    QTest::newRow("DECIC inserts columns in every row")
        << s << W{"abcd\r\nefgh\x1b[1;2H\x1b[2'}"} << QStringList{"a  bcd", "e  fgh"} << QPoint(1, 0)
        << -1 << false;
    QTest::newRow("DECDC deletes columns in every row")
        << s << W{"abcd\r\nefgh\x1b[1;2H\x1b[2'~"} << QStringList{"ad", "eh"} << QPoint(1, 0) << -1
        << false;
    // At the left margin, DECBI shifts the text one column right and leaves the cursor at 0.
    QTest::newRow("DECBI at the left margin moves the text right")
        << s
        << W{"ab\r\ncd\x1b[1;1H\x1b"
             "6"}
        << QStringList{" ab", " cd"} << QPoint(0, 0) << -1 << false;
    // Away from the margin, DECBI only steps back one column, so X overwrites b.
    QTest::newRow("DECBI inside moves back") << s
                                             << W{"ab\x1b"
                                                  "6X"}
                                             << QStringList{"aX"} << QPoint(2, 0) << -1 << false;
    // At the right margin, DECFI shifts every row one column left, dropping a and k. The cursor
    // stays at column 9.
    QTest::newRow("DECFI at the right margin moves the text left")
        << s
        << W{"abcdefghij\r\nklm\x1b[1;10H\x1b"
             "9"}
        << QStringList{"bcdefghij", "lm"} << QPoint(9, 0) << -1 << false;
    // Fills rows 2 to 3 and columns 3 to 5 (one-based) with character code 88, X, without moving
    // the cursor.
    QTest::newRow("DECFRA") << s << W{"\x1b[88;2;3;3;5$x"} << QStringList{"", "  XXX", "  XXX"}
                            << QPoint(0, 0) << -1 << false;
    // Erases rows 1 to 2 and columns 2 to 3 (one-based). The cursor stays where "ghijkl" left it.
    QTest::newRow("DECERA") << s << W{"abcdef\r\nghijkl\x1b[1;2;2;3$z"}
                            << QStringList{"a  def", "g  jkl"} << QPoint(6, 1) << -1 << false;
    // Copies the block at rows 1 to 2, columns 1 to 3 to row 2, column 2. The areas overlap, yet
    // the result shows the copy used the source as it was before any writes.
    QTest::newRow("DECCRA onto itself")
        << s << W{"abc\r\ndef\x1b[1;1;2;3;1;2;2;1$v"} << QStringList{"abc", "dabc", " def"}
        << QPoint(3, 1) << -1 << false;
    QTest::newRow("DECCOLM clears and homes")
        << s << W{"ab\r\ncd\x1b[?3h"} << QStringList{} << QPoint(0, 0) << -1 << false;
    // With DECNCSM set, DECCOLM homes the cursor but keeps the text.
    QTest::newRow("DECCOLM under DECNCSM only homes")
        << s << W{"ab\r\ncd\x1b[?95h\x1b[?3h"} << QStringList{"ab", "cd"} << QPoint(0, 0) << -1 << false;
    // ECH blanks two cells from the cursor without shifting d to f left or moving the cursor.
    QTest::newRow("ECH") << s << W{"abcdef\x1b[1;2H\x1b[2X"} << QStringList{"a  def"} << QPoint(1, 0)
                         << -1 << false;
}

// Feeds each write as its own call, then checks the trimmed screen, the cursor, the pen's
// foreground and the wrapped flag of row 0.
void tst_TerminalSequences::screens()
{
    QFETCH(QSize, size);
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QStringList, screen);
    QFETCH(QPoint, cursor);
    QFETCH(int, penForeground);

    TerminalEngine e(size.width(), size.height());
    for (const QByteArray &w : writes)
        e.feed(w);
    QCOMPARE(screenOf(e), screen);
    QCOMPARE(QPoint(e.cursorColumn(), e.cursorRow()), cursor);
    // A value of -1 means the default colour, a default-constructed TerminalColor. Other values
    // are palette indices.
    QCOMPARE(e.pen().fg,
             penForeground < 0 ? TerminalColor() : TerminalColor::indexed(uint8_t(penForeground)));
    QTEST(e.displayedRow(0)->wrapped, "wrapped");
}

// Each query is fed in a single write. The reply is every byte the engine sends back,
// concatenated.
void tst_TerminalSequences::replies_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("DA1") << QByteArray("\x1b[c") << QByteArray("\x1b[?1;2c");
    QTest::newRow("DA2") << QByteArray("\x1b[>c") << QByteArray("\x1b[>1;10;0c");
    QTest::newRow("status") << QByteArray("\x1b[5n") << QByteArray("\x1b[0n");
    // The cursor sits at absolute row 3, but in origin mode CPR reports it as row 2, counted from
    // the top margin.
    QTest::newRow("CPR in origin mode")
        << QByteArray("\x1b[2;4r\x1b[?6h\x1b[2;3H\x1b[6n") << QByteArray("\x1b[2;3R");
    QTest::newRow("DECXCPR") << QByteArray("\x1b[?6n") << QByteArray("\x1b[?1;1R");
    QTest::newRow("XTVERSION") << QByteArray("\x1b[>q") << QByteArray("\x1bP>|Wendlark\x1b\\");
    // DECRQM answers 1 for set, 2 for reset and 0 for a mode it doesn't know.
    QTest::newRow("DECRQM 2026 reset") << QByteArray("\x1b[?2026$p") << QByteArray("\x1b[?2026;2$y");
    QTest::newRow("DECRQM 2026 set")
        << QByteArray("\x1b[?2026h\x1b[?2026$p") << QByteArray("\x1b[?2026;1$y");
    QTest::newRow("DECRQM 2027") << QByteArray("\x1b[?2027$p") << QByteArray("\x1b[?2027;2$y");
    QTest::newRow("DECRQM DECNCSM") << QByteArray("\x1b[?95h\x1b[?95$p") << QByteArray("\x1b[?95;1$y");
    QTest::newRow("DECRQM unknown") << QByteArray("\x1b[?9999$p") << QByteArray("\x1b[?9999;0$y");
    QTest::newRow("DECRQM insert mode") << QByteArray("\x1b[4h\x1b[4$p") << QByteArray("\x1b[4;1$y");
    // The reply carries the scrolling region as the parameters that would set it, 2;3r.
    QTest::newRow("DECRQSS margins")
        << QByteArray("\x1b[2;3r\x1bP$qr\x1b\\") << QByteArray("\x1bP1$r2;3r\x1b\\");
    // The query ends with BEL, but the reply ends with ESC backslash and uses four hex digits per
    // channel.
    QTest::newRow("OSC 4 query") << QByteArray("\x1b]4;1;?\x07")
                                 << QByteArray("\x1b]4;1;rgb:cdcd/0000/0000\x1b\\");
    // Each two-digit channel is repeated to fill 16 bits: 10 becomes 1010.
    QTest::newRow("OSC 4 set") << QByteArray("\x1b]4;1;#102030\x07\x1b]4;1;?\x07")
                               << QByteArray("\x1b]4;1;rgb:1010/2020/3030\x1b\\");
    QTest::newRow("OSC 104 resets") << QByteArray("\x1b]4;1;#102030\x07\x1b]104\x07\x1b]4;1;?\x07")
                                    << QByteArray("\x1b]4;1;rgb:cdcd/0000/0000\x1b\\");
    QTest::newRow("OSC 10 set") << QByteArray("\x1b]10;rgb:ff/00/80\x07\x1b]10;?\x07")
                                << QByteArray("\x1b]10;rgb:ffff/0000/8080\x1b\\");
    // The default foreground comes from setDefaults in replies(): E8E8EA gives e8e8/e8e8/eaea.
    QTest::newRow("OSC 110 resets") << QByteArray("\x1b]10;#ffffff\x07\x1b]110\x07\x1b]10;?\x07")
                                    << QByteArray("\x1b]10;rgb:e8e8/e8e8/eaea\x1b\\");
    // A second ? in one OSC 11 asks for the next colour, 12. Its reply carries the same value as
    // the default foreground.
    QTest::newRow("OSC 11 and 12 at once")
        << QByteArray("\x1b]11;?;?\x07")
        << QByteArray("\x1b]11;rgb:1d1d/1e1e/2424\x1b\\\x1b]12;rgb:e8e8/e8e8/eaea\x1b\\");
    QTest::newRow("OSC 111 resets") << QByteArray("\x1b]11;#000000\x1b\\\x1b]111\x1b\\\x1b]11;?\x1b\\")
                                    << QByteArray("\x1b]11;rgb:1d1d/1e1e/2424\x1b\\");
    // The split literal keeps c out of the hex escape. RIS puts both the palette entry and the
    // foreground back.
    QTest::newRow("RIS resets the colours")
        << QByteArray("\x1b]4;1;#102030\x07\x1b]10;#ffffff\x07\x1b"
                      "c\x1b]4;1;?\x07\x1b]10;?\x07")
        << QByteArray("\x1b]4;1;rgb:cdcd/0000/0000\x1b\\\x1b]10;rgb:e8e8/e8e8/eaea\x1b\\");
    QTest::newRow("OSC 8 and 52 answer nothing")
        << QByteArray("\x1b]8;;http://x\x07l\x1b]8;;\x07\x1b]52;c;?\x07") << QByteArray();
}

// Collects every emission of bytesForProgram during the feed, so a reply split over several
// signals still compares whole.
void tst_TerminalSequences::replies()
{
    QFETCH(QByteArray, query);
    TerminalEngine e(20, 4);
    TerminalColorTable colors;
    // Foreground first, then background. Both values show up in the OSC 10, 11 and 12 replies
    // above.
    colors.setDefaults(TerminalRgb::fromHex(0xE8E8EA), TerminalRgb::fromHex(0x1D1E24));
    e.setColors(colors);
    QByteArray sent;
    connect(&e, &TerminalEngine::bytesForProgram, this, [&](const QByteArray &b) { sent += b; });
    e.feed(query);
    QTEST(sent, "reply");
}

void tst_TerminalSequences::cursorShapes_data()
{
    QTest::addColumn<QByteArray>("input");
    // Stored as int so the enum can go into the table and be compared after a cast.
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("blinks");

    QTest::newRow("default") << QByteArray() << int(TerminalCursorShape::Block) << false;
    QTest::newRow("blinking block") << QByteArray("\x1b[0 q") << int(TerminalCursorShape::Block) << true;
    QTest::newRow("steady block") << QByteArray("\x1b[2 q") << int(TerminalCursorShape::Block) << false;
    QTest::newRow("underline") << QByteArray("\x1b[4 q") << int(TerminalCursorShape::Underline) << false;
    QTest::newRow("blinking bar") << QByteArray("\x1b[5 q") << int(TerminalCursorShape::Bar) << true;
    QTest::newRow("steady bar") << QByteArray("\x1b[6 q") << int(TerminalCursorShape::Bar) << false;
    // An unknown DECSCUSR parameter leaves the steady bar that the earlier one set.
    QTest::newRow("unknown kept") << QByteArray("\x1b[6 q\x1b[9 q") << int(TerminalCursorShape::Bar)
                                  << false;
    QTest::newRow("reset") << QByteArray("\x1b[6 q\x1b"
                                         "c")
                           << int(TerminalCursorShape::Block) << false;
}

void tst_TerminalSequences::cursorShapes()
{
    QFETCH(QByteArray, input);
    TerminalEngine e(10, 2);
    e.feed(input);
    QTEST(int(e.cursorShape()), "shape");
    QTEST(e.isCursorBlinking(), "blinks");
}

// Mode 2026 holds no change signals back: ending it alone emits contentChanged, and so does a new
// cursor shape.
void tst_TerminalSequences::synchronizedOutputIsAMode()
{
    TerminalEngine e(10, 2);
    int changes = 0;
    connect(&e, &TerminalEngine::contentChanged, this, [&] { ++changes; });
    e.feed("\x1b[?2026hframe");
    QVERIFY(e.isSynchronizedOutput());
    // The end of the frame alone still tells the view to show it.
    changes = 0;
    e.feed("\x1b[?2026l");
    QVERIFY(!e.isSynchronizedOutput());
    QCOMPARE(changes, 1);
    QCOMPARE(trimmedRow(e, 0), QStringLiteral("frame"));
    // So does a new cursor shape.
    e.feed("\x1b[4 q");
    QCOMPARE(changes, 2);
}

// Runs the tests without a GUI application, as the engine needs no window.
QTEST_GUILESS_MAIN(tst_TerminalSequences)
#include "tst_TerminalSequences.moc"
