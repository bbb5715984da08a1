/*
 * Checks DisplayGeometry, which lays screen frames (y up) onto the dock map's canvas (y down).
 * Each property is its own table: the scale and placement of the drawn screens, mapPoint and
 * screenPoint undoing each other, clampToUnion, and edgeHints near a dot. The layouts single,
 * sideBySide and lShaped are shared across the tables. Expected values are worked by hand from the
 * scale and offsets, so a change to the canvas margins moves every table.
 */
#include "ScreenRectPrinting.h"
#include "settings/DisplayGeometry.h"
#include "settings/DockMapMetrics.h"

#include <QTest>

using namespace wendlark;

namespace {

using Frames = QList<ScreenRect>;
using Rects = QList<QRectF>;

// Arguments are x, y, width and height in screen coordinates, where y grows upward.
ScreenRect frame(double x, double y, double w, double h)
{
    return ScreenRect(x, y, w, h);
}

// Screens of 1440 x 900 at (0, 0), the common single-screen case.
const Frames single{frame(0, 0, 1440, 900)};
// The second screen starts where the first ends, so the union is 2880 x 900 with a shared edge at
// x 1440.
const Frames sideBySide{frame(0, 0, 1440, 900), frame(1440, 0, 1440, 900)};
// Two large screens in a row and a third on top of the first: the union holds a corner that no
// screen covers.
const Frames lShaped{frame(0, 0, 1920, 1080), frame(1920, 0, 1920, 1080), frame(0, 1080, 1920, 1080)};

// The tolerance is relative for values above 1 and absolute (1e-9) below, so results such as 200 /
// 3.0 or a coordinate near zero still compare.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9 * std::max(1.0, std::abs(b));
}

// Compares position and size field by field with the same tolerance.
bool near(const QRectF &a, const QRectF &b)
{
    return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width())
        && near(a.height(), b.height());
}

} // namespace

class tst_DisplayGeometry : public QObject {
    Q_OBJECT

private slots:
    void screensAreScaledToFitAndCentred_data();
    void screensAreScaledToFitAndCentred();
    void screenPointUndoesMapPoint_data();
    void screenPointUndoesMapPoint();
    void clampKeepsPointsInsideTheUnion_data();
    void clampKeepsPointsInsideTheUnion();
    void edgesLightNearTheDot_data();
    void edgesLightNearTheDot();
};

void tst_DisplayGeometry::screensAreScaledToFitAndCentred_data()
{
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<double>("scale");
    QTest::addColumn<Rects>("drawn");
    QTest::addColumn<ScreenRect>("unionRect");

    // The expected values imply a scale equal to the smaller of 200 / union width and 64 / union
    // height, inside a 16-pixel margin. Here 64/900 beats 200/1440, so the screen is 102.4 x 64.
    // It is centred at x 116, which puts its left edge at 64.8.
    QTest::newRow("one screen") << single << 64 / 900.0 << Rects{QRectF(64.8, 16, 102.4, 64)}
                                << frame(0, 0, 1440, 900);
    // Here 200/2880 is below 64/900, so width limits: each screen is 100 x 62.5, centred at y 48,
    // which gives a top of 16.75.
    QTest::newRow("two side by side")
        << sideBySide << 200 / 2880.0
        << Rects{QRectF(16, 16.75, 100, 62.5), QRectF(116, 16.75, 100, 62.5)} << frame(0, 0, 2880, 900);
    // Scale 200/5760 makes each screen 37.5 high, so the top is 48 - 18.75 = 29.25.
    QTest::newRow("three in a row") << Frames{frame(0, 0, 1920, 1080), frame(1920, 0, 1920, 1080),
                                              frame(3840, 0, 1920, 1080)}
                                    << 200 / 5760.0
                                    << Rects{QRectF(16, 29.25, 200 / 3.0, 37.5),
                                             QRectF(16 + 200 / 3.0, 29.25, 200 / 3.0, 37.5),
                                             QRectF(16 + 400 / 3.0, 29.25, 200 / 3.0, 37.5)}
                                    << frame(0, 0, 5760, 1080);
    // Screen y points up, map y down: the upper screen is drawn on top.
    QTest::newRow("one above the other")
        << Frames{frame(0, 0, 1440, 900), frame(0, 900, 1440, 900)} << 64 / 1800.0
        << Rects{QRectF(90.4, 48, 51.2, 32), QRectF(90.4, 16, 51.2, 32)} << frame(0, 0, 1440, 1800);
    // The union is 2880 x 1200, so the height limits the scale.
    QTest::newRow("left of the primary, lower")
        << Frames{frame(0, 0, 1440, 900), frame(-1440, -300, 1440, 900)} << 64 / 1200.0
        << Rects{QRectF(116, 16, 76.8, 48), QRectF(39.2, 32, 76.8, 48)}
        << frame(-1440, -300, 2880, 1200);
    // With nothing to lay out, the geometry falls back to one 1440 x 900 screen at the origin.
    QTest::newRow("no screens") << Frames{} << 64 / 900.0 << Rects{QRectF(64.8, 16, 102.4, 64)}
                                << frame(0, 0, 1440, 900);
    // The zero-size frame is dropped, so the union does not stretch to x 5000.
    QTest::newRow("a screen without area is left out")
        << Frames{frame(0, 0, 1440, 900), frame(5000, 0, 0, 0)} << 64 / 900.0
        << Rects{QRectF(64.8, 16, 102.4, 64)} << frame(0, 0, 1440, 900);
    // Zero width and negative height both count as no area; with nothing left, the fallback
    // applies.
    QTest::newRow("only screens without area")
        << Frames{frame(10, 10, 0, 900), frame(0, 0, 1440, -5)} << 64 / 900.0
        << Rects{QRectF(64.8, 16, 102.4, 64)} << frame(0, 0, 1440, 900);
}

