/*
 * Checks ResizeGeometry, which turns a drag on one of the panel's resize handles into a new frame
 * in screen space with y up. A ResizeDrag records the pointer, size and origin at button down;
 * resizeStep takes the handle, that drag, the current pointer, an optional visible frame and an
 * optional size limit, and works from the stored start, so steps do not build on each other. The
 * rows show the size kept between 520 by 300 and 1000 by 1100, the moving sides held inside the
 * visible frame, and the opposite side left in place. The remaining slots cover the zoom size, the
 * restored size, clamping of a stored size, and the height maximum set by the panel's screen.
 */
#include "geometry/ResizeGeometry.h"
#include "ScreenRectPrinting.h"

#include <QTest>

#include <optional>


using namespace wendlark;
using namespace wendlark::ResizeGeometry;

using OptionalFrame = std::optional<ScreenRect>;
// Registers std::optional<ScreenRect> with Qt's meta-type system so it can serve as a QTest
// column.
Q_DECLARE_METATYPE(OptionalFrame)

class tst_ResizeGeometry : public QObject {
    Q_OBJECT

private slots:
    void dragStep_data();
    void dragStep();
    void everyStepStartsFromTheButtonDown();
    void maximiseAndRestore_data();
    void maximiseAndRestore();
    void storedSizeIsLimited();
    void heightIsLimitedByThePanelsScreen_data();
    void heightIsLimitedByThePanelsScreen();
    void topEdgeStaysUnderThePointer_data();
    void topEdgeStaysUnderThePointer();
};

void tst_ResizeGeometry::dragStep_data()
{
    QTest::addColumn<ResizeEdge>("edge");
    QTest::addColumn<QPointF>("startOrigin");
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<OptionalFrame>("visible");
    QTest::addColumn<ScreenRect>("frame");

    // laptop is a 1440 by 875 visible frame; tall is 1415 high, above the height maximum;
    // offScreen is an empty optional, which turns off the visible-frame clamp.
    const OptionalFrame laptop = ScreenRect(0, 0, 1440, 875);
    const OptionalFrame tall = ScreenRect(0, 0, 2560, 1415);
    const OptionalFrame offScreen;
    const QPointF at(200, 100); // the panel starts 600 by 500 here: right side 800, top 600

    // The width becomes 600 + 50 = 650 and the left side stays at 200.
    QTest::newRow("right 50 out") << ResizeEdge::right << at << QPointF(50, 0) << laptop
                                  << ScreenRect(200, 100, 650, 500);
    // 600 - 200 = 400 is raised to the minimum width of 520.
    QTest::newRow("right in past the minimum")
        << ResizeEdge::right << at << QPointF(-200, 0) << laptop << ScreenRect(200, 100, 520, 500);
    // 600 + 500 = 1100 is cut to the maximum width of 1000.
    QTest::newRow("right out past the maximum")
        << ResizeEdge::right << at << QPointF(500, 0) << laptop << ScreenRect(200, 100, 1000, 500);
    // The right side would reach 1400 + 100 = 1500, so it stops at 1440 and the width is 640.
    QTest::newRow("right stops at the visible right")
        << ResizeEdge::right << QPointF(800, 100) << QPointF(100, 0) << laptop
        << ScreenRect(800, 100, 640, 500);
    // It is the left side that moves, so the minimum is met by keeping the right side at 800: x =
    // 800 - 520 = 280.
    QTest::newRow("left in past the minimum: right side stays")
        << ResizeEdge::left << at << QPointF(200, 0) << laptop << ScreenRect(280, 100, 520, 500);
    // x -100 is held at the visible minX of 0, so the width is only 800.
    QTest::newRow("left out beyond the visible left")
        << ResizeEdge::left << at << QPointF(-300, 0) << laptop << ScreenRect(0, 100, 800, 500);
    // Without a visible frame only the size limits apply: 1200 is cut to 1000 and x = 800 - 1000 =
    // -200.
    QTest::newRow("left out past the maximum, off screen")
        << ResizeEdge::left << at << QPointF(-600, 0) << offScreen << ScreenRect(-200, 100, 1000, 500);
    QTest::newRow("left out, off screen: not held at any side")
        << ResizeEdge::left << at << QPointF(-300, 0) << offScreen << ScreenRect(-100, 100, 900, 500);
    // y would move to -100 and is held at 0; the top stays at 600, giving height 600.
    QTest::newRow("bottom down beyond the visible bottom")
        << ResizeEdge::bottom << at << QPointF(0, -200) << laptop << ScreenRect(200, 0, 600, 600);
    // Height 500 - 300 = 200 rises to 300 with the top kept at 600, so y = 300.
    QTest::newRow("bottom up past the minimum: top stays")
        << ResizeEdge::bottom << at << QPointF(0, 300) << laptop << ScreenRect(200, 300, 600, 300);
    // The top would reach 1000 and stops at the visible maxY of 875, giving height 775.
    QTest::newRow("top up, held under the top bar")
        << ResizeEdge::top << at << QPointF(0, 400) << laptop << ScreenRect(200, 100, 600, 775);
    // On the 1415-high frame the top could go to 1400, but the height stops at the maximum of
    // 1100.
    QTest::newRow("top up, held by the maximum")
        << ResizeEdge::top << at << QPointF(0, 800) << tall << ScreenRect(200, 100, 600, 1100);
    // The top handle reads only the pointer's y, so a sideways move leaves the frame as it was.
    QTest::newRow("sideways on the top handle changes nothing")
        << ResizeEdge::top << at << QPointF(70, 0) << laptop << ScreenRect(200, 100, 600, 500);
    // x changes with the width and the height changes through the top, while y, the bottom, stays
    // at 100.
    QTest::newRow("top-left: width, height and x, never y")
        << ResizeEdge::topLeft << at << QPointF(-100, 100) << laptop << ScreenRect(100, 100, 700, 600);
    QTest::newRow("top-right") << ResizeEdge::topRight << at << QPointF(100, 100) << laptop
                               << ScreenRect(200, 100, 700, 600);
    QTest::newRow("bottom-left") << ResizeEdge::bottomLeft << at << QPointF(-100, -50) << laptop
                                 << ScreenRect(100, 50, 700, 550);
    QTest::newRow("bottom-right") << ResizeEdge::bottomRight << at << QPointF(100, -50) << laptop
                                  << ScreenRect(200, 50, 700, 550);
    // Width 300 rises to 520 with x unchanged, and the bottom at -100 is held at 0 for height 600:
    // neither axis limits the other.
    QTest::newRow("bottom-right, each axis held alone")
        << ResizeEdge::bottomRight << at << QPointF(-300, -200) << laptop
        << ScreenRect(200, 0, 520, 600);
}

