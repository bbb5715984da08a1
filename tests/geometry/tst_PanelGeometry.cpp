/*
 * Checks the panel's placement arithmetic in screen space, where y grows upward from the bottom of
 * the primary screen. It covers the docked pill's frame and its hover strip, clamping and moving
 * the expanded panel, carrying frames and pill offsets to another monitor, picking screens from a
 * ScreenLayout, choosing the nearest edge and the pill corner, and converting to and from Qt's
 * y-down coordinates. Each slot pair follows the QTest convention: the _data function declares
 * columns and adds rows, and the slot of the same stem fetches one row at a time and compares it
 * with the PanelGeometry or ScreenLayout call. Most rows share laptopVisible, so their numbers are
 * traced against a 1440 by 875 frame.
 */
#include "geometry/PanelGeometry.h"
#include "geometry/ScreenCoordinates.h"
#include "geometry/ScreenLayout.h"
#include "ScreenRectPrinting.h"

#include <QTest>


using namespace wendlark;
using namespace wendlark::PanelGeometry;

namespace {

// A laptop screen with a top bar of 25 points: the visible frame ends below it.
const ScreenRect laptopVisible(0, 0, 1440, 875);

} // namespace

// QTest runs the private slots in declaration order, and each slot ending in _data feeds rows to
// the slot with the same name minus that suffix.
class tst_PanelGeometry : public QObject {
    Q_OBJECT

private slots:
    void pillFrameOnEachEdge_data();
    void pillFrameOnEachEdge();
    void hoverStrip_data();
    void hoverStrip();
    void clampIntoVisibleFrame_data();
    void clampIntoVisibleFrame();
    void expandMovesFrameToPointer_data();
    void expandMovesFrameToPointer();
    void screenChoice();
    void relocatedToAnotherMonitor_data();
    void relocatedToAnotherMonitor();
    void dockMonitorOrTheNearestLeft_data();
    void dockMonitorOrTheNearestLeft();
    void nearestEdge_data();
    void nearestEdge();
    void projection_data();
    void projection();
    void pillCorner_data();
    void pillCorner();
    void startupDock();
    void storedPillOffsetKeptOnTheEdge_data();
    void storedPillOffsetKeptOnTheEdge();
    void qtCoordinates();
};

void tst_PanelGeometry::pillFrameOnEachEdge_data()
{
    QTest::addColumn<ScreenEdge>("edge");
    QTest::addColumn<double>("offset");
    QTest::addColumn<ScreenRect>("visible");
    QTest::addColumn<ScreenRect>("pill");

    // The pill is 9 deep across its edge and 128 long along it, with offset as its low end along
    // the edge: left sits at minX, right at 1440 - 9 = 1431, top at 875 - 9 = 866 and bottom at
    // minY.
    QTest::newRow("left") << ScreenEdge::left << 500.0 << laptopVisible << ScreenRect(0, 500, 9, 128);
    QTest::newRow("right") << ScreenEdge::right << 300.0 << laptopVisible
                           << ScreenRect(1431, 300, 9, 128);
    QTest::newRow("top, below the top bar")
        << ScreenEdge::top << 600.0 << laptopVisible << ScreenRect(600, 866, 128, 9);
    QTest::newRow("bottom") << ScreenEdge::bottom << 600.0 << laptopVisible
                            << ScreenRect(600, 0, 128, 9);
    // This visible frame starts at y 48 above a dock, so the bottom pill sits at 48 rather than at
    // 0.
    QTest::newRow("bottom, above a dock")
        << ScreenEdge::bottom << 40.0 << ScreenRect(0, 48, 1440, 827) << ScreenRect(40, 48, 128, 9);
    QTest::newRow("left of a second screen")
        << ScreenEdge::left << 100.0 << ScreenRect(1440, 0, 1920, 1080) << ScreenRect(1440, 100, 9, 128);
    // An offset of 2000 on an 875-high edge passes straight through; keeping it on the edge is
    // left to clampPillOffset, tested further down.
    QTest::newRow("offset is not clamped")
        << ScreenEdge::right << 2000.0 << laptopVisible << ScreenRect(1431, 2000, 9, 128);
}

