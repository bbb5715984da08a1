/*
 * Checks boxDrawingPieces, which turns a box-drawing or block character into rectangles with
 * opacities for a cell of a given size. Mask paints those pieces into a grid of pixels, keeping
 * the strongest opacity where pieces overlap, and reads which pixels along an edge are covered.
 * The line tests compare each edge of a character with the facing edge of the straight reference
 * line in the same style, so that neighbouring cells join without gaps. The block tests compare
 * coverage with fractions of the cell, and a tiling test counts how many pieces cover each pixel.
 */
#include "views/terminal/BoxDrawing.h"

#include <QTest>

#include <vector>

using namespace wendlark;

namespace {

// The pieces of `c` as a cell of opacities, each pixel the strongest piece over it.
struct Mask {
    // The mask starts fully transparent. inside turns false for any piece that is empty or reaches
    // outside the cell, and pixels outside the cell are skipped, so such a piece writes nothing
    // past the vector.
    Mask(char32_t c, QSize cellSize)
        : size(cellSize)
        , alpha(size_t(cellSize.width() * cellSize.height()), 0)
    {
        for (const BoxPiece &p : boxDrawingPieces(c, size, boxLightStroke(size.height()))) {
            inside = inside && QRect(QPoint(), size).contains(p.rect) && !p.rect.isEmpty();
            // QRect's bottom() and right() are inclusive, so the loops use <= to reach every pixel
            // of the rectangle.
            for (int y = p.rect.top(); y <= p.rect.bottom(); ++y)
                for (int x = p.rect.left(); x <= p.rect.right(); ++x)
                    if (QRect(QPoint(), size).contains(x, y))
                        at(x, y) = std::max(at(x, y), p.alpha);
        }
    }
    // Row-major order: pixel (x, y) is at index y * width + x, so in an 8x17 cell the pixel (3, 2)
    // is index 19.
    int &at(int x, int y) { return alpha[size_t(y * size.width() + x)]; }
    bool covered(int x, int y) const { return alpha[size_t(y * size.width() + x)] > 0; }

    // Which pixels along an edge are covered: what a neighbour across that edge must continue.
    QList<int> edge(char side) const
    {
        QList<int> along;
        // The U and D edges run along x across the width; the L and R edges run along y down the
        // height.
        const bool horizontal = side == 'U' || side == 'D';
        const int n = horizontal ? size.width() : size.height();
        for (int i = 0; i < n; ++i) {
            // Fixes the coordinate across the edge at 0 or at the far side and walks i along the
            // edge; for side 'R' in an 8x17 cell this checks x = 7 for y = 0 to 16.
            const int x = side == 'L' ? 0 : side == 'R' ? size.width() - 1 : i;
            const int y = side == 'U' ? 0 : side == 'D' ? size.height() - 1 : i;
            if (covered(horizontal ? i : x, horizontal ? y : i))
                along.append(i);
        }
        return along;
    }

    QSize size;
    std::vector<int> alpha;
    bool inside = true;
};

// Runs of consecutive indices, as [first, last] pairs.
QList<QPair<int, int>> runs(const QList<int> &indices)
{
    QList<QPair<int, int>> out;
    for (int i : indices) {
        // Expects ascending indices, as edge() yields them; for {3, 4, 5, 9} the runs are [3, 5]
        // and [9, 9].
        if (!out.isEmpty() && out.last().second + 1 == i)
            out.last().second = i;
        else
            out.append({i, i});
    }
    return out;
}

// One small and one large cell, so every check runs at two scales and the stroke width can be
// compared between them.
const QList<QSize> kCells = {QSize(8, 17), QSize(17, 34)};

// The characters whose edges every other line must meet: horizontal then vertical, per style.
char32_t reference(char style, bool horizontal)
{
    // The style digits match the arms column of the neighbour test: 1 is light, 2 heavy, and
    // anything else double.
    switch (style) {
    case '1': return horizontal ? U'─' : U'│';
    case '2': return horizontal ? U'━' : U'┃';
    default: return horizontal ? U'═' : U'║';
    }
}

} // namespace

// Each _data slot feeds the slot of the same name one row at a time.
class tst_BoxDrawing : public QObject {
    Q_OBJECT

private slots:
    void referenceLinesAreCentredStrokes_data();
    void referenceLinesAreCentredStrokes();
    void linesMeetTheirNeighboursAtEveryEdge_data();
    void linesMeetTheirNeighboursAtEveryEdge();
    void blocksFillTheirPartOfTheCell_data();
    void blocksFillTheirPartOfTheCell();
    void halvesAndQuadrantsTileTheCell();
    void diagonalsAndOtherCharactersAreLeftToTheFont();
};

void tst_BoxDrawing::referenceLinesAreCentredStrokes_data()
{
    QTest::addColumn<char>("style");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("strokes"); // total width, in light strokes
    QTest::newRow("light") << '1' << 1 << 1;
    QTest::newRow("heavy") << '2' << 1 << 2;
    // Double is two runs whose total span, gap included, is three light strokes.
    QTest::newRow("double") << '3' << 2 << 3;
}