void tst_DisplayGeometry::screensAreScaledToFitAndCentred()
{
    QFETCH(Frames, frames);
    QFETCH(double, scale);
    QFETCH(Rects, drawn);
    QFETCH(ScreenRect, unionRect);

    const DisplayGeometry geo(frames);
    // A positive m11 with m22 equal to its negation means one uniform scale with y flipped.
    QVERIFY(near(geo.transform().m11(), scale));
    QVERIFY(near(geo.transform().m22(), -scale));
    QCOMPARE(geo.unionRect(), unionRect);
    // The table expects one drawn rectangle per frame with area, in input order.
    QCOMPARE(geo.displayRects().size(), drawn.size());
    for (qsizetype i = 0; i < drawn.size(); ++i)
        QVERIFY2(near(geo.displayRects()[i], drawn[i]),
                 qPrintable(QStringLiteral("screen %1: %2,%3 %4x%5")
                                .arg(i)
                                .arg(geo.displayRects()[i].x())
                                .arg(geo.displayRects()[i].y())
                                .arg(geo.displayRects()[i].width())
                                .arg(geo.displayRects()[i].height())));

    // Whatever the layout, the union is drawn around the canvas's centre.
    const QPointF middle = geo.mapPoint(QPointF(unionRect.midX(), unionRect.midY()));
    // For one screen this centre is (116, 48), that is 64.8 + 51.2 and 16 + 32.
    QVERIFY(near(middle.x(), DockMapMetrics::canvasWidth / 2));
    QVERIFY(near(middle.y(), DockMapMetrics::canvasHeight / 2));
}

void tst_DisplayGeometry::screenPointUndoesMapPoint_data()
{
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<QPointF>("screenPoint");
    QTest::addColumn<QPointF>("mapPoint");

    // Screen y 0 is the bottom edge, so it maps to the drawn bottom: 16 + 900 * 64/900 = 80.
    QTest::newRow("origin of one screen") << single << QPointF(0, 0) << QPointF(64.8, 80);
    QTest::newRow("top right of one screen") << single << QPointF(1440, 900) << QPointF(167.2, 16);
    QTest::newRow("fraction, two screens")
        << sideBySide << QPointF(1000.37, 123.9)
        << QPointF(16 + 1000.37 * 200 / 2880, 16.75 + (900 - 123.9) * 200 / 2880);
    // The union is 3840 x 2160, so height limits the scale to 64/2160. A point outside the union
    // is mapped linearly, with no clamping.
    QTest::newRow("outside the union, L-shaped")
        << lShaped << QPointF(-500.5, 4000.25)
        << QPointF(16 + (200 - 3840 * 64 / 2160.0) / 2 - 500.5 * 64 / 2160.0,
                   16 + (2160 - 4000.25) * 64 / 2160.0);
}

void tst_DisplayGeometry::screenPointUndoesMapPoint()
{
    QFETCH(Frames, frames);
    QFETCH(QPointF, screenPoint);
    QFETCH(QPointF, mapPoint);

    const DisplayGeometry geo(frames);
    const QPointF mapped = geo.mapPoint(screenPoint);
    QVERIFY(near(mapped.x(), mapPoint.x()) && near(mapped.y(), mapPoint.y()));
    const QPointF back = geo.screenPoint(mapped);
    QVERIFY(near(back.x(), screenPoint.x()) && near(back.y(), screenPoint.y()));
    // Starting from the map side as well shows the pair is inverse both ways, not just on screen
    // points.
    const QPointF forth = geo.mapPoint(geo.screenPoint(mapPoint));
    QVERIFY(near(forth.x(), mapPoint.x()) && near(forth.y(), mapPoint.y()));
}