void tst_PanelGeometry::pillFrameOnEachEdge()
{
    QFETCH(ScreenEdge, edge);
    QFETCH(double, offset);
    QFETCH(ScreenRect, visible);
    QFETCH(ScreenRect, pill);
    QCOMPARE(pillFrame(edge, offset, visible), pill);
}

void tst_PanelGeometry::hoverStrip_data()
{
    QTest::addColumn<ScreenEdge>("edge");
    QTest::addColumn<ScreenRect>("frame");
    QTest::addColumn<ScreenRect>("strip");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<bool>("inside");

    // The pills come from pillFrame, so the strip expectations stay tied to the frames checked
    // above.
    const ScreenRect leftPill = pillFrame(ScreenEdge::left, 500, laptopVisible);
    const ScreenRect rightPill = pillFrame(ScreenEdge::right, 300, laptopVisible);
    const ScreenRect topPill = pillFrame(ScreenEdge::top, 600, laptopVisible);
    const ScreenRect bottomPill = pillFrame(ScreenEdge::bottom, 600, laptopVisible);
    // The strip reaches 20 into the screen from the edge and spans the whole frame along it.
    const ScreenRect leftStrip(0, 500, 20, 128);

    // Containment includes the minimum edges and excludes the maximum ones: x 15 lies in [0, 20)
    // but 25 does not, (0, 500) is the corner and inside, and y 628 = 500 + 128 is just outside.
    QTest::newRow("left, 15 in") << ScreenEdge::left << leftPill << leftStrip << QPointF(15, 560)
                                 << true;
    QTest::newRow("left, 25 in") << ScreenEdge::left << leftPill << leftStrip << QPointF(25, 560)
                                 << false;
    QTest::newRow("left, over the pill")
        << ScreenEdge::left << leftPill << leftStrip << QPointF(0, 500) << true;
    QTest::newRow("left, just above the pill")
        << ScreenEdge::left << leftPill << leftStrip << QPointF(5, 628) << false;
    // The right strip starts at 1440 - 20 = 1420, so x 1421 is inside and 1419 outside.
    QTest::newRow("right") << ScreenEdge::right << rightPill << ScreenRect(1420, 300, 20, 128)
                           << QPointF(1421, 310) << true;
    QTest::newRow("right, 21 in") << ScreenEdge::right << rightPill << ScreenRect(1420, 300, 20, 128)
                                  << QPointF(1419, 310) << false;
    // The top strip starts at 875 - 20 = 855, and x 728 = 600 + 128 is its excluded right end.
    QTest::newRow("top") << ScreenEdge::top << topPill << ScreenRect(600, 855, 128, 20)
                         << QPointF(700, 856) << true;
    QTest::newRow("top, beside the pill")
        << ScreenEdge::top << topPill << ScreenRect(600, 855, 128, 20) << QPointF(728, 860) << false;
    QTest::newRow("bottom") << ScreenEdge::bottom << bottomPill << ScreenRect(600, 0, 128, 20)
                            << QPointF(650, 19) << true;
    // A 450 by 600 expanded frame docked left gets a strip along its own left side, 20 wide and
    // 600 high, not one at the screen's edge.
    QTest::newRow("expanded frame, docked left")
        << ScreenEdge::left << ScreenRect(100, 100, 450, 600) << ScreenRect(100, 100, 20, 600)
        << QPointF(110, 650) << true;
}

void tst_PanelGeometry::hoverStrip()
{
    QFETCH(ScreenEdge, edge);
    QFETCH(ScreenRect, frame);
    QFETCH(ScreenRect, strip);
    QFETCH(QPointF, pointer);
    QFETCH(bool, inside);
    QCOMPARE(hitTestRect(edge, frame), strip);
    QCOMPARE(hitTestRect(edge, frame).contains(pointer), inside);
}

