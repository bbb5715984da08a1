/*
 * Tests the panel-position map, a widget that draws every screen's outline, puts a dot at the
 * panel's stored position, and writes that position back when the dot is dragged or nudged with
 * keys. Each test builds a MapWindow over a StateFixture with the screen frames it chooses, drives
 * pointer or key events through the window handle, and then reads the result from the panel store,
 * from the dot's centre in the map, or from pixels that drawnAlone renders. Keys the dot does not
 * consume reach the KeyLog window, which records them. Map y runs down while screen y runs up, so
 * the two are mirrored.
 */
#include "ControlPixels.h"
#include "settings/DockPositionDot.h"
#include "settings/DockPositionMapView.h"
#include "StateFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using Frames = QList<ScreenRect>;

// Drawn 64 map points high, at 900 / 64 = 14.0625 screen points per map point, centred on (116,
// 48). That makes it 102.4 points wide, with edges at x 64.8 and 167.2 and y 16 and 80.
const Frames single{ScreenRect(0, 0, 1440, 900)};
// The union is 2880 x 900, so the 200-point width limits the scale to 14.4 per map point. Edges
// fall at x 16, 116 and 216, and the left screen's middle falls at 16 + 720 / 14.4 = 66.
const Frames sideBySide{ScreenRect(0, 0, 1440, 900), ScreenRect(1440, 0, 1440, 900)};
// Two screens in a row and a third on top of the first: the union's top right has no screen.
const Frames lShaped{ScreenRect(0, 0, 1920, 1080), ScreenRect(1920, 0, 1920, 1080),
                     ScreenRect(0, 1080, 1920, 1080)};

// Each screen is built from the same rect twice. The second argument is -1 for an empty list and
// 0, the first screen, otherwise.
ScreenLayout layoutOf(const Frames &frames)
{
    QList<ScreenLayout::Screen> screens;
    for (const ScreenRect &frame : frames)
        screens.append({frame, frame});
    return ScreenLayout(screens, frames.isEmpty() ? -1 : 0);
}

// Positions come from floating-point scaling such as 720 + 5 * 14.0625, so exact equality is not
// used.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

// Twelve significant digits, so a failure message shows how far off a position is.
QByteArray text(QPointF p)
{
    return QByteArray::number(p.x(), 'g', 12) + ", " + QByteArray::number(p.y(), 'g', 12);
}

// Records the keys that reach it: a key the dot does not handle goes on to what holds the map.
class KeyLog : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

// A window with the map and a text field, over fresh state whose screens the test chooses.
struct MapWindow {
    StateFixture fixture;
    // Made in the constructor rather than here, because the fixture's screens must be set before
    // make() runs.
    std::unique_ptr<LarkState> state;
    KeyLog window;
    // Built only after the position is stored, so the map starts with it.
    DockPositionMapView *map = nullptr;
    QLineEdit *field = new QLineEdit(&window);

    explicit MapWindow(const Frames &frames, QPointF position)
    {
        // The order matters: screens first, then the state, then the position, then the map.
        fixture.screens = layoutOf(frames);
        state = fixture.make();
        state->panel().setPanelPosition(position);
        map = new DockPositionMapView(*state, &window);
        // The text field sits below the map, at y 130, as a focus target away from the dot.
        window.resize(300, 170);
        map->move(20, 20);
        field->setGeometry(20, 130, 200, 24);
    }

    bool shownAndActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // The cast assumes the map's dot is a DockPositionDot; the tests call its hovering and centre
    // methods.
    DockPositionDot *dot() const { return static_cast<DockPositionDot *>(map->dot()); }
    QPointF position() const { return state->panel().panelPosition(); }
    // Test mouse events go to the window handle, so map points are turned into window points
    // first.
    QPoint inWindow(QPoint mapPoint) const { return map->mapTo(&window, mapPoint); }

    void press(QPoint mapPoint)
    {
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, inWindow(mapPoint));
    }
    void moveTo(QPoint mapPoint) { QTest::mouseMove(window.windowHandle(), inWindow(mapPoint)); }
    void release(QPoint mapPoint)
    {
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, inWindow(mapPoint));
    }
};

