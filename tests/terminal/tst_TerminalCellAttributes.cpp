// What cells keep beyond their character and colours: the underline colour (SGR 58), links
// (OSC 8), the cells a grapheme cluster goes on over, and double-size lines; and the clipboard a
// program may set but never read (OSC 52).
#include "terminal/TerminalEngine.h"
#include "terminal/TerminalReplay.h"

#include <QSignalSpy>
#include <QTest>

using namespace wendlark;

namespace {

// Returns the cell at a displayed row and column. When the row is missing or the column lies past
// the row's cells, it returns a shared default cell, so lookups past the end read as blank instead
// of failing.
const TerminalCell &cellAt(const TerminalEngine &e, int row, int column)
{
    // Static, so the reference handed back stays valid after the call returns.
    static const TerminalCell blank;
    const TerminalRow *r = e.displayedRow(row);
    return r && column < r->size() ? r->cells[size_t(column)] : blank;
}

TerminalColor underlineAt(const TerminalEngine &e, int row, int column)
{
    // A cell holds only a number into the engine's extras table, and at() turns that number into
    // the entry with the underline colour and link. A plain cell's number is 0, and the tests
    // expect its entry to give a default colour and no link.
    return e.cellExtras().at(cellAt(e, row, column).extras()).underline;
}

QByteArray linkAt(const TerminalEngine &e, int row, int column)
{
    return e.cellExtras().at(cellAt(e, row, column).extras()).link;
}

QByteArray link(const QByteArray &uri)
{
    // An OSC 8 hyperlink with empty parameters, ended by ST. An empty uri closes the link that is
    // open.
    return "\x1b]8;;" + uri + "\x1b\\";
}

const QByteArray kThumb = "\xf0\x9f\x91\x8d"; // U+1F44D
const QByteArray kTone = "\xf0\x9f\x8f\xbd"; // U+1F3FD
const QByteArray kFlag = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"; // DE
const QByteArray kFamily = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";

} // namespace

class tst_TerminalCellAttributes : public QObject {
    Q_OBJECT

private slots:
    void underlineColour_data();
    void underlineColour();
    void links_data();
    void links();
    void clusterCells_data();
    void clusterCells();
    void lineSizes_data();
    void lineSizes();
    void rectangleAttributes_data();
    void rectangleAttributes();
    void attributesSurviveScrollbackAndReplay();
    void linksBeyondTheNumbersAreDroppedNeverMixedUp();
    void clipboardIsSetButNeverRead_data();
    void clipboardIsSetButNeverRead();
};

void tst_TerminalCellAttributes::underlineColour_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<uint32_t>("kindAndValue"); // 0 default, 0x1000000 | index, 0x2000000 | rgb
    QTest::addColumn<int>("underline"); // the cell's underline style

    // Worked example for the packed column: index 196 is 0xC4, giving 0x10000C4. rgb 10, 20, 30
    // packs as 0x0A141E under kind 2, giving 0x20A141E. The style column is 1 for SGR 4, 3 for 4:3
    // and 2 for 21.
    QTest::newRow("58;5;n") << QByteArray("\x1b[4;58;5;196mx") << 0x10000C4u << 1;
    QTest::newRow("58;2;r;g;b") << QByteArray("\x1b[4;58;2;10;20;30mx") << 0x20A141Eu << 1;
    QTest::newRow("58:5:n") << QByteArray("\x1b[4:3;58:5:9mx") << 0x1000009u << 3;
    // Colon sub-parameters are read both with and without the empty colour-space field after 2,
    // and the 58 group may come before the 4.
    QTest::newRow("58:2::r:g:b") << QByteArray("\x1b[58:2::255:100:0;4mx") << 0x2FF6400u << 1;
    QTest::newRow("58:2:r:g:b") << QByteArray("\x1b[58:2:1:2:3;21mx") << 0x2010203u << 2;
    // SGR 59 and SGR 0 put the colour back to default. After 0 the 4 that follows still
    // underlines.
    QTest::newRow("59 resets") << QByteArray("\x1b[4;58;5;1;59mx") << 0u << 1;
    QTest::newRow("SGR 0 resets") << QByteArray("\x1b[58;5;1m\x1b[0;4mx") << 0u << 1;
    // The colour is stored even when no underline style is set. Parameters after a complete 58
    // group are still applied.
    QTest::newRow("kept without an underline") << QByteArray("\x1b[58;5;2mx") << 0x1000002u << 0;
    QTest::newRow("what follows 58 is read") << QByteArray("\x1b[58;5;3;1;4mx") << 0x1000003u << 1;
    // DECSC saves the colour, and DECRC brings it back after SGR 0 cleared it. The literal is
    // split because a hex escape would otherwise take the following digit into itself.
    QTest::newRow("DECSC and DECRC keep it") << QByteArray("\x1b[4;58;5;4m\x1b"
                                                           "7\x1b[0m\x1b"
                                                           "8x")
                                             << 0x1000004u << 1;
}