void tst_PanelGeometry::clampIntoVisibleFrame_data()
{
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPointF>("clamped");

    // The clamp keeps origin x in [0, 1440 - 450 = 990] and origin y in [0, 875 - 600 = 275].
    const QSizeF panel(450, 600);
    QTest::newRow("inside stays") << QPointF(100, 100) << panel << QPointF(100, 100);
    QTest::newRow("past the left") << QPointF(-50, 100) << panel << QPointF(0, 100);
    QTest::newRow("past the bottom") << QPointF(100, -10) << panel << QPointF(100, 0);
    QTest::newRow("past the right") << QPointF(1200, 100) << panel << QPointF(990, 100);
    QTest::newRow("under the top bar") << QPointF(100, 500) << panel << QPointF(100, 275);
    // When the panel is larger than the frame the upper bound wins: 1440 - 1600 = -160 and 875 -
    // 1000 = -125, so the right and top edges meet the frame's and the overflow hangs off the left
    // and bottom.
    QTest::newRow("larger than the frame: flush right and top")
        << QPointF(0, 0) << QSizeF(1600, 1000) << QPointF(-160, -125);
}

void tst_PanelGeometry::clampIntoVisibleFrame()
{
    QFETCH(QPointF, origin);
    QFETCH(QSizeF, size);
    QFETCH(QPointF, clamped);
    QCOMPARE(clampOrigin(origin, size, laptopVisible), clamped);
}

void tst_PanelGeometry::expandMovesFrameToPointer_data()
{
    QTest::addColumn<QPointF>("stored");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<bool>("holdsPointer");

    // The stored frame spans x 100 to 550 and y 100 to 700. It moves only along an axis where the
    // pointer lies outside it, ending with the pointer 4 inside the nearer edge: x 30 gives origin
    // 30 - 4 = 26.
    QTest::newRow("pointer left of the frame")
        << QPointF(100, 100) << QPointF(30, 300) << QPointF(26, 100) << true;
    QTest::newRow("pointer inside: frame stays")
        << QPointF(100, 100) << QPointF(300, 300) << QPointF(100, 100) << true;
    // Pointer y 800 is above the top at 700, so the top moves to 804 and the origin to 804 - 600 =
    // 204.
    QTest::newRow("pointer above: top 4 above it")
        << QPointF(100, 100) << QPointF(300, 800) << QPointF(100, 204) << true;
    // Pointer y 874 would need a top of 878, past the visible 875, so the clamp to 275 takes over;
    // the pointer is still held because 874 < 875.
    QTest::newRow("pointer above, limited by the top")
        << QPointF(100, 100) << QPointF(300, 874) << QPointF(100, 275) << true;
    // Both axes move here: the right edge goes to 1004 for an origin of 554, and the bottom to 50
    // - 4 = 46.
    QTest::newRow("pointer below and right")
        << QPointF(100, 100) << QPointF(1000, 50) << QPointF(554, 46) << true;
    // The stored x -200 is clamped to 0 first, after which pointer x 30 already lies within 0 to
    // 450, so nothing else moves.
    QTest::newRow("stored frame off screen is clamped first")
        << QPointF(-200, 100) << QPointF(30, 300) << QPointF(0, 100) << true;
    // Pointer y 890 is on the top bar above the visible 875, so the frame cannot reach it even
    // though x still moves to 704 - 450 = 254.
    QTest::newRow("pointer on the top bar cannot be reached")
        << QPointF(100, 100) << QPointF(700, 890) << QPointF(254, 275) << false;
}

void tst_PanelGeometry::expandMovesFrameToPointer()
{
    QFETCH(QPointF, stored);
    QFETCH(QPointF, pointer);
    QFETCH(QPointF, origin);
    QFETCH(bool, holdsPointer);

    const QSizeF size(450, 600);
    // One screen, with a 1440 by 900 frame, laptopVisible as its visible frame and index 0 as the
    // main screen.
    const ScreenLayout screens({{ScreenRect(0, 0, 1440, 900), laptopVisible}}, 0);
    const QPointF placed = screens.expandedOrigin(stored, size, pointer);
    QCOMPARE(placed, origin);
    QCOMPARE(ScreenRect(placed, size).contains(pointer), holdsPointer);
}

