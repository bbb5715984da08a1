/*
 * Checks PopoverGeometry::place, which puts a popover card and its arrow beside an anchor
 * rectangle inside an optional available area, in screen space with y up. Each row gives the
 * anchor, the preferred side, the card size and the area, and expects the side actually used, the
 * frame including the arrow, and the arrow's tip. The frame grows by the arrow depth along the
 * axis facing the anchor, so the 282 by 562 card becomes 282 by 569 above or below and 289 by 562
 * beside. The last slot shows that without an area the preferred placement comes back unmoved.
 */
#include "geometry/PopoverGeometry.h"
#include "ScreenRectPrinting.h"

#include <QTest>

#include <optional>

using namespace wendlark;
using namespace wendlark::PopoverGeometry;

using OptionalFrame = std::optional<ScreenRect>;
// Registers std::optional<ScreenRect> with Qt's meta-type system so it can serve as a QTest
// column.
Q_DECLARE_METATYPE(OptionalFrame)

namespace {

// A screen of 1440 by 900 with a desktop panel 40 high along its bottom; screen space, y up.
const ScreenRect available(0, 40, 1440, 860);
// The settings popover's card and the arrow that stands out of it.
const QSizeF settingsCard(282, 562);
// Depth of the arrow in points, added to the card along the axis that faces the anchor.
constexpr double arrow = 7;
// The top bar's gear, 28 by 28, with its lower left corner at (x, y).
ScreenRect gear(double x, double y)
{
    return ScreenRect(x, y, 28, 28);
}
// The sidebar's gear: only its top edge, so the arrow points at one of the top corners.
ScreenRect gearTop(double x, double y)
{
    // Zero height puts the anchor's top and bottom on one line, so a beside placement centres on
    // that y.
    return ScreenRect(x, y, 28, 0);
}

} // namespace

class tst_PopoverGeometry : public QObject {
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void withoutAnAvailableAreaNothingIsKept();
};