void tst_TerminalCellAttributes::underlineColour()
{
    QFETCH(QByteArray, input);
    QFETCH(uint32_t, kindAndValue);
    TerminalEngine e(10, 2);
    e.feed(input);
    // Rebuilds the expected colour from the packed column. The top byte chooses default, indexed
    // or rgb, and the low three bytes give the index or the red, green and blue.
    const TerminalColor expected = kindAndValue == 0 ? TerminalColor()
                                 : kindAndValue >> 24 == 1
                                     ? TerminalColor::indexed(uint8_t(kindAndValue))
                                     : TerminalColor::rgb(uint8_t(kindAndValue >> 16),
                                                          uint8_t(kindAndValue >> 8),
                                                          uint8_t(kindAndValue));
    QCOMPARE(underlineAt(e, 0, 0), expected);
    QTEST(int(cellAt(e, 0, 0).underline), "underline");
    // The text around it is unchanged: plain cells carry no underline colour.
    e.feed("\x1b[0my");
    QCOMPARE(underlineAt(e, 0, 1), TerminalColor());
    QCOMPARE(e.displayedRowText(0).trimmed(), QStringLiteral("xy"));
}

void tst_TerminalCellAttributes::links_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("links"); // of the first cells of row 0

    // Each list gives the link of row 0's first cells in order, and an empty entry means no link.
    // Cells past the end of the list are not checked.
    QTest::newRow("opened and closed")
        << QByteArray("a" + link("https://example.org/") + "bc" + link("") + "d")
        << QByteArrayList{"", "https://example.org/", "https://example.org/", ""};
    // The id parameter and a BEL terminator leave the uri as it is read in the ST form.
    QTest::newRow("with an id") << QByteArray("\x1b]8;id=7;file:///tmp/x\x07xy\x1b]8;;\x07")
                                << QByteArrayList{"file:///tmp/x", "file:///tmp/x", ""};
    // SGR resets leave the link open, because the link is kept apart from the graphic rendition.
    QTest::newRow("SGR 0 keeps it open") << QByteArray(link("http://a/") + "\x1b[1mx\x1b[0my")
                                         << QByteArrayList{"http://a/", "http://a/"};
    // A colour and an underline colour in the same cell do not stop a second link from replacing
    // the first for the next character.
    QTest::newRow("with a colour and an underline colour")
        << QByteArray(link("http://a/") + "\x1b[31;58;5;2mx" + link("http://b/") + "y")
        << QByteArrayList{"http://a/", "http://b/"};
    // Both cells of a wide character carry the link.
    QTest::newRow("on a wide character")
        << QByteArray(link("http://w/") + "\xe4\xb8\x80" + link("") + "z")
        << QByteArrayList{"http://w/", "http://w/", ""};
    // Cells blanked by EL and ECH carry no link, even while a link is still open.
    QTest::newRow("an erase leaves no link")
        << QByteArray(link("http://a/") + "x\x1b[K\x1b[2X") << QByteArrayList{"http://a/", ""};
    // RIS ends the open link, so the x after it has none. The literal is split because c is a hex
    // digit and would join the escape.
    QTest::newRow("RIS closes it") << QByteArray(link("http://a/")
                                                 + "\x1b"
                                                   "cx")
                                   << QByteArrayList{""};
    // A uri longer than kMaxLinkBytes leaves the cell with no link at all, not with a shortened
    // one.
    QTest::newRow("too long is not kept")
        << QByteArray(link("http://a/" + QByteArray(TerminalCellExtras::kMaxLinkBytes, 'x')) + "x")
        << QByteArrayList{""};
}