// The same edge and relative place on another monitor: a frame flush with an edge stays flush,
// one in the middle stays in the middle, and the pill keeps its share of its edge.
void tst_PanelGeometry::relocatedToAnotherMonitor_data()
{
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<ScreenRect>("from");
    QTest::addColumn<ScreenRect>("to");
    QTest::addColumn<QPointF>("placed");

    // For a 450 by 600 frame the free range on left is x 0 to 990 and y 0 to 300, and on right x
    // 1440 to 2910 and y 0 to 480; in each row the origin keeps its fraction of that range.
    const ScreenRect left(0, 0, 1440, 900);
    const ScreenRect right(1440, 0, 1920, 1080);
    QTest::newRow("same monitor: unchanged") << QPointF(200, 100) << left << left << QPointF(200, 100);
    QTest::newRow("flush top left stays flush top left")
        << QPointF(0, 300) << left << right << QPointF(1440, 480);
    QTest::newRow("flush right stays flush right")
        << QPointF(990, 0) << left << right << QPointF(2910, 0);
    // 495 is half of 990 and 150 half of 300, so the frame lands halfway along 1440 to 2910 and
    // along 0 to 480, at (2175, 240).
    QTest::newRow("middle stays middle") << QPointF(495, 150) << left << right << QPointF(2175, 240);
    // A 400 by 500 monitor leaves no free range; the origin puts the frame's maxX at 400 and its
    // maxY at 500.
    QTest::newRow("a monitor smaller than the frame: its top right in view")
        << QPointF(1500, 200) << right << ScreenRect(0, 0, 400, 500) << QPointF(400 - 450, 500 - 600);
    // Going back applies the same fractions in reverse and returns the first row's origin exactly.
    QTest::newRow("back again: where it was")
        << QPointF(2175, 240) << right << left << QPointF(495, 150);
}

void tst_PanelGeometry::relocatedToAnotherMonitor()
{
    QFETCH(QPointF, origin);
    QFETCH(ScreenRect, from);
    QFETCH(ScreenRect, to);
    QFETCH(QPointF, placed);
    QCOMPARE(PanelGeometry::relocateOrigin(origin, QSizeF(450, 600), from, to), placed);

    // The pill halfway down its edge stays halfway down it; the top end stays the top end.
    using PanelGeometry::pillHeight;
    // On a vertical edge the offset runs along y from minY, and on a horizontal one along x from
    // minX, which is why the left case uses heights and the top case uses maxX.
    const double half = from.minY() + (from.height() - pillHeight) / 2;
    QCOMPARE(PanelGeometry::relocatePillOffset(ScreenEdge::left, half, from, to),
             to.minY() + (to.height() - pillHeight) / 2);
    QCOMPARE(PanelGeometry::relocatePillOffset(ScreenEdge::top, from.maxX() - pillHeight, from, to),
             to.maxX() - pillHeight);
}

void tst_PanelGeometry::dockMonitorOrTheNearestLeft_data()
{
    QTest::addColumn<ScreenLayout>("screens");
    QTest::addColumn<ScreenLayout::Screen>("dock");
    QTest::addColumn<ScreenLayout::Screen>("found");

    // a and b touch at x 720 and c stands far right at 3000. Each frame equals its visible frame,
    // so only position and name tell the screens apart.
    const ScreenLayout::Screen a{ScreenRect(0, 0, 720, 900), ScreenRect(0, 0, 720, 900),
                                 QStringLiteral("A")};
    const ScreenLayout::Screen b{ScreenRect(720, 0, 720, 900), ScreenRect(720, 0, 720, 900),
                                 QStringLiteral("B")};
    const ScreenLayout::Screen c{ScreenRect(3000, 0, 720, 900), ScreenRect(3000, 0, 720, 900),
                                 QStringLiteral("C")};
    ScreenLayout::Screen bMoved = b;
    // bMoved keeps b's name but sits 100 further right, so its frame no longer equals b's.
    bMoved.frame.origin.rx() += 100;
    QTest::newRow("present") << ScreenLayout({a, b, c}, 0) << b << b;
    // The name match wins although the frame moved, and the screen returned is the layout's copy,
    // not the stored dock.
    QTest::newRow("present by name, moved") << ScreenLayout({a, bMoved, c}, 0) << b << bMoved;
    // With b gone, a at 0 to 720 is chosen over c at 3000, though c comes first in the list.
    QTest::newRow("gone: the nearest left") << ScreenLayout({c, a}, 0) << b << a;
    const ScreenLayout::Screen d{ScreenRect(2800, 0, 720, 900), ScreenRect(2800, 0, 720, 900),
                                 QStringLiteral("D")};
    // d at 2800 is gone, and c at 3000 is nearer than the main screen a at 0, so nearness decides.
    QTest::newRow("gone: the nearest, not the main") << ScreenLayout({a, c}, 0) << d << c;
    // This Screen has no name, so only its frame can match it.
    const ScreenLayout::Screen unnamed{b.frame, b.visibleFrame};
    QTest::newRow("unnamed: by its frame") << ScreenLayout({a, unnamed}, 0) << unnamed << unnamed;
}