void tst_PopoverGeometry::placement_data()
{
    QTest::addColumn<ScreenRect>("anchor");
    QTest::addColumn<Side>("preferred");
    QTest::addColumn<QSizeF>("card");
    QTest::addColumn<OptionalFrame>("area");
    QTest::addColumn<Side>("side");
    QTest::addColumn<ScreenRect>("frame");
    QTest::addColumn<QPointF>("tip");

    // Most rows use the 1440 by 860 area running from y 40 to 900.
    const OptionalFrame screen = available;
    const QSizeF about(340, 400);

    // Hanging below a trigger (the top bar's gear): frame 282 by 569 with its arrow.
    QTest::newRow("below, room below")
        << gear(700, 700) << Side::below << settingsCard << screen << Side::below
        << ScreenRect(573, 131, 282, 569) << QPointF(714, 700);
    // Below would end at 100 - 569, under the area's minY of 40, so the opposite side is used and
    // the frame starts at the gear's top, 128.
    QTest::newRow("below, low on the screen: above instead")
        << gear(700, 100) << Side::below << settingsCard << screen << Side::above
        << ScreenRect(573, 128, 282, 569) << QPointF(714, 128);
    // Centred, x 1434 - 141 = 1293 would end at 1575, so the frame is pushed back to 1440 - 282 =
    // 1158 while the tip stays on the gear.
    QTest::newRow("below, at the right edge: kept inside")
        << gear(1420, 700) << Side::below << settingsCard << screen << Side::below
        << ScreenRect(1158, 131, 282, 569) << QPointF(1434, 700);
    QTest::newRow("below, at the left edge: kept inside")
        << gear(0, 700) << Side::below << settingsCard << screen << Side::below
        << ScreenRect(0, 131, 282, 569) << QPointF(14, 700);
    QTest::newRow("below, top-right corner")
        << gear(1412, 872) << Side::below << settingsCard << screen << Side::below
        << ScreenRect(1158, 303, 282, 569) << QPointF(1426, 872);
    QTest::newRow("below, top-left corner")
        << gear(0, 872) << Side::below << settingsCard << screen << Side::below
        << ScreenRect(0, 303, 282, 569) << QPointF(14, 872);
    QTest::newRow("below, bottom-left corner: above, kept inside")
        << gear(0, 40) << Side::below << settingsCard << screen << Side::above
        << ScreenRect(0, 68, 282, 569) << QPointF(14, 68);
    QTest::newRow("below, bottom-right corner: above, kept inside")
        << gear(1412, 40) << Side::below << settingsCard << screen << Side::above
        << ScreenRect(1158, 68, 282, 569) << QPointF(1426, 68);
    // At y 450 neither 450 - 569 nor 478 + 569 fits between 40 and 900, so trailing is used: x
    // from the gear's maxX of 728, and y centred on 464 as 464 - 281 = 183.
    QTest::newRow("below, room neither below nor above: beside, kept inside")
        << gear(700, 450) << Side::below << settingsCard << screen << Side::trailing
        << ScreenRect(728, 183, 289, 562) << QPointF(728, 464);
    // In a 300 by 400 area no side fits, so below is kept and the upper bound of the y clamp wins:
    // 400 - 569 = -169 leaves the top on screen and the bottom hanging off.
    QTest::newRow("below, nowhere room: below, its top kept on screen")
        << gear(100, 200) << Side::below << settingsCard << OptionalFrame(ScreenRect(0, 0, 300, 400))
        << Side::below << ScreenRect(0, -169, 282, 569) << QPointF(114, 200);

    // Beside the sidebar's gear, at its top-trailing corner: frame 289 by 562.
    QTest::newRow("top-trailing, low on the screen: lifted inside")
        << gearTop(130, 90) << Side::trailing << settingsCard << screen << Side::trailing
        << ScreenRect(158, 40, 289, 562) << QPointF(158, 90);
    QTest::newRow("top-trailing, high on the screen: lowered inside")
        << gearTop(130, 890) << Side::trailing << settingsCard << screen << Side::trailing
        << ScreenRect(158, 338, 289, 562) << QPointF(158, 890);
    QTest::newRow("top-trailing, mid-screen: centred on the corner")
        << gearTop(130, 500) << Side::trailing << settingsCard << screen << Side::trailing
        << ScreenRect(158, 219, 289, 562) << QPointF(158, 500);
    QTest::newRow("top-trailing, at the right edge: leading side")
        << gearTop(1300, 500) << Side::trailing << settingsCard << screen << Side::leading
        << ScreenRect(1011, 219, 289, 562) << QPointF(1300, 500);
    QTest::newRow("top-trailing, bottom-right corner: leading side, lifted inside")
        << gearTop(1412, 68) << Side::trailing << settingsCard << screen << Side::leading
        << ScreenRect(1123, 40, 289, 562) << QPointF(1412, 68);

    // Beside a row of another popover, on its leading side: frame 347 by 400.
    QTest::newRow("leading, room on the left")
        << ScreenRect(600, 300, 260, 30) << Side::leading << about << screen << Side::leading
        << ScreenRect(253, 115, 347, 400) << QPointF(600, 315);
    QTest::newRow("leading, at the left edge: trailing side")
        << ScreenRect(100, 300, 260, 30) << Side::leading << about << screen << Side::trailing
        << ScreenRect(360, 115, 347, 400) << QPointF(360, 315);
    QTest::newRow("leading, top-left corner: trailing side, lowered inside")
        << ScreenRect(0, 860, 260, 30) << Side::leading << about << screen << Side::trailing
        << ScreenRect(260, 500, 347, 400) << QPointF(260, 875);
    QTest::newRow("leading, bottom-right corner: lifted inside")
        << ScreenRect(1180, 40, 260, 30) << Side::leading << about << screen << Side::leading
        << ScreenRect(833, 40, 347, 400) << QPointF(1180, 55);
    QTest::newRow("leading, room on neither side: below")
        << ScreenRect(300, 600, 840, 30) << Side::leading << about << screen << Side::below
        << ScreenRect(550, 193, 340, 407) << QPointF(720, 600);
}

void tst_PopoverGeometry::placement()
{
    QFETCH(ScreenRect, anchor);
    QFETCH(Side, preferred);
    QFETCH(QSizeF, card);
    QFETCH(OptionalFrame, area);
    QFETCH(Side, side);
    QFETCH(ScreenRect, frame);
    QFETCH(QPointF, tip);

    // The arrow depth is passed separately, which is why the expected frames are the card plus 7
    // on one axis.
    const Placement placed = place(anchor, preferred, card, arrow, area);
    QCOMPARE(placed.side, side);
    QCOMPARE(placed.frame, frame);
    QCOMPARE(placed.tip, tip);
    // Whatever the side, the whole frame is on screen where the screen can hold it.
    if (area && card.height() + arrow <= area->height()) {
        QVERIFY(placed.frame.minX() >= area->minX() && placed.frame.maxX() <= area->maxX());
        QVERIFY(placed.frame.minY() >= area->minY() && placed.frame.maxY() <= area->maxY());
    }
}

void tst_PopoverGeometry::withoutAnAvailableAreaNothingIsKept()
{
    // With no area nothing is clamped: the gear's centre -86 gives x -86 - 141 = -227, and y is
    // -50 - 569 = -619.
    const Placement placed = place(gear(-100, -50), Side::below, settingsCard, arrow, std::nullopt);
    QCOMPARE(placed.side, Side::below);
    QCOMPARE(placed.frame, ScreenRect(-227, -619, 282, 569));
}

QTEST_APPLESS_MAIN(tst_PopoverGeometry)
#include "tst_PopoverGeometry.moc"