void tst_BoxDrawing::referenceLinesAreCentredStrokes()
{
    QFETCH(char, style);
    QFETCH(int, lines);
    QFETCH(int, strokes);
    for (const QSize cell : kCells) {
        const int light = boxLightStroke(cell.height());
        QVERIFY(light >= 1);
        for (const bool horizontal : {true, false}) {
            const Mask m(reference(style, horizontal), cell);
            QVERIFY(m.inside);
            const int extent = horizontal ? cell.height() : cell.width();
            // Across a horizontal line means its left edge, read top to bottom; across a vertical
            // line, its top edge, read left to right.
            const QList<int> across = m.edge(horizontal ? 'L' : 'U');
            QCOMPARE(m.edge(horizontal ? 'R' : 'D'), across); // straight through
            QCOMPARE(runs(across).size(), lines);
            const int first = across.first(), last = across.last();
            // The span from the first to the last covered pixel; with a light stroke of 2 pixels,
            // a heavy line must span 4.
            QCOMPARE(last - first + 1, strokes * light);
            // The margins before first and after last differ by at most one, for an odd leftover
            // cannot be split: a 2-pixel line in a 17-high cell at rows 7 and 8 leaves margins of
            // 7 and 8.
            QVERIFY2(
                std::abs(first - (extent - 1 - last)) <= 1,
                qPrintable(QStringLiteral("off centre in %1x%2").arg(cell.width()).arg(cell.height())));
            // The far edges are empty: nothing joins a line from the side it does not go.
            QVERIFY(m.edge(horizontal ? 'U' : 'L').isEmpty());
        }
    }
    // Lines scale with the cell: the larger cell has the wider stroke.
    QVERIFY(boxLightStroke(kCells[1].height()) > boxLightStroke(kCells[0].height()));
}

void tst_BoxDrawing::linesMeetTheirNeighboursAtEveryEdge_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QByteArray>("arms"); // up, right, down, left: 0 none, 1 light, 2 heavy, 3 double
    QTest::addColumn<bool>("centre"); // the centre pixel is drawn

    QTest::newRow("light horizontal") << QStringLiteral("─") << QByteArray("0101") << true;
    QTest::newRow("light vertical") << QStringLiteral("│") << QByteArray("1010") << true;
    QTest::newRow("light corner") << QStringLiteral("┌") << QByteArray("0110") << true;
    QTest::newRow("light cross") << QStringLiteral("┼") << QByteArray("1111") << true;
    QTest::newRow("rounded corner") << QStringLiteral("╯") << QByteArray("1001") << true;
    QTest::newRow("heavy tee") << QStringLiteral("┣") << QByteArray("2220") << true;
    QTest::newRow("light down, heavy right") << QStringLiteral("┍") << QByteArray("0210") << true;
    QTest::newRow("mixed cross") << QStringLiteral("╇") << QByteArray("2212") << true;
    QTest::newRow("half line") << QStringLiteral("╴") << QByteArray("0001") << true;
    QTest::newRow("heavy half line") << QStringLiteral("╻") << QByteArray("0020") << true;
    QTest::newRow("double horizontal") << QStringLiteral("═") << QByteArray("0303") << false;
    QTest::newRow("double vertical") << QStringLiteral("║") << QByteArray("3030") << false;
    QTest::newRow("double corner") << QStringLiteral("╔") << QByteArray("0330") << false;
    QTest::newRow("double cross") << QStringLiteral("╬") << QByteArray("3333") << false;
    QTest::newRow("single down from double") << QStringLiteral("╤") << QByteArray("0313") << false;
    QTest::newRow("single through double") << QStringLiteral("╪") << QByteArray("1313") << true;
    QTest::newRow("double down from single") << QStringLiteral("╥") << QByteArray("0131") << true;
    QTest::newRow("double corner, single arm") << QStringLiteral("╒") << QByteArray("0310") << true;
}

void tst_BoxDrawing::linesMeetTheirNeighboursAtEveryEdge()
{
    QFETCH(QString, character);
    QFETCH(QByteArray, arms);
    QFETCH(bool, centre);
    // Only the first code point of the row's string is drawn.
    const char32_t c = character.toUcs4().first();
    // opposite[i] is the neighbour's edge that faces sides[i]: a cell's right edge meets the left
    // edge of the cell to its right.
    const char sides[4] = {'U', 'R', 'D', 'L'};
    const char opposite[4] = {'D', 'L', 'U', 'R'};
    for (const QSize cell : kCells) {
        const Mask m(c, cell);
        QVERIFY(m.inside);
        for (int i = 0; i < 4; ++i) {
            // For ┍ (arms 0210) the right edge must match the left edge of ━ and the down edge the
            // top edge of │, while the up and left edges stay empty.
            const QList<int> edge = m.edge(sides[i]);
            if (arms[i] == '0') {
                QVERIFY2(edge.isEmpty(),
                         qPrintable(QStringLiteral("something drawn at %1").arg(sides[i])));
                continue;
            }
            // The neighbour across this edge is the straight line of the same style, whose
            // facing edge must be covered at exactly the same pixels.
            const Mask neighbour(reference(arms[i], sides[i] == 'L' || sides[i] == 'R'), cell);
            QVERIFY2(edge == neighbour.edge(opposite[i]), qPrintable(QStringLiteral("gap at %1 in %2x%3")
                                                                         .arg(sides[i])
                                                                         .arg(cell.width())
                                                                         .arg(cell.height())));
        }
        // (w - 1) / 2 takes the upper or left of the two middle pixels when the size is even: x =
        // 3 of 0 to 7 in an 8-wide cell, y = 8 in a 17-high one.
        QCOMPARE(m.covered((cell.width() - 1) / 2, (cell.height() - 1) / 2), centre);
    }
}