void tst_PanelGeometry::dockMonitorOrTheNearestLeft()
{
    QFETCH(ScreenLayout, screens);
    QFETCH(ScreenLayout::Screen, dock);
    QFETCH(ScreenLayout::Screen, found);
    QCOMPARE(screens.sameOrNearest(dock), found);
    // screenNamed finds screens by name alone, so for the empty name it must give nothing even
    // when an unnamed screen is listed.
    QCOMPARE(screens.screenNamed(found.name),
             found.name.isEmpty() ? std::nullopt : std::optional(found));
}

void tst_PanelGeometry::screenChoice()
{
    const ScreenLayout::Screen laptop{ScreenRect(0, 0, 1440, 900), laptopVisible};
    const ScreenLayout::Screen external{ScreenRect(1440, 0, 1920, 1080),
                                        ScreenRect(1440, 0, 1920, 1050)};
    const ScreenLayout both({laptop, external}, 0);
    const QSizeF size(450, 600);

    // A screen holds its minimum edges, not its maximum ones.
    QCOMPARE(both.screenContaining(QPointF(1440, 100)), external);
    QCOMPARE(both.screenContaining(QPointF(1439.5, 100)), laptop);
    // 3360 is the external screen's excluded maxX, so no screen holds the point and the main
    // screen at index 0 answers.
    QCOMPARE(both.screenContaining(QPointF(3360, 100)), laptop);

    // The clamp uses the external screen's visible frame, so y can be at most 1050 - 600 = 450.
    QCOMPARE(both.clampToContainingScreen(QPointF(2000, 500), size), QPointF(2000, 450));
    // Opened around a pointer just inside the second screen, the panel's corner would lie on the
    // first: it stays on the pointer's screen and holds the pointer.
    const QPointF pointer(1600, 500);
    // The result 1440 is the external screen's minX, and the frame's span of 1440 to 1890 still
    // holds the pointer's x of 1600.
    QCOMPARE(both.expandedOrigin(QPointF(100, 100), size, pointer), QPointF(1440, 100));
    // The panel left on a screen that is gone comes back on the main screen.
    const ScreenLayout laptopOnly({laptop}, 0);
    // (2000, 500) now lies on no screen, so the main laptop screen is used and the origin clamps
    // to its limits of 990 and 275.
    QCOMPARE(laptopOnly.clampToContainingScreen(QPointF(2000, 500), size), QPointF(990, 275));

    // Without a main screen the first one stands in.
    const ScreenLayout noMain({external, laptop}, -1);
    // (-500, -500) lies on no screen, so it is the fallback that answers.
    QCOMPARE(noMain.screenContaining(QPointF(-500, -500)), external);
    QCOMPARE(noMain.mainOrFirst(), external);

    // The panel is on the first screen in list order that its frame overlaps.
    QCOMPARE(both.screenIntersecting(ScreenRect(1300, 100, 450, 600)), laptop);
    // A rect starting at 1440 only touches the laptop's excluded right edge, so it overlaps the
    // external screen alone.
    QCOMPARE(both.screenIntersecting(ScreenRect(1440, 100, 9, 128)), external);
    const ScreenLayout mainSecond({laptop, external}, 1);
    // A rect that overlaps no screen falls back to the main screen, here index 1.
    QCOMPARE(mainSecond.screenIntersecting(ScreenRect(5000, 5000, 9, 128)), external);

    // A default layout has no screens, so mainOrFirst is empty and clamping hands the origin back
    // unchanged.
    const ScreenLayout none;
    QVERIFY(!none.mainOrFirst());
    QCOMPARE(none.clampToContainingScreen(QPointF(7, 8), size), QPointF(7, 8));
}