void tst_TerminalCellAttributes::links()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, links);
    TerminalEngine e(10, 2);
    e.feed(input);
    for (int c = 0; c < links.size(); ++c)
        QCOMPARE(linkAt(e, 0, c), links[c]);
}

void tst_TerminalCellAttributes::clusterCells_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArrayList>("writes");
    // Per cell of row `row`: '.' a cell of its own, '+' goes on with the cluster before it,
    // '-' a wide character's right half.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QPoint>("cursor");

    using W = QByteArrayList;
    const QSize s(12, 3);
    // Worked example: the thumb takes cells 0 and 1, and the tone joins it as a second wide pair
    // on cells 2 and 3. The x lands on cell 4, leaving the cursor at column 5.
    QTest::newRow("skin tone") << s << W{kThumb + kTone + "x"} << 0 << ".-+-." << QPoint(5, 0);
    QTest::newRow("flag") << s << W{kFlag + "x"} << 0 << ".+." << QPoint(3, 0);
    QTest::newRow("family") << s << W{kFamily + "x"} << 0 << ".-+-+-." << QPoint(7, 0);
    // Splitting a cluster across feed calls, even inside one character's UTF-8 bytes, gives the
    // same cells as a single write. The join therefore reaches back across calls.
    QTest::newRow("skin tone in a later write")
        << s << W{kThumb, kTone, "x"} << 0 << ".-+-." << QPoint(5, 0);
    QTest::newRow("flag in two writes")
        << s << W{kFlag.left(4), kFlag.mid(4), "x"} << 0 << ".+." << QPoint(3, 0);
    QTest::newRow("family split inside a character")
        << s << W{kFamily.left(9), kFamily.mid(9)} << 0 << ".-+-+-" << QPoint(6, 0);
    // The tone's cells end at the last column; the cursor waits there.
    QTest::newRow("skin tone ending at the last column, in two writes")
        << QSize(6, 3) << W{"ab" + kThumb, kTone} << 0 << "...-+-" << QPoint(4, 0);
    // Both flag halves take narrow cells here, 2 and 3, and the cursor waits on the last column
    // instead of wrapping.
    QTest::newRow("flag ending at the last column, in two writes")
        << QSize(4, 3) << W{"ab" + kFlag.left(4), kFlag.mid(4)} << 0 << "...+" << QPoint(3, 0);
    QTest::newRow("two flags are two clusters") << s << W{kFlag + kFlag} << 0 << ".+.+" << QPoint(4, 0);
    // The cursor move (row 1, column 5, which is index 4) ends the join, so the tone starts its
    // own wide pair at index 4 instead of joining the thumb.
    QTest::newRow("a character after a cursor move joins nothing")
        << s << W{kThumb + "\x1b[1;5H" + kTone} << 0 << ".-...-" << QPoint(6, 0);
    // The backspace returns to cell 1, and B overwrites the flag's second half there, so that cell
    // no longer joins anything.
    QTest::newRow("rewriting the cell ends the join")
        << s << W{kFlag, "\bB"} << 0 << ".." << QPoint(2, 0);
    // With mode 2027 the whole cluster sits in one wide pair instead of one pair per part, so the
    // x follows at column 2.
    QTest::newRow("mode 2027 keeps the cluster in one cell")
        << s << W{"\x1b[?2027h" + kThumb, kTone + "x"} << 0 << ".-." << QPoint(3, 0);
}