// The screens' outlines, read down columns of the map: dashed lines (line and gap alternating)
// down the edge columns, nothing down the empty ones.
void verifyOutlines(const QImage &image, const QList<int> &edgeColumns, const QList<int> &emptyColumns)
{
    for (int x : edgeColumns) {
        int runs = 0;
        bool inLine = false;
        // Rows 24 to 72 lie inside every drawn layout's top and bottom edges, which are at y 16
        // and 80 for one screen.
        for (int y = 24; y <= 72; ++y) {
            // Two adjacent columns are read, because an edge at a fractional x such as 64.8 may
            // colour either one.
            const bool drawn = qAlpha(image.pixel(x, y)) + qAlpha(image.pixel(x + 1, y)) > 0;
            // A run is counted when a drawn pixel follows an undrawn one. Five or more runs over
            // 49 rows means the line is dashed, not solid.
            runs += drawn && !inLine;
            inLine = drawn;
        }
        QVERIFY2(runs >= 5, qPrintable(QStringLiteral("column %1: %2 dashes").arg(x).arg(runs)));
    }
    // An empty column must have no coverage at all over the same rows.
    for (int x : emptyColumns)
        QVERIFY2(columnCover(image, x, 24, 72) == 0, qPrintable(QStringLiteral("column %1").arg(x)));
}

} // namespace

class tst_DockPositionMap : public QObject {
    Q_OBJECT

private slots:
    void draggingTheDotMovesThePanel_data();
    void draggingTheDotMovesThePanel();
    void arrowKeysNudgeThePanel_data();
    void arrowKeysNudgeThePanel();
    void keysItDoesNotHandleChangeNothingAndGoOn_data();
    void keysItDoesNotHandleChangeNothingAndGoOn();
    void edgesLightOnlyWhileDragging_data();
    void edgesLightOnlyWhileDragging();
    void outlinesShowEveryScreen_data();
    void outlinesShowEveryScreen();
    void drawingReadsTheScreensAfresh();
    void dotFollowsPositionsSetElsewhere_data();
    void dotFollowsPositionsSetElsewhere();
    void ringShowsFocusOverHover_data();
    void ringShowsFocusOverHover();
    void readersHearThePositionInWholePoints_data();
    void readersHearThePositionInWholePoints();
};

void tst_DockPositionMap::draggingTheDotMovesThePanel_data()
{
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<QPointF>("afterPress");
    QTest::addColumn<QPoint>("dragTo");
    QTest::addColumn<QPointF>("afterDrag");

    // The panel starts at the union's centre, which every layout draws at (116, 48). One screen
    // is drawn at 900 / 64 screen points per map point.
    const double perPoint = 900 / 64.0;
    // Pressing 5 right of the centre gives x = 720 + 5 * 14.0625 = 790.3125. Dragging 12 down
    // lowers y by 12 * 14.0625 = 168.75, to 281.25, because screen y runs up.
    QTest::newRow("a press alone moves it")
        << single << QPoint(121, 48) << QPointF(720 + 5 * perPoint, 450) << QPoint(121, 60)
        << QPointF(720 + 5 * perPoint, 450 - 12 * perPoint);
    // Map x 230 is past the drawn right edge at 167.2, so x stops at 1440.
    QTest::newRow("past the right edge pins to it")
        << single << QPoint(116, 48) << QPointF(720, 450) << QPoint(230, 48) << QPointF(1440, 450);
    // Map point (2, 1) lies above and left of the drawn screen, so the position pins to the
    // top-left corner, x 0 and y 900.
    QTest::newRow("past the top left corner pins to it")
        << single << QPoint(116, 48) << QPointF(720, 450) << QPoint(2, 1) << QPointF(0, 900);
    // With no frames, the map behaves like a single 1440 x 900 screen; (230, 95) pins to the
    // bottom right.
    QTest::newRow("no screens: the default frame")
        << Frames{} << QPoint(116, 48) << QPointF(720, 450) << QPoint(230, 95) << QPointF(1440, 0);
    // The L's union is 3840 x 2160 drawn at 2160 / 64 per map point, its left edge at 59.11.
    const double lPerPoint = 2160 / 64.0;
    // Here 3840 / 33.75 = 113.78 map points wide, so the left edge is 16 + (200 - 113.78) / 2 =
    // 59.11.
    const double lLeft = 16 + (200 - 3840 / lPerPoint) / 2;
    // Map point (144, 32) gives x = (144 - 59.11) * 33.75, about 2865, and y = 2160 - 16 * 33.75 =
    // 1620. Both lie past the first screen, in the corner no screen covers, and the position is
    // kept there: only the union bounds it.
    QTest::newRow("into the L's empty corner")
        << lShaped << QPoint(116, 48) << QPointF(1920, 1080) << QPoint(144, 32)
        << QPointF((144 - lLeft) * lPerPoint, 2160 - 16 * lPerPoint);
}