void tst_PanelGeometry::nearestEdge_data()
{
    QTest::addColumn<ScreenRect>("frame");
    QTest::addColumn<ScreenEdge>("edge");

    // Distances are given as left, right, bottom, top.
    QTest::newRow("right 40, top 75") << ScreenRect(1000, 600, 400, 200) << ScreenEdge::right;
    // Ties go to left over top and over right, to right over bottom, and to top over bottom.
    QTest::newRow("left 100 = top 100") << ScreenRect(100, 375, 400, 400) << ScreenEdge::left;
    QTest::newRow("right 100 = bottom 100") << ScreenRect(940, 100, 400, 400) << ScreenEdge::right;
    QTest::newRow("top 100 = bottom 100") << ScreenRect(500, 100, 400, 675) << ScreenEdge::top;
    QTest::newRow("left 100 = right 100") << ScreenRect(100, 300, 1240, 200) << ScreenEdge::left;
    QTest::newRow("all four equal") << ScreenRect(100, 100, 1240, 675) << ScreenEdge::left;
    QTest::newRow("bottom nearest") << ScreenRect(500, 10, 400, 300) << ScreenEdge::bottom;
    QTest::newRow("top nearest") << ScreenRect(500, 500, 400, 300) << ScreenEdge::top;
    // Distances can be negative: this frame is 50 below minY, so its bottom distance is -50, and
    // the smallest value still picks the edge.
    QTest::newRow("beyond the bottom") << ScreenRect(20, -50, 400, 300) << ScreenEdge::bottom;
    QTest::newRow("beyond the right") << ScreenRect(1200, 300, 400, 300) << ScreenEdge::right;
}

void tst_PanelGeometry::nearestEdge()
{
    QFETCH(ScreenRect, frame);
    QFETCH(ScreenEdge, edge);
    QCOMPARE(nearestScreenEdge(frame, laptopVisible), edge);
}

void tst_PanelGeometry::projection_data()
{
    QTest::addColumn<ScreenRect>("frame");
    QTest::addColumn<ScreenRect>("visible");
    QTest::addColumn<ScreenEdge>("edge");
    QTest::addColumn<double>("offset");
    QTest::addColumn<PillCorner>("corner");

    // The frame's centre y of 700 is above the visible middle 437.5, so the pill's top end meets
    // the frame's top: 800 - 128 = 672.
    QTest::newRow("right, upper half: pill at the frame's top")
        << ScreenRect(1000, 600, 400, 200) << laptopVisible << ScreenEdge::right << 672.0
        << PillCorner::topTrailing;
    // Centre y 250 is below 437.5, so the pill starts at the frame's bottom, offset 100.
    QTest::newRow("left, lower half: pill at the frame's bottom")
        << ScreenRect(10, 100, 450, 300) << laptopVisible << ScreenEdge::left << 100.0
        << PillCorner::bottomLeading;
    // Centre 137.5 + 300 = 437.5 equals the middle and takes the upper branch: 737.5 - 128 =
    // 609.5.
    QTest::newRow("left, centre on the middle counts as upper")
        << ScreenRect(0, 137.5, 450, 600) << laptopVisible << ScreenEdge::left << 609.5
        << PillCorner::topLeading;
    // The frame's top at 870 is 5 from the visible top; centre x 1125 is right of 720, so the
    // offset is 1350 - 128 = 1222.
    QTest::newRow("top, right half: pill at the frame's right")
        << ScreenRect(900, 600, 450, 270) << laptopVisible << ScreenEdge::top << 1222.0
        << PillCorner::topTrailing;
    QTest::newRow("bottom, left half: pill at the frame's left")
        << ScreenRect(200, 3, 450, 300) << laptopVisible << ScreenEdge::bottom << 200.0
        << PillCorner::bottomLeading;
    // Centre x 495 + 225 = 720 sits on the middle and goes right: 945 - 128 = 817.
    QTest::newRow("bottom, centre on the middle counts as right")
        << ScreenRect(495, 3, 450, 300) << laptopVisible << ScreenEdge::bottom << 817.0
        << PillCorner::bottomTrailing;
    // The middle is the given visible frame's own, 540 here. Centre y 250 is below it, giving
    // offset 100 and a bottom corner; the right side at 3400 is 40 past the edge and still the
    // nearest.
    QTest::newRow("second screen, its own middle")
        << ScreenRect(3000, 100, 400, 300) << ScreenRect(1440, 0, 1920, 1080) << ScreenEdge::right
        << 100.0 << PillCorner::bottomTrailing;
}