void tst_DisplayGeometry::clampKeepsPointsInsideTheUnion_data()
{
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QPointF>("clamped");

    // QCOMPARE is exact here, because clamping only chooses among the given coordinates and the
    // bounds.
    QTest::newRow("inside") << single << QPointF(700.5, 450.25) << QPointF(700.5, 450.25);
    QTest::newRow("past the top right") << single << QPointF(2000, 1200) << QPointF(1440, 900);
    QTest::newRow("past the bottom left") << single << QPointF(-5, -0.5) << QPointF(0, 0);
    QTest::newRow("on the edge") << single << QPointF(1440, 0) << QPointF(1440, 0);
    QTest::newRow("across two screens") << sideBySide << QPointF(2500, -40) << QPointF(2500, 0);
    // The union's corner that no screen covers is accepted: the clamp is to the bounding box.
    QTest::newRow("L-shaped gap") << lShaped << QPointF(3000, 1500) << QPointF(3000, 1500);
    QTest::newRow("L-shaped, past the gap") << lShaped << QPointF(4500, 2500) << QPointF(3840, 2160);
    // With no screens, the clamp uses the fallback 1440 x 900 rectangle.
    QTest::newRow("no screens") << Frames{} << QPointF(1500, 950) << QPointF(1440, 900);
}

void tst_DisplayGeometry::clampKeepsPointsInsideTheUnion()
{
    QFETCH(Frames, frames);
    QFETCH(QPointF, point);
    QFETCH(QPointF, clamped);

    const QPointF result = DisplayGeometry(frames).clampToUnion(point);
    QCOMPARE(result.x(), clamped.x());
    QCOMPARE(result.y(), clamped.y());
}

void tst_DisplayGeometry::edgesLightNearTheDot_data()
{
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<QPointF>("dot");
    QTest::addColumn<Rects>("lit");

    // One screen is drawn at x 64.8 to 167.2, y 16 to 80.
    const QRectF top(64.8, 15.5, 102.4, 1);
    const QRectF bottom(64.8, 79.5, 102.4, 1);
    const QRectF left(64.3, 16, 1, 64);
    const QRectF right(166.7, 16, 1, 64);
    // Each hint is a 1-wide strip centred on an edge line and spanning that edge. An edge lights
    // when the dot is within 4 of its line.
    QTest::newRow("middle") << single << QPointF(116, 48) << Rects{};
    QTest::newRow("near the top") << single << QPointF(116, 19) << Rects{top};
    QTest::newRow("4 above the top") << single << QPointF(116, 12) << Rects{top};
    // 16 - 11.9 = 4.1, just over the reach of 4, so nothing lights.
    QTest::newRow("just past 4") << single << QPointF(116, 11.9) << Rects{};
    QTest::newRow("near the bottom") << single << QPointF(100, 77) << Rects{bottom};
    QTest::newRow("near the left") << single << QPointF(68, 40) << Rects{left};
    QTest::newRow("near the right") << single << QPointF(170, 40) << Rects{right};
    // Hints list the top before the left, and (below) the bottom before the right; the comparison
    // depends on that order.
    QTest::newRow("top left corner") << single << QPointF(66, 18) << Rects{top, left};
    QTest::newRow("bottom right corner") << single << QPointF(166, 79) << Rects{bottom, right};
    // Near the top's line but outside its span: the top does not light, and the left edge is too
    // far away.
    QTest::newRow("outside the span") << single << QPointF(60, 17) << Rects{};
    // The shared edge of two screens lights once for each.
    QTest::newRow("between two screens")
        << sideBySide << QPointF(117, 40)
        << Rects{QRectF(115.5, 16.75, 1, 62.5), QRectF(115.5, 16.75, 1, 62.5)};
}

void tst_DisplayGeometry::edgesLightNearTheDot()
{
    QFETCH(Frames, frames);
    QFETCH(QPointF, dot);
    QFETCH(Rects, lit);

    // The dot is given in map (canvas) coordinates, the same space as displayRects.
    const Rects hints = DisplayGeometry(frames).edgeHints(dot);
    QCOMPARE(hints.size(), lit.size());
    for (qsizetype i = 0; i < lit.size(); ++i)
        QVERIFY2(near(hints[i], lit[i]), qPrintable(QString::number(i)));
}

QTEST_APPLESS_MAIN(tst_DisplayGeometry)
#include "tst_DisplayGeometry.moc"
