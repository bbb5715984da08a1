#include "ControlPixels.h"
#include "settings/DockHeightSliderView.h"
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

constexpr int controlWidth = 232;

// Records the keys that reach it, as the slider's parent: a key the slider does not handle goes on
// to the row and popover around it.
class KeyLog : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

// A window with the slider (a 232-point control) and a text field beside it, over fresh state
// whose screen is `visibleHeight` high: by default taller than the largest height, so the slider
// spans the whole range up to 1100.
struct SliderWindow {
    StateFixture fixture;
    std::unique_ptr<LarkState> state = fixture.make();
    KeyLog window;
    DockHeightSliderView *slider = new DockHeightSliderView(*state, &window);
    QLineEdit *field = new QLineEdit(&window);

    explicit SliderWindow(double visibleHeight = 1415)
    {
        fixture.screens = StateFixture::layoutWithVisibleFrame(ScreenRect(0, 0, 2560, visibleHeight));
        window.resize(300, 90);
        slider->setGeometry(10, 10, controlWidth + 2 * DockHeightSliderView::ringMargin,
                            slider->height());
        field->setGeometry(10, 50, 200, 24);
    }

    bool shownAndActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    double height() const { return state->panel().expandedSize().height(); }
    void setHeight(double h)
    {
        state->panel().setExpandedSize(QSizeF(state->panel().expandedSize().width(), h));
    }

    // A point of the control (x along the track, y on its middle line) in the window.
    QPoint inWindow(int controlX) const
    {
        const QRect control = slider->controlRect();
        return slider->mapTo(&window, QPoint(control.left() + controlX, control.center().y()));
    }

    void press(int controlX)
    {
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, inWindow(controlX));
    }
    void moveTo(int controlX) { QTest::mouseMove(window.windowHandle(), inWindow(controlX)); }
    void release(int controlX)
    {
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, inWindow(controlX));
    }

    // The thumb's centre as drawn, along the track, read from a row that crosses the thumb above
    // the track (and below any ring).
    double drawnThumbCentre() const
    {
        const QImage image = drawnAlone(slider);
        const int row = slider->controlRect().top() + 2;
        return drawnMiddle(image, row) - slider->controlRect().left();
    }
};

} // namespace

class tst_DockHeightSlider : public QObject {
    Q_OBJECT

private slots:
    void pressAndDragSetTheHeightFromThePointer_data();
    void pressAndDragSetTheHeightFromThePointer();
    void thumbShrinksOnlyWhileDragged();
    void arrowKeysStepTheHeight_data();
    void arrowKeysStepTheHeight();
    void keysItDoesNotHandleChangeNothingAndGoOn_data();
    void keysItDoesNotHandleChangeNothingAndGoOn();
    void storedHeightIsDrawnClampedAndKept_data();
    void storedHeightIsDrawnClampedAndKept();
    void ringShowsFocusOverHover_data();
    void ringShowsFocusOverHover();
    void readersHearTheHeightInWholePoints_data();
    void readersHearTheHeightInWholePoints();
    void tooNarrowATrackSetsNothing();
    void maximumIsThePanelScreensHeight_data();
    void maximumIsThePanelScreensHeight();
};

void tst_DockHeightSlider::pressAndDragSetTheHeightFromThePointer_data()
{
    QTest::addColumn<int>("pressX");
    QTest::addColumn<double>("afterPress");
    QTest::addColumn<int>("dragX");
    QTest::addColumn<double>("afterDrag");

    // The thumb's centre runs from 8 to 224 along 232 points, 800 points of height over 216.
    QTest::newRow("middle, then the right end") << 116 << 700.0 << 224 << 1100.0;
    QTest::newRow("left end, then past it") << 8 << 300.0 << -3 << 300.0;
    QTest::newRow("left of the first centre") << 2 << 300.0 << 116 << 700.0;
    QTest::newRow("right of the last centre") << 230 << 1100.0 << 8 << 300.0;
    QTest::newRow("fractions are kept") << 60 << 300 + 52 / 216.0 * 800 << 61 << 300 + 53 / 216.0 * 800;
}

void tst_DockHeightSlider::pressAndDragSetTheHeightFromThePointer()
{
    QFETCH(int, pressX);
    QFETCH(double, afterPress);
    QFETCH(int, dragX);
    QFETCH(double, afterDrag);

    SliderWindow w;
    QVERIFY(w.shownAndActive());
    const double width = w.state->panel().expandedSize().width();

    // A press alone counts: the height follows before the pointer moves or lets go.
    w.press(pressX);
    QCOMPARE(w.height(), afterPress);
    QVERIFY(w.slider->isDragging());
    w.moveTo(dragX);
    QCOMPARE(w.height(), afterDrag);
    w.release(dragX);
    QVERIFY(!w.slider->isDragging());
    QCOMPARE(w.height(), afterDrag);
    QCOMPARE(w.state->panel().expandedSize().width(), width);
}