void tst_DockPositionMap::draggingTheDotMovesThePanel()
{
    QFETCH(Frames, frames);
    QFETCH(QPoint, pressAt);
    QFETCH(QPointF, afterPress);
    QFETCH(QPoint, dragTo);
    QFETCH(QPointF, afterDrag);

    // Taken from the map point, so every layout starts with the dot exactly at (116, 48).
    const QPointF centre = DisplayGeometry(frames).screenPoint(QPointF(116, 48));
    MapWindow w(frames, centre);
    QVERIFY(w.shownAndActive());

    w.press(pressAt);
    QVERIFY2(near(w.position(), afterPress), text(w.position()));
    // A press alone both starts the drag and gives the dot keyboard focus.
    QVERIFY(w.map->isDragging());
    QVERIFY(w.dot()->hasFocus());
    w.moveTo(dragTo);
    QVERIFY2(near(w.position(), afterDrag), text(w.position()));
    // The dot went with the pointer, kept on the drawn union.
    QVERIFY(near(w.dot()->centreInMap(), w.map->displayGeometry().mapPoint(afterDrag)));
    w.release(dragTo);
    QVERIFY(!w.map->isDragging());
    QVERIFY(near(w.position(), afterDrag));
}

void tst_DockPositionMap::arrowKeysNudgeThePanel_data()
{
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("mods");
    QTest::addColumn<QPointF>("expected");

    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers alt(Qt::AltModifier);
    const Qt::KeyboardModifiers shift(Qt::ShiftModifier);
    // Fractional coordinates show that a step adds to the position rather than rounding it.
    const QPointF start(100.25, 100.5);
    // A plain arrow moves 8 points, Alt moves 1, and Shift jumps to the union's edge.
    QTest::newRow("right") << single << start << int(Qt::Key_Right) << none << QPointF(108.25, 100.5);
    QTest::newRow("left") << single << start << int(Qt::Key_Left) << none << QPointF(92.25, 100.5);
    // Screen y points up, so up raises y.
    QTest::newRow("up") << single << start << int(Qt::Key_Up) << none << QPointF(100.25, 108.5);
    QTest::newRow("down") << single << start << int(Qt::Key_Down) << none << QPointF(100.25, 92.5);
    QTest::newRow("fine right") << single << start << int(Qt::Key_Right) << alt
                                << QPointF(101.25, 100.5);
    QTest::newRow("fine down") << single << start << int(Qt::Key_Down) << alt << QPointF(100.25, 99.5);
    QTest::newRow("shift right") << single << start << int(Qt::Key_Right) << shift
                                 << QPointF(1440, 100.5);
    QTest::newRow("shift left") << single << start << int(Qt::Key_Left) << shift << QPointF(0, 100.5);
    QTest::newRow("shift up") << single << start << int(Qt::Key_Up) << shift << QPointF(100.25, 900);
    QTest::newRow("shift down") << single << start << int(Qt::Key_Down) << shift << QPointF(100.25, 0);
    QTest::newRow("shift wins over alt")
        << single << start << int(Qt::Key_Up) << (shift | alt) << QPointF(100.25, 900);
    // 895 + 8 = 903, which is clamped to the top at 900.
    QTest::newRow("up to the edge") << single << QPointF(700, 895) << int(Qt::Key_Up) << none
                                    << QPointF(700, 900);
    // The clamp lands on the same value, so the spy sees at most one write.
    QTest::newRow("at the edge, written again")
        << single << QPointF(1440, 300) << int(Qt::Key_Right) << none << QPointF(1440, 300);
    // 2000 - 8 = 1992, which is then pulled in to the union's right edge, 1440.
    QTest::newRow("from off the screens, pulled in")
        << single << QPointF(2000, 300) << int(Qt::Key_Left) << none << QPointF(1440, 300);
    QTest::newRow("two screens, shift right")
        << sideBySide << start << int(Qt::Key_Right) << shift << QPointF(2880, 100.5);
    // Shift jumps to the union's right edge, 3840, even though no screen lies at y 1500 there.
    QTest::newRow("L-shaped, shift right stays in the empty corner")
        << lShaped << QPointF(3000, 1500) << int(Qt::Key_Right) << shift << QPointF(3840, 1500);
    // 1439 + 8 = 1447, clamped to the default frame's 1440.
    QTest::newRow("no screens: the default frame")
        << Frames{} << QPointF(1439, 5) << int(Qt::Key_Right) << none << QPointF(1440, 5);
}

