#include "terminal/TerminalCellColors.h"

#include <QTest>

using namespace wendlark;

Q_DECLARE_METATYPE(wendlark::TerminalColor)

class tst_TerminalCellColors : public QObject {
    Q_OBJECT

private slots:
    void light_data();
    void light();
    void darkDrawsTheCellsOwnColours();
};

namespace {

TerminalCell cellOf(TerminalColor fg, TerminalColor bg, bool bold = false)
{
    TerminalCell cell;
    cell.codepoint = 'x';
    cell.fg = fg;
    cell.bg = bg;
    cell.bold = bold;
    return cell;
}

constexpr TerminalColor kDefault{};
constexpr TerminalColor ix(uint8_t i) { return TerminalColor::indexed(i); }

} // namespace

void tst_TerminalCellColors::light_data()
{
    QTest::addColumn<TerminalColor>("fg");
    QTest::addColumn<TerminalColor>("bg");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<TerminalColor>("drawnFg");
    QTest::addColumn<TerminalColor>("drawnBg");

    QTest::newRow("white text") << ix(7) << kDefault << false << kDefault << kDefault;
    QTest::newRow("bright white text") << ix(15) << kDefault << false << kDefault << kDefault;
    QTest::newRow("black background") << kDefault << ix(0) << false << kDefault << ix(7);
    QTest::newRow("dark grey background") << kDefault << ix(8) << false << kDefault << ix(7);
    QTest::newRow("white on dark grey") << ix(7) << ix(8) << false << kDefault << ix(7);
    QTest::newRow("bold white stays") << ix(7) << kDefault << true << ix(7) << kDefault;
    QTest::newRow("bold keeps the background rule") << ix(15) << ix(0) << true << ix(15) << ix(7);
    QTest::newRow("default colours stay") << kDefault << kDefault << false << kDefault << kDefault;
    QTest::newRow("other text stays") << ix(1) << kDefault << false << ix(1) << kDefault;
    QTest::newRow("black text stays") << ix(0) << kDefault << false << ix(0) << kDefault;
    QTest::newRow("other background stays") << kDefault << ix(1) << false << kDefault << ix(1);
    QTest::newRow("white background stays") << kDefault << ix(7) << false << kDefault << ix(7);
    QTest::newRow("cube white text stays") << ix(231) << kDefault << false << ix(231) << kDefault;
    QTest::newRow("true colour white stays") << TerminalColor::rgb(255, 255, 255) << TerminalColor::rgb(0, 0, 0)
                                             << false << TerminalColor::rgb(255, 255, 255)
                                             << TerminalColor::rgb(0, 0, 0);
}

void tst_TerminalCellColors::light()
{
    QFETCH(TerminalColor, fg);
    QFETCH(TerminalColor, bg);
    QFETCH(bool, bold);
    QFETCH(TerminalColor, drawnFg);
    QFETCH(TerminalColor, drawnBg);
    const TerminalCellColors drawn = colorsForAppearance(cellOf(fg, bg, bold), Appearance::light);
    QVERIFY(drawn.fg == drawnFg);
    QVERIFY(drawn.bg == drawnBg);
}

void tst_TerminalCellColors::darkDrawsTheCellsOwnColours()
{
    for (const TerminalCell &cell : {cellOf(ix(7), ix(0)), cellOf(ix(15), ix(8)), cellOf(ix(7), kDefault, true)})
        QVERIFY((colorsForAppearance(cell, Appearance::dark) == TerminalCellColors{cell.fg, cell.bg}));
}

QTEST_GUILESS_MAIN(tst_TerminalCellColors)
#include "tst_TerminalCellColors.moc"