void tst_DockHeightSlider::thumbShrinksOnlyWhileDragged()
{
    SliderWindow w;
    QVERIFY(w.shownAndActive());
    w.field->setFocus();
    w.setHeight(700);
    // A row two points below the thumb's top, over the thumb's width only: the rings pass
    // outside it.
    const int row = w.slider->controlRect().top() + 2;
    const int centre = w.slider->controlRect().left() + 116;
    const auto thumbCover = [&] { return rowCover(drawnAlone(w.slider), row, centre - 6, centre + 5); };
    const double atRest = thumbCover();
    QVERIFY(atRest > 9);

    w.press(116);
    // At 0.96 that chord is about half a point shorter.
    const double dragged = thumbCover();
    QVERIFY2(dragged < atRest - 0.3, qPrintable(QStringLiteral("%1 vs %2").arg(dragged).arg(atRest)));

    w.release(116);
    QCOMPARE(thumbCover(), atRest);
}

void tst_DockHeightSlider::arrowKeysStepTheHeight_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("mods");
    QTest::addColumn<double>("expected");

    const Qt::KeyboardModifiers none;
    QTest::newRow("up") << 600.0 << int(Qt::Key_Up) << none << 608.0;
    QTest::newRow("down") << 600.0 << int(Qt::Key_Down) << none << 592.0;
    QTest::newRow("fine up") << 600.0 << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::AltModifier)
                             << 601.0;
    QTest::newRow("fine down") << 600.0 << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::AltModifier)
                               << 599.0;
    QTest::newRow("fraction kept") << 600.4 << int(Qt::Key_Up) << none << 608.4;
    QTest::newRow("up to the top") << 1096.0 << int(Qt::Key_Up) << none << 1100.0;
    QTest::newRow("up at the top") << 1100.0 << int(Qt::Key_Up) << none << 1100.0;
    QTest::newRow("down to the bottom") << 304.0 << int(Qt::Key_Down) << none << 300.0;
    QTest::newRow("shift up") << 600.4 << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                              << 1100.0;
    QTest::newRow("shift down") << 600.4 << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                << 300.0;
    QTest::newRow("shift wins over alt, up")
        << 600.0 << int(Qt::Key_Up) << (Qt::ShiftModifier | Qt::AltModifier) << 1100.0;
    QTest::newRow("shift wins over alt, down")
        << 600.0 << int(Qt::Key_Down) << (Qt::ShiftModifier | Qt::AltModifier) << 300.0;
    QTest::newRow("above the range, down") << 1500.0 << int(Qt::Key_Down) << none << 1100.0;
    QTest::newRow("below the range, up") << 100.0 << int(Qt::Key_Up) << none << 300.0;
}

void tst_DockHeightSlider::arrowKeysStepTheHeight()
{
    QFETCH(double, start);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, mods);
    QFETCH(double, expected);

    SliderWindow w;
    QVERIFY(w.shownAndActive());
    w.setHeight(start);
    const double width = w.state->panel().expandedSize().width();
    w.slider->setFocus();
    QVERIFY(w.slider->hasFocus());
    QSignalSpy written(&w.state.get()->panel(), &PanelStore::expandedSizeChanged);

    QTest::keyClick(w.window.windowHandle(), Qt::Key(key), mods);
    // Written at most once (a height that stays as it was notifies nobody), and the arrow goes
    // no further (the modifier keys themselves do).
    QVERIFY(written.size() <= 1);
    QCOMPARE(w.height(), expected);
    QCOMPARE(w.state->panel().expandedSize().width(), width);
    QVERIFY(!w.window.keys.contains(key));
}

void tst_DockHeightSlider::keysItDoesNotHandleChangeNothingAndGoOn_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("focused");

    QTest::newRow("left") << int(Qt::Key_Left) << false << true;
    QTest::newRow("right") << int(Qt::Key_Right) << false << true;
    QTest::newRow("held up repeats") << int(Qt::Key_Up) << true << true;
    QTest::newRow("up without focus") << int(Qt::Key_Up) << false << false;
    QTest::newRow("down without focus") << int(Qt::Key_Down) << false << false;
}

void tst_DockHeightSlider::keysItDoesNotHandleChangeNothingAndGoOn()
{
    QFETCH(int, key);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, focused);

    SliderWindow w;
    QVERIFY(w.shownAndActive());
    w.setHeight(600);
    if (focused)
        w.slider->setFocus();
    else
        w.field->setFocus();
    QCOMPARE(w.slider->hasFocus(), focused);
    QSignalSpy written(&w.state.get()->panel(), &PanelStore::expandedSizeChanged);

    // Straight to the slider, focused or not, as a key that reached it would come.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(w.slider, &event);

    // The marker: a key the focused slider does handle, after the one under test.
    w.slider->setFocus();
    QTest::keyClick(w.slider, Qt::Key_Down);
    QCOMPARE(written.size(), 1);
    QCOMPARE(w.height(), 592.0);
    QCOMPARE(w.window.keys, QList<int>{key});
}

void tst_DockHeightSlider::storedHeightIsDrawnClampedAndKept_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("thumbCentre");

    QTest::newRow("middle") << 700.0 << 116.0;
    QTest::newRow("bottom") << 300.0 << 8.0;
    QTest::newRow("top") << 1100.0 << 224.0;
    QTest::newRow("below the range") << 120.0 << 8.0;
    QTest::newRow("above the range") << 1500.0 << 224.0;
}