void tst_DockPositionMap::arrowKeysNudgeThePanel()
{
    QFETCH(Frames, frames);
    QFETCH(QPointF, start);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, mods);
    QFETCH(QPointF, expected);

    MapWindow w(frames, start);
    QVERIFY(w.shownAndActive());
    w.dot()->setFocus();
    QVERIFY(w.dot()->hasFocus());
    QSignalSpy written(&w.state.get()->panel(), &PanelStore::panelPositionChanged);

    // Sent through the window, so it reaches whichever widget has focus, as a real key would.
    QTest::keyClick(w.window.windowHandle(), Qt::Key(key), mods);
    // Written at most once (a position that stays where it was notifies nobody), and the arrow
    // goes no further (the modifier keys themselves do).
    QVERIFY(written.size() <= 1);
    QCOMPARE(w.position().x(), expected.x());
    QCOMPARE(w.position().y(), expected.y());
    QVERIFY(!w.window.keys.contains(key));
}

void tst_DockPositionMap::keysItDoesNotHandleChangeNothingAndGoOn_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("focused");

    // PageUp is not an arrow, and a held, auto-repeating arrow is passed on too.
    QTest::newRow("another key") << int(Qt::Key_PageUp) << false << true;
    QTest::newRow("held right repeats") << int(Qt::Key_Right) << true << true;
    QTest::newRow("up without focus") << int(Qt::Key_Up) << false << false;
    QTest::newRow("left without focus") << int(Qt::Key_Left) << false << false;
}

void tst_DockPositionMap::keysItDoesNotHandleChangeNothingAndGoOn()
{
    QFETCH(int, key);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, focused);

    MapWindow w(single, QPointF(700, 400));
    QVERIFY(w.shownAndActive());
    (focused ? static_cast<QWidget *>(w.dot()) : w.field)->setFocus();
    QCOMPARE(w.dot()->hasFocus(), focused);
    QSignalSpy written(&w.state.get()->panel(), &PanelStore::panelPositionChanged);

    // Sent straight to the dot, so an unfocused dot also sees the key and must still refuse it.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(w.dot(), &event);

    // The marker: a key the focused dot does handle, after the one under test.
    w.dot()->setFocus();
    // 700 + 8 = 708. One write in total shows that the key under test wrote nothing.
    QTest::keyClick(w.dot(), Qt::Key_Right);
    QCOMPARE(written.size(), 1);
    QCOMPARE(w.position(), QPointF(708, 400));
    // Exactly one logged key: the key under test went on to the window, and the handled marker did
    // not.
    QCOMPARE(w.window.keys, QList<int>{key});
}

void tst_DockPositionMap::edgesLightOnlyWhileDragging_data()
{
    QTest::addColumn<QPoint>("dragTo");
    QTest::addColumn<bool>("released");
    QTest::addColumn<bool>("lit");

    // The single screen's top edge is drawn along y 16.
    QTest::newRow("near the top, dragging") << QPoint(116, 18) << false << true;
    QTest::newRow("near the top, let go") << QPoint(116, 18) << true << false;
    // Map y 40 is well clear of the top edge at 16.
    QTest::newRow("in the middle, dragging") << QPoint(116, 40) << false << false;
}

