/*
 * Data-driven checks of the pure NotesViewRules functions: the one-line preview of a note's text,
 * the relative age phrase, how many grid columns fit a width and how wide each is, the menu band's
 * height and fade, and the wording of titles and the delete alert. Each test pairs a _data method
 * with a body. The _data method declares columns and rows through QTest::addColumn and newRow. The
 * body fetches one row with QFETCH and compares the function's result, and QtTest runs it once per
 * row. No widgets are built, so the GUI-less test main is enough.
 */
#include "notes/NotesViewRules.h"

#include <QTest>

using namespace wendlark;
using namespace wendlark::NotesViewRules;

class tst_NotesViewRules : public QObject {
    Q_OBJECT

private slots:
    void preview_data();
    void preview();
    void relative_data();
    void relative();
    void gridColumnsFit_data();
    void gridColumnsFit();
    void bandHeights_data();
    void bandHeights();
    void titlesAndAlert_data();
    void titlesAndAlert();
};

// The rows fix the preview rule. The text is split at every kind of line break, each piece is
// trimmed of whitespace (tabs, no-break and em spaces included), empty pieces are dropped and the
// rest are joined with two spaces. For example, "alpha\n\n  beta \r\ngamma" becomes "alpha  beta
// gamma".
void tst_NotesViewRules::preview_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("preview");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("one word") << QStringLiteral("word") << QStringLiteral("word");
    QTest::newRow("blank lines and CR LF")
        << QStringLiteral("alpha\n\n  beta \r\ngamma") << QStringLiteral("alpha  beta  gamma");
    QTest::newRow("tabs and no-break spaces trimmed")
        << QStringLiteral("\t a\u00a0\n\u2003b\t") << QStringLiteral("a  b");
    // Next line, line separator, paragraph separator, vertical tab, form feed and a lone carriage
    // return each count as a break, so seven pieces come out.
    QTest::newRow("every line break on its own") << QStringLiteral("a\u0085b\u2028c\u2029d\x0b"
                                                                   "e\x0c"
                                                                   "f\rg")
                                                 << QStringLiteral("a  b  c  d  e  f  g");
    // Text made only of whitespace and breaks gives an empty preview, the same as empty text.
    QTest::newRow("only blanks") << QStringLiteral(" \n\t\r\n ") << QString();
    QTest::newRow("inner spaces kept") << QStringLiteral("two  words") << QStringLiteral("two  words");
    // A 500-character line comes back whole, so the rule itself does no truncation.
    QTest::newRow("no length limit") << QString(500, QLatin1Char('x')) << QString(500, QLatin1Char('x'));
}

void tst_NotesViewRules::preview()
{
    QFETCH(QString, content);
    QFETCH(QString, preview);
    QCOMPARE(previewText(content), preview);
}

// Each row gives the age in seconds and the phrase expected. The count is rounded down within its
// unit, so 3599 seconds reads "59 min. ago", not 60, and 14 days reads "2 wk. ago".
void tst_NotesViewRules::relative_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("phrase");
    QTest::newRow("same moment") << qint64(0) << QStringLiteral("now");
    QTest::newRow("seconds") << qint64(42) << QStringLiteral("42 sec. ago");
    QTest::newRow("a minute") << qint64(60) << QStringLiteral("1 min. ago");
    QTest::newRow("minutes round down") << qint64(60 * 59 + 59) << QStringLiteral("59 min. ago");
    QTest::newRow("hours") << qint64(3600 * 5) << QStringLiteral("5 hr. ago");
    QTest::newRow("a day") << qint64(86400) << QStringLiteral("1 day ago");
    QTest::newRow("days") << qint64(86400 * 3) << QStringLiteral("3 days ago");
    QTest::newRow("weeks") << qint64(86400 * 14) << QStringLiteral("2 wk. ago");
    QTest::newRow("months") << qint64(86400 * 65) << QStringLiteral("2 mo. ago");
    QTest::newRow("years") << qint64(86400 * 800) << QStringLiteral("2 yr. ago");
    // A clock set back after the save.
    QTest::newRow("future") << qint64(-7200) << QStringLiteral("in 2 hr.");
}

void tst_NotesViewRules::relative()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, phrase);
    // A fixed UTC instant keeps the result independent of the machine's zone and clock. The saved
    // time is found by stepping back secondsAgo from it, so a negative value lies in the future.
    const QDateTime now(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    QCOMPARE(relativeTime(now.addSecs(-secondsAgo), now), phrase);
}