void tst_PanelGeometry::projection()
{
    QFETCH(ScreenRect, frame);
    QFETCH(ScreenRect, visible);
    QFETCH(ScreenEdge, edge);
    QFETCH(double, offset);
    QFETCH(PillCorner, corner);

    const DockedPill docked = projectDockedEdge(frame, visible);
    QCOMPARE(docked.edge, edge);
    QCOMPARE(docked.offset, offset);
    QCOMPARE(docked.corner, corner);
}

void tst_PanelGeometry::pillCorner_data()
{
    QTest::addColumn<ScreenEdge>("edge");
    QTest::addColumn<double>("offset");
    QTest::addColumn<PillCorner>("corner");

    // On a frame of 1440 by 900 the pill's middle (offset + 64) meets the frame's middle at
    // offset 386 on the side edges and 656 on the top and bottom edges.
    QTest::newRow("left, on the middle") << ScreenEdge::left << 386.0 << PillCorner::topLeading;
    // One point flips the corner: 385 + 64 = 449 is below 450, so side edges get a bottom corner.
    QTest::newRow("left, below it") << ScreenEdge::left << 385.0 << PillCorner::bottomLeading;
    QTest::newRow("right, on the middle") << ScreenEdge::right << 386.0 << PillCorner::topTrailing;
    QTest::newRow("right, below it") << ScreenEdge::right << 385.0 << PillCorner::bottomTrailing;
    // Horizontal edges compare along x: 656 + 64 = 720, the frame's middle, gives a trailing
    // corner and 655 a leading one.
    QTest::newRow("top, on the middle") << ScreenEdge::top << 656.0 << PillCorner::topTrailing;
    QTest::newRow("top, left of it") << ScreenEdge::top << 655.0 << PillCorner::topLeading;
    QTest::newRow("bottom, on the middle") << ScreenEdge::bottom << 656.0 << PillCorner::bottomTrailing;
    QTest::newRow("bottom, left of it") << ScreenEdge::bottom << 655.0 << PillCorner::bottomLeading;
}

void tst_PanelGeometry::pillCorner()
{
    QFETCH(ScreenEdge, edge);
    QFETCH(double, offset);
    QFETCH(PillCorner, corner);
    QCOMPARE(derivePillCorner(edge, offset, ScreenRect(0, 0, 1440, 900)), corner);
}

void tst_PanelGeometry::startupDock()
{
    // On laptopVisible the pill's top end sits 48 below the frame's top: 875 - 48 - 128 = 699, and
    // 699 + 64 is above 437.5, hence topLeading.
    QCOMPARE(PanelGeometry::startupDock(laptopVisible),
             (DockedPill{ScreenEdge::left, 699, PillCorner::topLeading}));
    // Under 224 points high, the pill's middle lies below the frame's.
    QCOMPARE(PanelGeometry::startupDock(ScreenRect(0, 0, 1440, 200)),
             (DockedPill{ScreenEdge::left, 24, PillCorner::bottomLeading}));
}