void tst_DockPositionMap::edgesLightOnlyWhileDragging()
{
    QFETCH(QPoint, dragTo);
    QFETCH(bool, released);
    QFETCH(bool, lit);

    MapWindow w(single, QPointF(720, 450));
    QVERIFY(w.shownAndActive());
    // The press lands on the dot at the centre, so the drag moves from there.
    w.press(QPoint(116, 48));
    w.moveTo(dragTo);
    if (released)
        w.release(dragTo);

    // Along the top edge, away from the dot: the accent where it lights, else the plain outline.
    const QImage image = drawnAlone(w.map);
    const QColor accent = w.state->preferences().theme().accent();
    int accentPixels = 0;
    // Columns 70 to 160 lie inside the top edge's span of 64.8 to 167.2, and row 15 is just above
    // its line at 16.
    for (int x = 70; x <= 160; ++x) {
        const QColor c = opaqueColour(image, x, 15);
        // Faint pixels (alpha 40 or less) are skipped, so edge smoothing is not counted.
        if (c.alpha() > 40 && sameHue(c, accent, 40))
            ++accentPixels;
    }
    // More than 80 of the 91 columns must show the accent.
    if (lit)
        QVERIFY2(accentPixels > 80, QByteArray::number(accentPixels));
    else
        QCOMPARE(accentPixels, 0);
}

void tst_DockPositionMap::outlinesShowEveryScreen_data()
{
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<QList<int>>("edgeColumns");
    QTest::addColumn<QList<int>>("emptyColumns");

    // The one screen's edges at 64.8 and 167.2 are read at columns 64 and 166, together with their
    // neighbours 65 and 167.
    QTest::newRow("one screen") << single << QList<int>{64, 166} << QList<int>{40, 116, 190};
    QTest::newRow("no screens: the default frame")
        << Frames{} << QList<int>{64, 166} << QList<int>{40, 116, 190};
    // Two screens: edges at 16, 116 (shared, read through 115 and 116) and 216, with empty columns
    // inside and outside each screen.
    QTest::newRow("two screens") << sideBySide << QList<int>{16, 115, 215}
                                 << QList<int>{8, 66, 166, 224};
}

void tst_DockPositionMap::outlinesShowEveryScreen()
{
    QFETCH(Frames, frames);
    QFETCH(QList<int>, edgeColumns);
    QFETCH(QList<int>, emptyColumns);

    // Drawn without being shown, from a position far below and to the left of every screen.
    MapWindow w(frames, QPointF(-100000, -100000));
    verifyOutlines(drawnAlone(w.map), edgeColumns, emptyColumns);
}

void tst_DockPositionMap::drawingReadsTheScreensAfresh()
{
    MapWindow w(single, QPointF(720, 450));
    // The layout changes after the map is built, so the outlines must follow the new screens.
    w.fixture.screens = layoutOf(sideBySide);
    verifyOutlines(drawnAlone(w.map), {16, 115, 215}, {8, 66, 166, 224});
    // The dot check below relies on the new layout, so it is skipped once the outlines have
    // failed.
    if (QTest::currentTestFailed())
        return;
    // The same position now lies in the left screen's middle (moved away and back: a write of
    // the position it has notifies nobody).
    w.state->panel().setPanelPosition(QPointF(0, 0));
    w.state->panel().setPanelPosition(QPointF(720, 450));
    // 720 on the 2880-wide union at 14.4 per point is 16 + 50 = 66, and y 450 is the middle, 48.
    QVERIFY(near(w.dot()->centreInMap(), QPointF(66, 48)));
}

void tst_DockPositionMap::dotFollowsPositionsSetElsewhere_data()
{
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPointF>("drawnAt");

    QTest::newRow("centre") << QPointF(720, 450) << QPointF(116, 48);
    // Screen (0, 0) is the bottom left, drawn at the left edge 64.8 and the bottom 80.
    QTest::newRow("bottom left") << QPointF(0, 0) << QPointF(64.8, 80);
    QTest::newRow("top right") << QPointF(1440, 900) << QPointF(167.2, 16);
}

void tst_DockPositionMap::dotFollowsPositionsSetElsewhere()
{
    QFETCH(QPointF, position);
    QFETCH(QPointF, drawnAt);

    // Starts away from every row's position, so each row really moves the dot.
    MapWindow w(single, QPointF(300, 300));
    w.state->panel().setPanelPosition(position);
    QVERIFY2(near(w.dot()->centreInMap(), drawnAt), text(w.dot()->centreInMap()));
    // What the dot draws is centred there too.
    const QImage image = drawnAlone(w.dot());
    // The dot is its own widget, so the map row is turned into a row of the dot's image.
    const double row = w.dot()->centreInMap().y() - w.dot()->y();
    // Back to map x, so it can be compared with the expected centre.
    const double middle = drawnMiddle(image, int(row)) + w.dot()->x();
    QVERIFY2(std::abs(middle - drawnAt.x()) < 0.2, QByteArray::number(middle));
}