void tst_ResizeGeometry::dragStep()
{
    QFETCH(ResizeEdge, edge);
    QFETCH(QPointF, startOrigin);
    QFETCH(QPointF, delta);
    QFETCH(OptionalFrame, visible);
    QFETCH(ScreenRect, frame);

    // Every row presses at (500, 400) and moves the pointer by delta from there, so only delta
    // shapes the result.
    const QPointF grab(500, 400);
    const ResizeDrag drag{grab, QSizeF(600, 500), startOrigin};
    QCOMPARE(resizeStep(edge, drag, grab + delta, visible), frame);
}

void tst_ResizeGeometry::everyStepStartsFromTheButtonDown()
{
    // Going past the minimum and back gives the size the pointer says, not one held at the limit.
    const ResizeDrag drag{QPointF(800, 300), QSizeF(600, 500), QPointF(200, 100)};
    const ScreenRect laptop(0, 0, 1440, 875);
    QCOMPARE(resizeStep(ResizeEdge::left, drag, QPointF(1200, 300), laptop),
             ScreenRect(280, 100, 520, 500));
    QCOMPARE(resizeStep(ResizeEdge::left, drag, QPointF(750, 300), laptop),
             ScreenRect(150, 100, 650, 500));
}

void tst_ResizeGeometry::maximiseAndRestore_data()
{
    QTest::addColumn<std::optional<QSizeF>>("visible");
    QTest::addColumn<bool>("fillsScreen");
    QTest::addColumn<QSizeF>("maximized");

    QTest::newRow("laptop") << std::optional<QSizeF>(QSizeF(1440, 875)) << false << QSizeF(1000, 875);
    QTest::newRow("small screen: no lower limit")
        << std::optional<QSizeF>(QSizeF(800, 250)) << false << QSizeF(800, 250);
    QTest::newRow("large screen") << std::optional<QSizeF>(QSizeF(2560, 1415)) << false
                                  << QSizeF(1000, 1100);
    QTest::newRow("no screen") << std::optional<QSizeF>() << false << QSizeF(1000, 1100);
    QTest::newRow("full size: the laptop's visible area")
        << std::optional<QSizeF>(QSizeF(1440, 875)) << true << QSizeF(1440, 875);
    QTest::newRow("full size: the large screen's")
        << std::optional<QSizeF>(QSizeF(2560, 1415)) << true << QSizeF(2560, 1415);
    QTest::newRow("full size without a screen") << std::optional<QSizeF>() << true << QSizeF(1000, 1100);
}

void tst_ResizeGeometry::maximiseAndRestore()
{
    QFETCH(std::optional<QSizeF>, visible);
    QFETCH(bool, fillsScreen);
    QFETCH(QSizeF, maximized);
    // The zoom size is at most 1000 by 1100 unless fillsScreen is set, when it is the visible size
    // itself. The 800 by 250 row shows it is never raised to the minimum, and without a screen it
    // is 1000 by 1100 either way.
    const QSizeF limit = sizeLimit(fillsScreen, visible);
    QCOMPARE(maximizedSize(visible, limit), maximized);
    // Restoring never goes back to the size from before.
    QCOMPARE(restoredSize(), QSizeF(520, 300));
    // A resize handle dragged far out stops at the same size as zoom.
    if (visible) {
        const ScreenRect screen(QPointF(0, 0), *visible);
        const ResizeDrag drag{QPointF(520, 300), QSizeF(520, 300), QPointF(0, 0)};
        QCOMPARE(resizeStep(ResizeEdge::topRight, drag, QPointF(9000, 9000), screen, limit).size,
                 maximized.expandedTo(minExpandedSize).boundedTo(limit));
    }
}