void tst_PanelGeometry::storedPillOffsetKeptOnTheEdge_data()
{
    QTest::addColumn<ScreenEdge>("edge");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("kept");
    // On a vertical edge of laptopVisible the offset is kept in [0, 875 - 128 = 747], and on a
    // horizontal one in [0, 1440 - 128 = 1312].
    QTest::newRow("right, on the edge") << ScreenEdge::right << 400.0 << 400.0;
    QTest::newRow("right, above a lower screen's top") << ScreenEdge::right << 900.0 << 747.0;
    QTest::newRow("left, below the bottom") << ScreenEdge::left << -50.0 << 0.0;
    QTest::newRow("top, flush with the right end") << ScreenEdge::top << 1312.0 << 1312.0;
    QTest::newRow("top, past a narrower screen's end") << ScreenEdge::top << 1800.0 << 1312.0;
    QTest::newRow("bottom, left of it") << ScreenEdge::bottom << -1.0 << 0.0;
}

void tst_PanelGeometry::storedPillOffsetKeptOnTheEdge()
{
    QFETCH(ScreenEdge, edge);
    QFETCH(double, offset);
    QFETCH(double, kept);
    QCOMPARE(clampPillOffset(edge, offset, laptopVisible), kept);
    // An edge shorter than the pill: the pill starts at its low end.
    QCOMPARE(clampPillOffset(edge, offset, ScreenRect(10, 20, 100, 100)),
             isVerticalEdge(edge) ? 20.0 : 10.0);
}

void tst_PanelGeometry::qtCoordinates()
{
    using namespace ScreenCoordinates;
    // Qt measures y down from the primary screen's top, while screen space measures it up from
    // that screen's bottom.
    const QRectF primary(0, 0, 1440, 900);
    const QRectF qtAvailable(0, 25, 1440, 875); // a top bar above

    // The available area below a top bar starts at the bottom in screen space.
    QCOMPARE(rectFromQt(qtAvailable, primary), laptopVisible);
    // Rects map by y = 900 - qtY - height, here 900 - 50 - 300 = 550, and rectToQt inverts that
    // exactly.
    QCOMPARE(rectFromQt(QRectF(100, 50, 400, 300), primary), ScreenRect(100, 550, 400, 300));
    QCOMPARE(rectToQt(ScreenRect(100, 550, 400, 300), primary), QRectF(100, 50, 400, 300));

    // A screen to the left of the primary one, bottoms aligned, is at negative x.
    const QRectF tallPrimary(1920, 0, 2560, 1440);
    // x shifts by the primary's x (0 - 1920), and y uses the primary's height of 1440: 1440 - 360
    // - 1080 = 0.
    QCOMPARE(rectFromQt(QRectF(0, 360, 1920, 1080), tallPrimary), ScreenRect(-1920, 0, 1920, 1080));
    QCOMPARE(rectToQt(ScreenRect(-1920, 0, 1920, 1080), tallPrimary), QRectF(0, 360, 1920, 1080));

    // The pointer on the top row is inside the screen and the hover strip of a top pill.
    const QPointF topRow = pointerFromQt(QPointF(700, 0), primary);
    QCOMPARE(topRow, QPointF(700, 899));
    const ScreenRect screen = rectFromQt(primary, primary);
    QVERIFY(screen.contains(topRow));
    QVERIFY(hitTestRect(ScreenEdge::top, pillFrame(ScreenEdge::top, 600, screen)).contains(topRow));
    // The same rule sends Qt's bottom row 899 to 0, the screen's minY.
    QCOMPARE(pointerFromQt(QPointF(5, 899), primary), QPointF(5, 0));
    QCOMPARE(pointerToQt(topRow, primary), QPointF(700, 0));

    // A window and the pointer stay together across the crossing.
    const ScreenRect frame(100, 275, 450, 600);
    // The frame maps to Qt (100, 25, 450, 600), so Qt's integer rect covers columns 100 to 549 and
    // rows 25 to 624.
    const QRectF qtFrame = rectToQt(frame, primary);
    for (const QPointF qtPointer :
         {QPointF(100, 25), QPointF(549, 624), QPointF(99, 300), QPointF(300, 625)}) {
        QCOMPARE(frame.contains(pointerFromQt(qtPointer, primary)),
                 qtFrame.toRect().contains(qtPointer.toPoint()));
    }
}

// Generates main() without creating a QApplication; the moc include below supplies the Q_OBJECT
// code for a class declared in a .cpp file.
QTEST_APPLESS_MAIN(tst_PanelGeometry)
#include "tst_PanelGeometry.moc"