void tst_DockPositionMap::ringShowsFocusOverHover_data()
{
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<Ring>("ring");

    QTest::newRow("neither") << false << QStringLiteral("away") << Ring::none;
    QTest::newRow("hovered") << false << QStringLiteral("dot") << Ring::hover;
    // The target is round: its square's corner is not over it.
    QTest::newRow("square's corner") << false << QStringLiteral("corner") << Ring::none;
    QTest::newRow("focused") << true << QStringLiteral("away") << Ring::focus;
    QTest::newRow("both") << true << QStringLiteral("dot") << Ring::focus;
}

void tst_DockPositionMap::ringShowsFocusOverHover()
{
    QFETCH(bool, focused);
    QFETCH(QString, pointer);
    QFETCH(Ring, ring);

    MapWindow w(single, QPointF(720, 450));
    QVERIFY(w.shownAndActive());
    (focused ? static_cast<QWidget *>(w.dot()) : w.field)->setFocus();
    // From elsewhere in the window onto the dot (a move to where the pointer already is reports
    // nothing).
    QTest::mouseMove(w.window.windowHandle(), QPoint(290, 160));
    QTest::mouseMove(w.window.windowHandle(), w.inWindow(QPoint(116, 48)));
    QTRY_VERIFY(w.dot()->isHovering());
    if (pointer == QLatin1String("away")) {
        QTest::mouseMove(w.window.windowHandle(), QPoint(290, 160));
        QTRY_VERIFY(!w.dot()->isHovering());
    } else if (pointer == QLatin1String("corner")) {
        // Dot point (1, 1) is the corner of its square, outside the round target.
        QTest::mouseMove(w.window.windowHandle(), w.dot()->mapTo(&w.window, QPoint(1, 1)));
        QTRY_VERIFY(!w.dot()->isHovering());
    }

    // The ring's top crosses the dot's column above the dot.
    const QImage image = drawnAlone(w.dot());
    // The dot's centre in the dot's own coordinates, where drawnAlone draws it.
    const QPointF centre = w.dot()->centreInMap() - QPointF(w.dot()->pos());
    const int column = int(centre.x());
    // Coverage is read from the dot's top down to 9 rows above its centre, which crosses only the
    // ring.
    const double cover = columnCover(image, column, 0, int(centre.y()) - 9);
    QCOMPARE(ringFromCover(cover), ring);
    if (ring != Ring::none)
        QVERIFY(sameHue(opaqueColour(image, column, int(centre.y()) - 10),
                        w.state->preferences().theme().accentReadable()));
}

void tst_DockPositionMap::readersHearThePositionInWholePoints_data()
{
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QString>("value");

    // Fractions are dropped toward zero: 100.7 reads as 100 and -20.2 as -20.
    QTest::newRow("fractions dropped") << QPointF(100.7, -20.2) << QStringLiteral("100, -20");
    // -0.4 truncates to zero and reads as "0", and 899.99 reads as 899.
    QTest::newRow("towards zero, never -0") << QPointF(-0.4, 899.99) << QStringLiteral("0, 899");
    QTest::newRow("whole") << QPointF(1440, 0) << QStringLiteral("1440, 0");
}

void tst_DockPositionMap::readersHearThePositionInWholePoints()
{
    QFETCH(QPointF, position);
    QFETCH(QString, value);

    // The accessible text is read without showing the window.
    MapWindow w(single, QPointF(0, 0));
    w.state->panel().setPanelPosition(position);
    QAccessibleInterface *readable = QAccessible::queryAccessibleInterface(w.dot());
    QVERIFY(readable);
    QCOMPARE(readable->text(QAccessible::Name), QStringLiteral("Panel position"));
    QCOMPARE(readable->text(QAccessible::Value), value);
    QCOMPARE(readable->text(QAccessible::Help),
             QStringLiteral("Drag to move, or use the arrow keys to nudge"));
}

QTEST_MAIN(tst_DockPositionMap)
#include "tst_DockPositionMap.moc"