void tst_TerminalCellAttributes::clusterCells()
{
    QFETCH(QSize, size);
    QFETCH(QByteArrayList, writes);
    QFETCH(int, row);
    QFETCH(QString, cells);
    TerminalEngine e(size.width(), size.height());
    for (const QByteArray &w : writes)
        e.feed(w);
    QString seen;
    for (int c = 0; c < cells.size(); ++c) {
        const TerminalCell &cell = cellAt(e, row, c);
        // Each cell becomes one symbol of the notation in the column comment above: '-' for width
        // 0, '+' if it joins the cluster before it, otherwise '.'.
        seen += cell.width == 0 ? u'-' : cell.joinsCluster() ? u'+' : u'.';
    }
    QCOMPARE(seen, cells);
    QTEST(QPoint(e.cursorColumn(), e.cursorRow()), "cursor");
    // Copy gives the cluster whole, in its order.
    const QString text = QString::fromUtf8(writes.join());
    // Only writes with no escape or backspace can be compared as text, because those move the
    // cursor or overwrite cells.
    if (!text.contains(u'\x1b') && !text.contains(u'\b'))
        QVERIFY(e.displayedRowText(row).startsWith(text));
}

void tst_TerminalCellAttributes::lineSizes_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<int>>("sizes"); // TerminalLineSize of rows 0-3

    // TerminalLineSize is compared as an int here: 0 single, 1 double width, 2 double-height top
    // and 3 double-height bottom, matching how the rows' names pair them.
    QTest::newRow("DECDWL") << QByteArray("\x1b#6") << QList<int>{1, 0, 0, 0};
    QTest::newRow("DECDHL top and bottom")
        << QByteArray("\x1b#3top\r\n\x1b#4top") << QList<int>{2, 3, 0, 0};
    QTest::newRow("DECSWL") << QByteArray("\x1b#6\x1b#5") << QList<int>{0, 0, 0, 0};
    // Worked example: DECDWL goes on row index 1. A line feed on the bottom row (index 3) scrolls
    // everything up by one, so the double width ends up on row 0.
    QTest::newRow("moves with a scroll")
        << QByteArray("\x1b[2;1H\x1b#6\x1b[4;1H\n") << QList<int>{1, 0, 0, 0};
    // IL at row 0 pushes the double-height top line down to row 1, and its size goes with it.
    QTest::newRow("moves with an inserted line") << QByteArray("\x1b#3\x1b[L") << QList<int>{0, 2, 0, 0};
    // Erasing inside a line, however much, never changes the line's size.
    QTest::newRow("EL and ECH keep the line's size")
        << QByteArray("\x1b[2;1H\x1b#6\x1b[2K\n\x1b#3\x1b[K\n\x1b#4\x1b[80X") << QList<int>{0, 1, 2, 3};
    // ED from the cursor resets only lines it erases whole. After the CR the cursor is at column 0
    // of row 1, so row 1 loses its size while row 0 stays double width.
    QTest::newRow("a line ED erases whole is single again")
        << QByteArray("\x1b#6\n\x1b#6\r\x1b[J") << QList<int>{1, 0, 0, 0};
    QTest::newRow("ED 2 makes all single")
        << QByteArray("\x1b#6\n\x1b#3\x1b[2J") << QList<int>{0, 0, 0, 0};
    QTest::newRow("DECALN makes all single") << QByteArray("\x1b#6\x1b#8") << QList<int>{0, 0, 0, 0};
    QTest::newRow("RIS") << QByteArray("\x1b#6\x1b"
                                       "c")
                         << QList<int>{0, 0, 0, 0};
}

void tst_TerminalCellAttributes::lineSizes()
{
    QFETCH(QByteArray, input);
    QFETCH(QList<int>, sizes);
    TerminalEngine e(10, 4);
    e.feed(input);
    QList<int> seen;
    for (int r = 0; r < 4; ++r)
        seen.append(int(e.displayedRow(r)->lineSize));
    QCOMPARE(seen, sizes);
}