void tst_BoxDrawing::blocksFillTheirPartOfTheCell_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QRectF>("part"); // as fractions of the cell
    QTest::addColumn<int>("alpha");

    QTest::newRow("upper half") << QStringLiteral("▀") << QRectF(0, 0, 1, 0.5) << 255;
    QTest::newRow("full block") << QStringLiteral("█") << QRectF(0, 0, 1, 1) << 255;
    QTest::newRow("left half") << QStringLiteral("▌") << QRectF(0, 0, 0.5, 1) << 255;
    QTest::newRow("lower eighth") << QStringLiteral("▁") << QRectF(0, 0.875, 1, 0.125) << 255;
    QTest::newRow("right eighth") << QStringLiteral("▕") << QRectF(0.875, 0, 0.125, 1) << 255;
    QTest::newRow("lower right quadrant") << QStringLiteral("▗") << QRectF(0.5, 0.5, 0.5, 0.5) << 255;
    // The shades cover the whole cell at partial opacity rather than with a pattern of pixels.
    QTest::newRow("light shade") << QStringLiteral("░") << QRectF(0, 0, 1, 1) << 64;
    QTest::newRow("dark shade") << QStringLiteral("▓") << QRectF(0, 0, 1, 1) << 192;
}

void tst_BoxDrawing::blocksFillTheirPartOfTheCell()
{
    QFETCH(QString, character);
    QFETCH(QRectF, part);
    QFETCH(int, alpha);
    for (const QSize cell : kCells) {
        Mask m(character.toUcs4().first(), cell);
        QVERIFY(m.inside);
        // The part in pixels: the lower eighth of a 17-high cell starts at y = 14.875, so row 14
        // is covered by 0.125 and must be empty, while rows 15 and 16 must be full.
        const QRectF expected(part.x() * cell.width(), part.y() * cell.height(),
                              part.width() * cell.width(), part.height() * cell.height());
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 0; x < cell.width(); ++x) {
                // Pixels that the part covers at most half are free to go either way.
                const QRectF pixel(x, y, 1, 1);
                // The overlap is the area of the intersection; an upper half in a 17-high cell
                // ends at 8.5, so row 8 overlaps by exactly 0.5 and is not checked.
                const qreal overlap = (expected & pixel).width() * (expected & pixel).height();
                if (overlap > 0.5)
                    QCOMPARE(m.at(x, y), alpha);
                else if (overlap < 0.5)
                    QCOMPARE(m.at(x, y), 0);
            }
        }
    }
}

void tst_BoxDrawing::halvesAndQuadrantsTileTheCell()
{
    // Blocks side by side in one cell meet without overlap or gap, as in half-block pictures.
    const QList<QList<char32_t>> tilings = {
        {U'▀', U'▄'}, {U'▌', U'▐'}, {U'▘', U'▝', U'▖', U'▗'}, {U'▛', U'▗'}};
    // Odd sizes leave halves that cannot split evenly, which is where an overlap or a gap between
    // the characters would show.
    for (const QSize cell : {QSize(7, 15), QSize(9, 19), QSize(17, 34)}) {
        for (const QList<char32_t> &tiling : tilings) {
            // Counts the pieces over each pixel across the whole tiling, so pieces overlapping
            // within one character also fail; ▛ pairs with ▗ because ▛ is the other three
            // quadrants.
            std::vector<int> count(size_t(cell.width() * cell.height()), 0);
            for (char32_t c : tiling) {
                for (const BoxPiece &p : boxDrawingPieces(c, cell, 1))
                    for (int y = p.rect.top(); y <= p.rect.bottom(); ++y)
                        for (int x = p.rect.left(); x <= p.rect.right(); ++x)
                            ++count[size_t(y * cell.width() + x)];
            }
            QVERIFY(std::all_of(count.begin(), count.end(), [](int n) { return n == 1; }));
        }
    }
}

void tst_BoxDrawing::diagonalsAndOtherCharactersAreLeftToTheFont()
{
    // Diagonals, letters and other symbols give no pieces, even shapes that look like blocks, such
    // as ■.
    for (char32_t c : {U'╱', U'╲', U'╳', U'A', U'⌐', U'■'})
        QVERIFY(boxDrawingPieces(c, QSize(8, 17), 1).isEmpty());
    QVERIFY(!boxDrawingPieces(U'┄', QSize(8, 17), 1).isEmpty()); // dashes are ours
}

// APPLESS: the pieces are plain geometry, so the test needs no QApplication.
QTEST_APPLESS_MAIN(tst_BoxDrawing)
#include "tst_BoxDrawing.moc"