// Expected counts follow the largest n with n*152 + (n-1)*12 <= width - 32, at least one column,
// and the room inside the padding, less the gaps, is shared evenly. For 700: 668 is left, 4
// columns need 644 and 5 need 808, so each of the 4 columns is (668 - 36) / 4 = 158 wide.
void tst_NotesViewRules::gridColumnsFit_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("columnWidth");
    // 2 x 16 outer padding, columns of at least 152, 12 apart.
    QTest::newRow("narrower than one card") << qreal(100) << 1 << qreal(68);
    // A single column takes all the width inside the 16-pixel padding on each side, even below the
    // 152 minimum: 100 gives 68, and 184 gives exactly 152.
    QTest::newRow("exactly one") << qreal(184) << 1 << qreal(152);
    // Two 152 columns, one 12 gap and 32 of padding need 348. At 347 only one column fits, 347 -
    // 32 = 315 wide, and at 348 two columns of exactly 152 fit.
    QTest::newRow("just short of two")
        << qreal((2 * 152 + 12 + 32) - 1) << 1 << qreal((2 * 152 + 12 + 32) - 1 - 32);
    QTest::newRow("exactly two") << qreal((2 * 152 + 12 + 32)) << 2 << qreal(152);
    QTest::newRow("wide: leftover shared") << qreal(700) << 4 << qreal((700 - 32 - 36) / 4.0);
}

void tst_NotesViewRules::gridColumnsFit()
{
    QFETCH(qreal, width);
    QFETCH(int, columns);
    QFETCH(qreal, columnWidth);
    QCOMPARE(gridColumns(width), columns);
    QCOMPARE(gridColumnWidth(width), columnWidth);
}

// The rows expect the grid band to follow the measured content height, held between 152 and 162,
// and the list band to stay at 162. The fade shows only when content is strictly taller than 162,
// so content of exactly 162 gets none. Four list rows are expected to measure 153.5, which the
// grid band takes as it is.
void tst_NotesViewRules::bandHeights_data()
{
    QTest::addColumn<qreal>("content");
    QTest::addColumn<qreal>("grid");
    QTest::addColumn<qreal>("list");
    QTest::addColumn<bool>("fade");
    QTest::newRow("nothing measured yet") << qreal(0) << qreal(152) << qreal(162) << false;
    QTest::newRow("four rows") << listContentHeight(4) << qreal(153.5) << qreal(162) << false;
    QTest::newRow("five rows") << listContentHeight(5) << qreal(162) << qreal(162) << true;
    QTest::newRow("exactly the band") << qreal(162) << qreal(162) << qreal(162) << false;
    // Two rows of 120-high cards, one 12 gap and 32 of padding measure 284, above 162, so the band
    // is capped and fades.
    QTest::newRow("two rows of cards") << qreal(2 * 120 + 12 + 32) << qreal(162) << qreal(162) << true;
}

void tst_NotesViewRules::bandHeights()
{
    QFETCH(qreal, content);
    QFETCH(qreal, grid);
    QFETCH(qreal, list);
    QFETCH(bool, fade);
    QCOMPARE(gridBandHeight(content), grid);
    QCOMPARE(listBandHeight(content), list);
    QCOMPARE(showsFade(content), fade);
}

// An empty or absent title displays as Untitled, while a title of spaces is kept as typed and
// markup stays literal text.
void tst_NotesViewRules::titlesAndAlert_data()
{
    QTest::addColumn<std::optional<QString>>("title");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");
    const QString tail = QStringLiteral("\" will be deleted. This can't be undone.");
    QTest::newRow("titled") << std::optional<QString>(QStringLiteral("Groceries"))
                            << QStringLiteral("Groceries") << QStringLiteral("\"Groceries") + tail;
    QTest::newRow("empty title") << std::optional<QString>(QString()) << QStringLiteral("Untitled")
                                 << QStringLiteral("\"Untitled") + tail;
    QTest::newRow("spaces stay blank") << std::optional<QString>(QStringLiteral("   "))
                                       << QStringLiteral("   ") << QStringLiteral("\"   ") + tail;
    QTest::newRow("nothing pending")
        << std::optional<QString>() << QStringLiteral("Untitled") << QStringLiteral("\"Untitled") + tail;
    QTest::newRow("markup is text") << std::optional<QString>(QStringLiteral("<b>x</b>"))
                                    << QStringLiteral("<b>x</b>") << QStringLiteral("\"<b>x</b>") + tail;
}

void tst_NotesViewRules::titlesAndAlert()
{
    QFETCH(std::optional<QString>, title);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    // displayTitle gets value_or's empty string for the absent case, while deleteMessage receives
    // the optional itself, so both paths must end in Untitled.
    QCOMPARE(displayTitle(title.value_or(QString())), shown);
    QCOMPARE(deleteMessage(title), message);
}

QTEST_GUILESS_MAIN(tst_NotesViewRules)
#include "tst_NotesViewRules.moc"