void tst_TerminalCellAttributes::rectangleAttributes_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("rows"); // per cell: bold 1 | underline 2 | blink 4 | inverse 8

    const QByteArray text = "abcdef\r\nghijkl";
    // Worked example: DECCARA with rows 1 to 2, columns 3 to 4 and attribute 1 (bold) covers a
    // stream by default. It runs from index 2 to the end of row 0 and from the start of row 1 to
    // index 3, giving 001111 and 111100.
    QTest::newRow("DECCARA goes by lines")
        << text + "\x1b[1;3;2;4;1$r" << QStringList{"001111", "111100"};
    // Mode 69 turns on left and right margins, DECSLRM sets them to columns 2 to 5, and origin
    // mode counts columns from the left margin. The stream runs from index 2 to the right margin
    // at 4 on row 0, and from the left margin at 1 to index 2 on row 1.
    QTest::newRow("DECCARA by lines between the margins in origin mode")
        << text + "\x1b[?69h\x1b[2;5s\x1b[?6h\x1b[1;2;2;2;1$r" << QStringList{"001110", "011000"};
    // DECSACE 2 makes the extent a rectangle, so only indices 2 and 3 of both rows change. They
    // gain bold and underline, 1 | 2 = 3.
    QTest::newRow("DECCARA in a rectangle (DECSACE 2)")
        << text + "\x1b[2*x\x1b[1;3;2;4;1;4$r" << QStringList{"003300", "003300"};
    // Attribute 0 clears all attributes, and only indices 0 and 1 of row 0 lie in the rectangle.
    QTest::newRow("DECCARA 0 ends them")
        << QByteArray("\x1b[1;4mabcdef\x1b[2*x\x1b[1;1;1;2;0$r") << QStringList{"003333", "000000"};
    // DECRARA with 7 toggles inverse. The first two cells were inverse and lose it, while c and d
    // gain it.
    QTest::newRow("DECRARA flips them")
        << QByteArray("\x1b[7mab\x1b[0mcd\x1b[2*x\x1b[1;1;1;4;7$t") << QStringList{"008800", "000000"};
}

void tst_TerminalCellAttributes::rectangleAttributes()
{
    QFETCH(QByteArray, input);
    TerminalEngine e(6, 2);
    e.feed(input);
    QStringList rows;
    for (int r = 0; r < 2; ++r) {
        QString row;
        for (int c = 0; c < 6; ++c) {
            const TerminalCell cell = cellAt(e, r, c);
            const int bits = (cell.bold ? 1 : 0) | (cell.underline ? 2 : 0) | (cell.blink ? 4 : 0)
                           | (cell.inverse ? 8 : 0);
            // One hex digit per cell, in the same form as the expected strings.
            row += QString::number(bits, 16);
        }
        rows << row;
    }
    QTEST(rows, "rows");
}

// Scrolled into the scrollback and replayed to a terminal that comes later, cells keep their
// underline colour, link and cluster; a double-width line stays double.
void tst_TerminalCellAttributes::attributesSurviveScrollbackAndReplay()
{
    TerminalEngine e(12, 3);
    // Worked example: with 3 rows, the double-width line, the linked and underlined line and the
    // blank line under them are pushed out by the four line feeds. That leaves 3 lines in
    // scrollback, which check() reads from the first line kept.
    e.feed("\x1b#6wide\r\n\x1b[4:3;58:2::1:2:3m" + link("https://example.org/a") + "ab" + link("")
           + "\x1b[0m " + kThumb + kTone + "\r\n\r\n\r\n\r\n");
    QCOMPARE(e.primaryGrid().scrollbackCount(), 3);
    auto check = [](const TerminalEngine &t, qint64 first) {
        const TerminalGrid &g = t.primaryGrid();
        QCOMPARE(g.line(first)->lineSize, TerminalLineSize::DoubleWidth);
        const TerminalRow &row = *g.line(first + 1);
        const TerminalCellExtras::Entry &entry = t.cellExtras().at(row.cells[0].extras());
        QCOMPARE(entry.link, QByteArray("https://example.org/a"));
        QCOMPARE(entry.underline, TerminalColor::rgb(1, 2, 3));
        QCOMPARE(int(row.cells[1].underline), 3);
        // Cell 2 is the space written after SGR 0 and the closed link, so its extras number is 0.
        // The thumb starts at cell 3, and the tone, which joins it, starts at cell 5.
        QCOMPARE(row.cells[2].extras(), 0u);
        QVERIFY(!row.cells[3].joinsCluster());
        QVERIFY(row.cells[5].joinsCluster());
    };
    check(e, e.primaryGrid().firstLine());

    TerminalEngine returning(12, 3);
    // The first engine is encoded and fed to a fresh engine of the same size, which must rebuild
    // the same scrollback count and everything check() looks at.
    returning.feed(TerminalReplay::encode(e, 1 << 20));
    QCOMPARE(returning.primaryGrid().scrollbackCount(), 3);
    check(returning, returning.primaryGrid().firstLine());
}