void tst_DockHeightSlider::storedHeightIsDrawnClampedAndKept()
{
    QFETCH(double, stored);
    QFETCH(double, thumbCentre);

    SliderWindow w;
    QVERIFY(w.shownAndActive());
    w.field->setFocus();
    w.setHeight(stored);
    QVERIFY(std::abs(w.drawnThumbCentre() - thumbCentre) < 0.25);
    // Drawing it at the end does not write it there.
    QCOMPARE(w.height(), stored);
}

void tst_DockHeightSlider::ringShowsFocusOverHover_data()
{
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<Ring>("ring");

    QTest::newRow("neither") << false << false << Ring::none;
    QTest::newRow("hovered") << false << true << Ring::hover;
    QTest::newRow("focused") << true << false << Ring::focus;
    QTest::newRow("both") << true << true << Ring::focus;
}

void tst_DockHeightSlider::ringShowsFocusOverHover()
{
    QFETCH(bool, focused);
    QFETCH(bool, hovered);
    QFETCH(Ring, ring);

    SliderWindow w;
    QVERIFY(w.shownAndActive());
    w.setHeight(700);
    (focused ? static_cast<QWidget *>(w.slider) : w.field)->setFocus();
    // From elsewhere in the window into the control, then back out where asked: a real pointer's
    // way (a move to where the pointer already is reports nothing).
    QTest::mouseMove(w.window.windowHandle(), QPoint(280, 80));
    QTest::mouseMove(w.window.windowHandle(), w.inWindow(116));
    QTRY_VERIFY(w.slider->isHovering());
    if (!hovered) {
        QTest::mouseMove(w.window.windowHandle(), QPoint(280, 80));
        QTRY_VERIFY(!w.slider->isHovering());
    }

    // The ring's top crosses the thumb's column above the thumb, inside the widget's margin.
    const QImage image = drawnAlone(w.slider);
    const int column = w.slider->controlRect().left() + 116;
    const double cover = columnCover(image, column, 0, w.slider->controlRect().top() - 1);
    QCOMPARE(ringFromCover(cover), ring);
    if (ring != Ring::none) {
        const LarkTheme theme = w.state->preferences().theme();
        QVERIFY(sameHue(opaqueColour(image, column, 1), theme.accentReadable()));
    }
}

void tst_DockHeightSlider::readersHearTheHeightInWholePoints_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("value");

    QTest::newRow("fraction dropped") << 599.7 << QStringLiteral("599 points");
    QTest::newRow("whole") << 700.0 << QStringLiteral("700 points");
    QTest::newRow("outside the range, as stored") << 1500.25 << QStringLiteral("1500 points");
}

void tst_DockHeightSlider::readersHearTheHeightInWholePoints()
{
    QFETCH(double, height);
    QFETCH(QString, value);

    SliderWindow w;
    w.setHeight(height);
    QAccessibleInterface *readable = QAccessible::queryAccessibleInterface(w.slider);
    QVERIFY(readable);
    QCOMPARE(readable->text(QAccessible::Name), QStringLiteral("Panel height"));
    QCOMPARE(readable->text(QAccessible::Value), value);
    QCOMPARE(readable->role(), QAccessible::Slider);
}

void tst_DockHeightSlider::tooNarrowATrackSetsNothing()
{
    // A control no wider than its thumb has no track: a press there would divide by zero.
    QVERIFY(!DockHeightSliderView::heightAt(8, DockMapMetrics::thumb, 300, 1100));
    QVERIFY(!DockHeightSliderView::heightAt(8, 4, 300, 1100));
    QVERIFY(DockHeightSliderView::heightAt(8, DockMapMetrics::thumb + 1, 300, 1100));
}

void tst_DockHeightSlider::maximumIsThePanelScreensHeight_data()
{
    QTest::addColumn<double>("visibleHeight");
    QTest::addColumn<double>("maximum");

    QTest::newRow("1080 screen less a desktop panel") << 1040.0 << 1040.0;
    QTest::newRow("laptop") << 875.0 << 875.0;
    QTest::newRow("taller than the largest height") << 1415.0 << 1100.0;
}

void tst_DockHeightSlider::maximumIsThePanelScreensHeight()
{
    QFETCH(double, visibleHeight);
    QFETCH(double, maximum);

    SliderWindow w(visibleHeight);
    QVERIFY(w.shownAndActive());
    // The right end of the track is the screen's height, never more; the middle is the middle
    // of that range.
    w.press(224);
    QCOMPARE(w.height(), maximum);
    w.release(224);
    w.press(116);
    QCOMPARE(w.height(), 300 + (maximum - 300) / 2);
    w.release(116);
    // Shift+Up goes to the same end.
    w.slider->setFocus();
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(w.height(), maximum);
    // A height stored above it is drawn at the end.
    w.field->setFocus();
    w.setHeight(1100);
    QVERIFY(std::abs(w.drawnThumbCentre() - 224) < 0.25);
}

QTEST_MAIN(tst_DockHeightSlider)
#include "tst_DockHeightSlider.moc"