void tst_ResizeGeometry::storedSizeIsLimited()
{
    // Width 2000 is cut to 1000 and height 100 raised to 300; the next two show a width raised to
    // 520 and a size already in range kept.
    QCOMPARE(clampExpandedSize(QSizeF(2000, 100)), QSizeF(1000, 300));
    QCOMPARE(clampExpandedSize(QSizeF(450, 600)), QSizeF(520, 600));
    QCOMPARE(clampExpandedSize(QSizeF(720, 700)), QSizeF(720, 700));
}

void tst_ResizeGeometry::heightIsLimitedByThePanelsScreen_data()
{
    QTest::addColumn<std::optional<double>>("visibleHeight");
    QTest::addColumn<double>("maximum");

    // A screen 1080 high less a desktop panel of 40: the last row would be cut at 1100.
    QTest::newRow("1080 screen") << std::optional<double>(1040) << 1040.0;
    QTest::newRow("laptop") << std::optional<double>(875) << 875.0;
    QTest::newRow("exactly the maximum") << std::optional<double>(1100) << 1100.0;
    QTest::newRow("taller than the maximum") << std::optional<double>(1415) << 1100.0;
    // 250 is below the minimum height of 300, so the maximum is raised to 300 and never falls
    // below the minimum.
    QTest::newRow("lower than the minimum: the range keeps its order")
        << std::optional<double>(250) << 300.0;
    QTest::newRow("no screen") << std::optional<double>() << 1100.0;
}

void tst_ResizeGeometry::heightIsLimitedByThePanelsScreen()
{
    QFETCH(std::optional<double>, visibleHeight);
    QFETCH(double, maximum);
    QCOMPARE(maxExpandedHeight(visibleHeight), maximum);
    // A stored height is held to the same maximum, its width only to the size limits.
    QCOMPARE(clampExpandedSize(QSizeF(2000, 1500), visibleHeight), QSizeF(1000, maximum));
    // Small sizes rise to 520 by 300 even when the screen is lower, since the maximum never drops
    // below 300.
    QCOMPARE(clampExpandedSize(QSizeF(450, 200), visibleHeight), QSizeF(520, 300));
}

void tst_ResizeGeometry::topEdgeStaysUnderThePointer_data()
{
    QTest::addColumn<ResizeEdge>("edge");
    QTest::addColumn<double>("dy");

    // The handle grabbed 5 points below the top of a panel 600 by 500 at (200, 100), on a
    // laptop's visible frame; each row drags by dy and then holds the pointer still.
    QTest::newRow("top, shrinking") << ResizeEdge::top << -150.0;
    QTest::newRow("top, shrinking to the minimum") << ResizeEdge::top << -200.0;
    QTest::newRow("top, growing") << ResizeEdge::top << 170.0;
    QTest::newRow("top, growing to the visible top") << ResizeEdge::top << 275.0;
    QTest::newRow("top-left, shrinking") << ResizeEdge::topLeft << -120.0;
    QTest::newRow("top-right, growing") << ResizeEdge::topRight << 90.0;
}

void tst_ResizeGeometry::topEdgeStaysUnderThePointer()
{
    QFETCH(ResizeEdge, edge);
    QFETCH(double, dy);

    const ScreenRect laptop(0, 0, 1440, 875);
    // 595 is 5 below the top at 100 + 500 = 600.
    const QPointF grab(500, 595);
    const ResizeDrag drag{grab, QSizeF(600, 500), QPointF(200, 100)};
    const QPointF pointer = grab + QPointF(0, dy);
    const ScreenRect frame = resizeStep(edge, drag, pointer, laptop);
    // The top follows the pointer, 5 points above it as at the press; the bottom stays.
    QCOMPARE(frame.maxY() - pointer.y(), 5.0);
    QCOMPARE(frame.minY(), 100.0);
    // So the pointer, held still where the drag left it, is still inside the panel.
    QVERIFY(frame.contains(pointer));
    // Where the next step starts from the frame this one gave, nothing moves.
    const ResizeDrag again{pointer, frame.size, frame.origin};
    QCOMPARE(resizeStep(edge, again, pointer, laptop), frame);
}

// Generates main() without creating a QApplication; the moc include supplies the Q_OBJECT code for
// the class above.
QTEST_APPLESS_MAIN(tst_ResizeGeometry)
#include "tst_ResizeGeometry.moc"