// Cells name their link by a number with room for about a thousand: numbers no cell holds any
// more are given again, and a link that finds none free is dropped, never given another's.
void tst_TerminalCellAttributes::linksBeyondTheNumbersAreDroppedNeverMixedUp()
{
    const int kept = int(TerminalCell::kMaxExtras);
    TerminalEngine e(20, 2, nullptr, kept + 10);
    auto uri = [](int i) { return "http://h/" + QByteArray::number(i); };
    // Each line gets a link of its own, so every number a link can take is held by a line still
    // kept. The link fed after them then finds none free.
    for (int i = 0; i < kept; ++i)
        e.feed(link(uri(i)) + "x" + link("") + "\r\n");
    e.feed(link(uri(kept)) + "y" + link(""));
    const qint64 first = e.primaryGrid().firstLine();
    const TerminalGrid &g = e.primaryGrid();
    // Samples every 97th line to check that the early links still give their own uri and were not
    // handed to a later one.
    for (int i = 0; i < kept; i += 97)
        QCOMPARE(e.cellExtras().at(g.line(first + i)->cells[0].extras()).link, uri(i));
    // The cursor's row holds the link that found no number, so its cell has none.
    QCOMPARE(linkAt(e, e.cursorRow(), 0), QByteArray());

    // Once the scrollback is gone, so are the numbers its cells held.
    e.feed("\x1b[3J\x1b[2J\x1b[H" + link(uri(kept + 1)) + "z");
    QCOMPARE(linkAt(e, 0, 0), uri(kept + 1));
}

void tst_TerminalCellAttributes::clipboardIsSetButNeverRead_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("set");

    // The data is base64 of UTF-8 text. The targets may be empty, and ST may end the command as
    // well as BEL.
    QTest::newRow("set") << QByteArray("\x1b]52;c;aGVsbG8g4oCU\x07") << QStringList{u"hello \u2014"_qs};
    QTest::newRow("set, ended by ST, empty targets")
        << QByteArray("\x1b]52;;eA==\x1b\\") << QStringList{"x"};
    // A ? query, data that is not base64 and empty data each set nothing.
    QTest::newRow("a query is not answered") << QByteArray("\x1b]52;c;?\x07") << QStringList{};
    QTest::newRow("not base64") << QByteArray("\x1b]52;c;!!!\x07") << QStringList{};
    QTest::newRow("empty") << QByteArray("\x1b]52;c;\x07") << QStringList{};
    // The limit counts decoded bytes: one byte over kMaxClipboardBytes is refused, and exactly
    // that many are set.
    const QByteArray large(TerminalEngine::kMaxClipboardBytes + 1, 'a');
    QTest::newRow("too large") << QByteArray("\x1b]52;c;" + large.toBase64() + "\x07") << QStringList{};
    const QByteArray largest(TerminalEngine::kMaxClipboardBytes, 'a');
    QTest::newRow("the largest") << QByteArray("\x1b]52;c;" + largest.toBase64() + "\x07")
                                 << QStringList{QString::fromLatin1(largest)};
}

void tst_TerminalCellAttributes::clipboardIsSetButNeverRead()
{
    QFETCH(QByteArray, input);
    TerminalEngine e(10, 2);
    QStringList set;
    QByteArray replies;
    connect(&e, &TerminalEngine::clipboardTextSet, this, [&](const QString &t) { set.append(t); });
    connect(&e, &TerminalEngine::bytesForProgram, this, [&](const QByteArray &b) { replies += b; });
    // The status report after it is the marker: what the command answers would come before it.
    e.feed(input + "\x1b[5n");
    QTEST(set, "set");
    // Only the status answer comes back, so nothing was sent for the OSC 52 command.
    QCOMPARE(replies, QByteArray("\x1b[0n"));
}

QTEST_GUILESS_MAIN(tst_TerminalCellAttributes)
#include "tst_TerminalCellAttributes.moc"
