/*
 * Checks colorsForAppearance, which chooses the colours a cell is drawn with. In the light
 * appearance, indexed white (7) and bright white (15) text falls back to the default foreground,
 * and indexed black (0) or dark grey (8) backgrounds become white (7). The dark appearance returns
 * what the cell asked for. The data slot builds each case once per weight, and drawnColours builds
 * a cell from the row and compares both drawn colours.
 */
#include "terminal/TerminalCellColors.h"

#include <QTest>

using namespace wendlark;

// Registers TerminalColor so that QTest columns and QFETCH can hold it.
Q_DECLARE_METATYPE(wendlark::TerminalColor)

class tst_TerminalCellColors : public QObject {
    Q_OBJECT

private slots:
    void drawnColours_data();
    void drawnColours();
};

namespace {

// Builds a cell with the given colours and weight. The character x is only there so the cell is
// not empty.
TerminalCell cellOf(TerminalColor fg, TerminalColor bg, bool bold)
{
    TerminalCell cell;
    cell.codepoint = 'x';
    cell.fg = fg;
    cell.bg = bg;
    cell.bold = bold;
    return cell;
}

// The default-constructed colour, which stands for the terminal's default foreground or
// background.
constexpr TerminalColor kDefault{};
constexpr TerminalColor ix(uint8_t i)
{
    return TerminalColor::indexed(i);
}

} // namespace

// Every white stays readable in the light appearance whatever its weight; the dark appearance
// draws what the program asked for.
void tst_TerminalCellColors::drawnColours_data()
{
    QTest::addColumn<Appearance>("appearance");
    QTest::addColumn<TerminalColor>("fg");
    QTest::addColumn<TerminalColor>("bg");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<TerminalColor>("drawnFg");
    QTest::addColumn<TerminalColor>("drawnBg");

    const auto light = Appearance::light;
    const auto dark = Appearance::dark;
    // Every case runs for both weights, so bold white is treated the same as plain white.
    for (const bool bold : {false, true}) {
        const char *weight = bold ? "bold " : "";
        const auto name = [&](const char *appearance, const char *what) {
            return QByteArray(appearance) + ": " + weight + what;
        };
        QTest::newRow(name("light", "white text"))
            << light << ix(7) << kDefault << bold << kDefault << kDefault;
        QTest::newRow(name("light", "bright white text"))
            << light << ix(15) << kDefault << bold << kDefault << kDefault;
        // Text and background are rewritten independently in one cell: the white text goes to
        // default, and the dark grey behind it becomes 7.
        QTest::newRow(name("light", "white on dark grey"))
            << light << ix(7) << ix(8) << bold << kDefault << ix(7);
        QTest::newRow(name("light", "bright white on black"))
            << light << ix(15) << ix(0) << bold << kDefault << ix(7);
        QTest::newRow(name("light", "other text stays"))
            << light << ix(1) << kDefault << bold << ix(1) << kDefault;
        QTest::newRow(name("light", "black text stays"))
            << light << ix(0) << kDefault << bold << ix(0) << kDefault;
        // Only palette entries 7 and 15 count as white text. 231, the white of the 256-colour
        // cube, is drawn as asked.
        QTest::newRow(name("light", "cube white text stays"))
            << light << ix(231) << kDefault << bold << ix(231) << kDefault;
        QTest::newRow(name("dark", "white text"))
            << dark << ix(7) << kDefault << bold << ix(7) << kDefault;
        QTest::newRow(name("dark", "bright white text"))
            << dark << ix(15) << kDefault << bold << ix(15) << kDefault;
        QTest::newRow(name("dark", "white on dark grey"))
            << dark << ix(7) << ix(8) << bold << ix(7) << ix(8);
        QTest::newRow(name("dark", "bright white on black"))
            << dark << ix(15) << ix(0) << bold << ix(15) << ix(0);
    }
    // Background rewriting only touches 0 and 8; 1 and the already-white 7 stay.
    QTest::newRow("light: black background") << light << kDefault << ix(0) << false << kDefault << ix(7);
    QTest::newRow("light: dark grey background")
        << light << kDefault << ix(8) << false << kDefault << ix(7);
    QTest::newRow("light: default colours stay")
        << light << kDefault << kDefault << false << kDefault << kDefault;
    QTest::newRow("light: other background stays")
        << light << kDefault << ix(1) << false << kDefault << ix(1);
    QTest::newRow("light: white background stays")
        << light << kDefault << ix(7) << false << kDefault << ix(7);
    // True colour is never rewritten, even pure white on pure black.
    QTest::newRow("light: true colour white stays")
        << light << TerminalColor::rgb(255, 255, 255) << TerminalColor::rgb(0, 0, 0) << false
        << TerminalColor::rgb(255, 255, 255) << TerminalColor::rgb(0, 0, 0);
}

void tst_TerminalCellColors::drawnColours()
{
    QFETCH(Appearance, appearance);
    QFETCH(TerminalColor, fg);
    QFETCH(TerminalColor, bg);
    QFETCH(bool, bold);
    QFETCH(TerminalColor, drawnFg);
    QFETCH(TerminalColor, drawnBg);
    const TerminalCellColors drawn = colorsForAppearance(cellOf(fg, bg, bold), appearance);
    QVERIFY(drawn.fg == drawnFg);
    QVERIFY(drawn.bg == drawnBg);
}

QTEST_GUILESS_MAIN(tst_TerminalCellColors)
#include "tst_TerminalCellColors.moc"
