#include "DaemonProcess.h"
#include "services/DaemonClient.h"
#include "style/LarkTheme.h"
#include "terminal/TerminalEngine.h"
#include "models/TerminalPalette.h"
#include "TestDirs.h"
#include "TestWaits.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace wendlark;

namespace {

constexpr int kColumns = 20;
constexpr int kRows = 6;

QFont testFont(int pixelSize = 14)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

// A view of kColumns x kRows cells, attached to an engine of the test's, that records every byte
// meant for the program.
struct Fixture {
    Fixture(int columns = kColumns, int rows = kRows, int pixelSize = 14)
    {
        engine.setColors(TerminalPalette::dark().colorTable()); // as a tab in the dark appearance
        view.attach(&engine);
        view.setFont(testFont(pixelSize));
        view.resize(int(std::ceil(columns * view.cellWidth())),
                    int(std::ceil(rows * view.cellHeight())));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QObject::connect(&view.engine(), &TerminalEngine::bytesForProgram, &view,
                         [this](const QByteArray &b) { sent += b; });
    }
    QByteArray take() { return std::exchange(sent, {}); }
    QPoint cellCentre(int column, int row) const
    {
        return QPoint(int((column + 0.5) * view.cellWidth()), int((row + 0.5) * view.cellHeight()));
    }
    QColor pixel(const QImage &image, int column, int row) const
    {
        return image.pixelColor(cellCentre(column, row));
    }
    QString row(int r) const
    {
        QString text = view.engine().displayedRowText(r);
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text;
    }

    TerminalEngine engine{80, 24};
    WendlarkTerminalView view;
    QByteArray sent;
};

void sendWheel(QWidget &w, QPoint pos, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(pos, w.mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &event);
}

// Pointer motion as the window system delivers it (QTest::mouseMove depends on where the real
// pointer was left by earlier tests).
void sendMove(QWidget &w, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent event(QEvent::MouseMove, pos, w.mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// What the window shows now: the offscreen platform hands back its backing store as last painted,
// where grab() would paint the engine's present state afresh.
QImage shownImage(WendlarkTerminalView &view)
{
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage currentImage(WendlarkTerminalView &view)
{
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Runs the event loop until `done` holds, in small steps: the held view's own limit on a frame
// must not run out while the test waits for its marker.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = test::waitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(1);
    }
    return true;
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
        && std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

class tst_TerminalView : public QObject {
    Q_OBJECT

private slots:
    void gridFollowsSizeAndReportsIt();
    void palettesShowTheThemesColours_data();
    void palettesShowTheThemesColours();
    void paintsColours_data();
    void paintsColours();
    void coloursFollowTheAppearance();
    void paintsCursor();
    void curlyUnderlineIsNoStraightOne();
    void synchronizedOutputShowsOnlyWholeFrames();
    void boxLinesJoinAcrossRowsAndColumns_data();
    void boxLinesJoinAcrossRowsAndColumns();
    void selectsWordLineAndDrag();
    void copyWithEmptySelectionKeepsClipboard();
    void concealedTextIsHiddenButCopied();
    void pasteIsBracketedWhenAsked();
    void keysAreEncoded_data();
    void keysAreEncoded();
    void applicationShortcutsAndTerminalKeys();
    void inputMethodCommitIsTyped();
    void wheel();
    void hoverAndClicks();
    void searchSelectsMatch();
    void typedInputReachesDaemonSession();
};

void tst_TerminalView::gridFollowsSizeAndReportsIt()
{
    TerminalEngine engine(80, 24);
    QSignalSpy sizes(&engine, &TerminalEngine::sizeChanged);
    WendlarkTerminalView view;
    view.setFont(testFont());
    view.attach(&engine);
    view.resize(int(30 * view.cellWidth()) + 2, int(10 * view.cellHeight()) + 2);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(engine.columns(), 30);
    QCOMPARE(engine.rows(), 10);
    QCOMPARE(sizes.last(), (QList<QVariant>{30, 10}));
    sizes.clear();
    view.resize(int(30 * view.cellWidth()) + 4, int(10 * view.cellHeight()) + 4); // same cells
    QVERIFY(sizes.isEmpty());
    view.resize(int(31 * view.cellWidth()) + 4, int(10 * view.cellHeight()) + 4);
    QCOMPARE(sizes.size(), 1);
    QCOMPARE(sizes.last(), (QList<QVariant>{31, 10}));

    // Detached, the view sizes nothing of the engine's; attached again, it fits it at once.
    view.attach(nullptr);
    QVERIFY(!view.isAttached());
    view.resize(int(25 * view.cellWidth()) + 4, int(9 * view.cellHeight()) + 4);
    QCOMPARE(QSize(engine.columns(), engine.rows()), QSize(31, 10));
    view.attach(&engine);
    QCOMPARE(QSize(engine.columns(), engine.rows()), QSize(25, 9));

    // A hidden view gets no resize event until shown; the owner can fit the grid at once.
    TerminalEngine hiddenEngine(80, 24);
    WendlarkTerminalView hidden;
    hidden.setFont(testFont());
    hidden.attach(&hiddenEngine);
    hidden.resize(int(12 * hidden.cellWidth()) + 1, int(7 * hidden.cellHeight()) + 1);
    hidden.fitGridToSize();
    QCOMPARE(QSize(hiddenEngine.columns(), hiddenEngine.rows()), QSize(12, 7));

    // An engine that goes leaves the view showing the empty screen.
    {
        TerminalEngine going(80, 24);
        hidden.attach(&going);
    }
    QVERIFY(!hidden.isAttached());
}

void tst_TerminalView::palettesShowTheThemesColours_data()
{
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("dark") << Appearance::dark;
    QTest::newRow("light") << Appearance::light;
}

void tst_TerminalView::palettesShowTheThemesColours()
{
    QFETCH(Appearance, appearance);
    const LarkTheme theme(appearance, std::nullopt);

    Fixture f;
    f.engine.setColors(TerminalPalette::forAppearance(appearance).colorTable());
    f.engine.feed("\x1b[?25l\x1b[7m   "); // inverse cells show the text colour
    const QImage image = f.view.grab().toImage();
    QVERIFY(near(f.pixel(image, 10, 3), theme.nsTermBg()));
    QVERIFY(near(f.pixel(image, 1, 0), theme.nsTermFg()));
}

void tst_TerminalView::paintsColours_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QColor>("expected"); // at the centre of cell (1, 0)

    const TerminalPalette &dark = TerminalPalette::dark();
    QTest::newRow("default background") << QByteArray("") << dark.background;
    QTest::newRow("red background") << QByteArray("\x1b[41m   ") << dark.ansi[1];
    QTest::newRow("bright blue background") << QByteArray("\x1b[104m   ") << dark.ansi[12];
    QTest::newRow("256-colour background") << QByteArray("\x1b[48;5;196m   ") << QColor(255, 0, 0);
    QTest::newRow("true colour background")
        << QByteArray("\x1b[48;2;10;200;30m   ") << QColor(10, 200, 30);
    QTest::newRow("inverse") << QByteArray("\x1b[7m   ") << dark.foreground;
    QTest::newRow("inverse of red text") << QByteArray("\x1b[31;7m   ") << dark.ansi[1];
    QTest::newRow("full block in green")
        << QByteArray("\x1b[32m\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88") << dark.ansi[2];
    QTest::newRow("erase with background colour") << QByteArray("\x1b[44m\x1b[2K") << dark.ansi[4];
    const auto halfway = [](QColor a, QColor b) {
        return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
    };
    QTest::newRow("dim block halfway to the background")
        << QByteArray("\x1b[2;32m\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88")
        << halfway(dark.ansi[2], dark.background);
    QTest::newRow("dim inverse: the text colour dims, not the cell")
        << QByteArray("\x1b[2;7;32m   ") << dark.ansi[2];
    QTest::newRow("dim inverse block: halfway to the swapped background")
        << QByteArray("\x1b[2;7;32;44m\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88")
        << halfway(dark.ansi[4], dark.ansi[2]);
    QTest::newRow("concealed block is background")
        << QByteArray("\x1b[8;32;41m\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88") << dark.ansi[1];
}

void tst_TerminalView::paintsColours()
{
    QFETCH(QByteArray, output);
    QFETCH(QColor, expected);

    Fixture f;
    f.engine.feed("\x1b[?25l" + output); // no cursor in the way
    const QImage image = f.view.grab().toImage();
    QVERIFY2(near(f.pixel(image, 1, 0), expected),
             qPrintable(f.pixel(image, 1, 0).name() + " instead of " + expected.name()));
    // Cells that nothing touched keep the background.
    QVERIFY(near(f.pixel(image, 10, 3), TerminalPalette::dark().background));

    // The light palette is the other set of colours.
    f.engine.setColors(TerminalPalette::light().colorTable());
    QVERIFY(near(f.pixel(f.view.grab().toImage(), 10, 3), TerminalPalette::light().background));
}

// White text printed in the light appearance is drawn in its text colour, bold or not, and white
// again once the dark appearance is back: the cells keep what the program asked for.
void tst_TerminalView::coloursFollowTheAppearance()
{
    Fixture f;
    const TerminalPalette &dark = TerminalPalette::dark();
    const TerminalPalette &light = TerminalPalette::light();
    f.engine.setColors(light.colorTable());
    const QByteArray block("\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88");
    f.engine.feed("\x1b[?25l\x1b[37m" + block + "\x1b[0m \x1b[97m" + block
                  + "\x1b[0m \x1b[48;5;8m   \x1b[0m "
                    "\x1b[1;37m"
                  + block + "\x1b[0m \x1b[1;97m" + block + "\x1b[0m");
    struct Expected {
        QColor white, brightWhite, greyBackground, background, boldWhite, boldBrightWhite;
    };
    const auto check = [&](const Expected &e) {
        const QImage image = f.view.grab().toImage();
        const auto at = [&](int column) { return f.pixel(image, column, 0); };
        QVERIFY2(near(at(1), e.white), qPrintable(at(1).name() + " instead of " + e.white.name()));
        QVERIFY2(near(at(5), e.brightWhite),
                 qPrintable(at(5).name() + " instead of " + e.brightWhite.name()));
        QVERIFY2(near(at(9), e.greyBackground),
                 qPrintable(at(9).name() + " instead of " + e.greyBackground.name()));
        QVERIFY2(near(at(13), e.boldWhite),
                 qPrintable(at(13).name() + " instead of " + e.boldWhite.name()));
        QVERIFY2(near(at(17), e.boldBrightWhite),
                 qPrintable(at(17).name() + " instead of " + e.boldBrightWhite.name()));
        QVERIFY(near(f.pixel(image, 10, 3), e.background));
    };
    const Expected inLight{light.foreground, light.foreground, light.ansi[7],
                           light.background, light.foreground, light.foreground};
    check(inLight);
    f.engine.setColors(dark.colorTable());
    check({dark.ansi[7], dark.ansi[15], dark.ansi[8], dark.background, dark.ansi[7], dark.ansi[15]});
    QVERIFY(dark.ansi[7].lightness() > 180 && dark.background.lightness() < 60);
    f.engine.setColors(light.colorTable());
    check(inLight);
}

void tst_TerminalView::paintsCursor()
{
    Fixture f;
    const TerminalPalette &dark = TerminalPalette::dark();
    f.engine.feed("ab");
    f.view.clearFocus();
    // Without focus the block is hollow: the cell's centre keeps the background, its edge not.
    QImage image = f.view.grab().toImage();
    const QPoint centre = f.cellCentre(2, 0);
    QVERIFY(near(image.pixelColor(centre), dark.background));
    QVERIFY(near(image.pixelColor(int(2 * f.view.cellWidth()) + 1, centre.y()), dark.foreground));

    f.view.setCursorFollowsFocus(false); // drawn as focused
    image = f.view.grab().toImage();
    QVERIFY(near(image.pixelColor(centre), dark.foreground));
    f.view.setCursorFollowsFocus(true);
    f.view.activateWindow();
    f.view.setFocus();
    QTRY_VERIFY(f.view.hasFocus());
    QVERIFY(near(f.view.grab().toImage().pixelColor(centre), dark.foreground));

    f.engine.feed("\x1b[?25l");
    QVERIFY(near(f.view.grab().toImage().pixelColor(centre), dark.background));

    // The shapes a program asks for (DECSCUSR): a bar at the cell's left edge, an underline at
    // its bottom; the centre keeps the background.
    f.engine.feed("\x1b[?25h\x1b[6 q");
    image = f.view.grab().toImage();
    QVERIFY(near(image.pixelColor(centre), dark.background));
    QVERIFY(near(image.pixelColor(int(2 * f.view.cellWidth()) + 1, centre.y()), dark.foreground));
    f.engine.feed("\x1b[4 q");
    image = f.view.grab().toImage();
    QVERIFY(near(image.pixelColor(centre), dark.background));
    QVERIFY(near(image.pixelColor(centre.x(), int(f.view.cellHeight()) - 1), dark.foreground));
}

void tst_TerminalView::curlyUnderlineIsNoStraightOne()
{
    // The same letter, underlined straight on the first row and curly (SGR 4:3) on the second:
    // only the underlines can differ, and they must.
    Fixture f;
    f.engine.feed("\x1b[4mXX\x1b[m\r\n\x1b[4:3mXX\x1b[m\x1b[?25l");
    const QImage image = f.view.grab().toImage();
    const int cw = int(2 * f.view.cellWidth());
    const int ch = int(f.view.cellHeight());
    int differing = 0;
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x)
            differing += image.pixel(x, y) != image.pixel(x, y + int(f.view.cellHeight()));
    }
    QVERIFY(differing > 0);
}

// While a program draws a frame in synchronized output (mode 2026) the view shows the frame before
// it; when the mode ends, the whole new frame shows at once, the parts written in earlier reads too.
void tst_TerminalView::synchronizedOutputShowsOnlyWholeFrames()
{
    Fixture held;
    Fixture plain; // gets the same bytes without the mode: once it shows them, so would `held`
    const QByteArray first = "\x1b[?25lfirst frame\r\nsecond row";
    held.engine.feed(first);
    plain.engine.feed(first);
    QVERIFY(waitUntil([&] { return shownImage(held.view) == currentImage(held.view); }));
    const QImage before = shownImage(held.view);
    QVERIFY(waitUntil([&] { return shownImage(plain.view) == before; }));

    const QByteArray start = "\x1b[H\x1b[2J\x1b[41mnext\x1b[m frame\r\n";
    const QByteArray rest = "\x1b[4;3H\x1b[1mlast row\x1b[m";
    held.engine.feed("\x1b[?2026h" + start);
    plain.engine.feed(start);
    QVERIFY(waitUntil([&] { return shownImage(plain.view) == currentImage(plain.view); }));
    QVERIFY(shownImage(plain.view) != before);
    QVERIFY(shownImage(held.view) == before);

    held.engine.feed(rest + "\x1b[?2026l");
    plain.engine.feed(rest);
    QVERIFY(waitUntil([&] { return shownImage(plain.view) == currentImage(plain.view); }));
    QVERIFY(waitUntil([&] { return shownImage(held.view) == shownImage(plain.view); }));
}

void tst_TerminalView::boxLinesJoinAcrossRowsAndColumns_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("14 px") << 14;
    QTest::newRow("23 px") << 23;
}

void tst_TerminalView::boxLinesJoinAcrossRowsAndColumns()
{
    QFETCH(int, pixelSize);
    Fixture f(kColumns, kRows, pixelSize);
    const QColor fg = TerminalPalette::dark().foreground;
    f.engine.feed(
        "\x1b[?25l" // no cursor in the way
        "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90\r\n"
        "\xe2\x94\x82        \xe2\x94\x82\r\n"
        "\xe2\x94\x82        \xe2\x94\x82\r\n"
        "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x98");
    QCOMPARE(f.row(0), QStringLiteral("┌────────┐"));
    const QImage image = f.view.grab().toImage();
    QVERIFY(image.save(test::artifactPath(QStringLiteral("box-drawing-%1px.png").arg(pixelSize))));

    const qreal cw = f.view.cellWidth(), ch = f.view.cellHeight();
    const auto isLine = [&](int x, int y) { return near(image.pixelColor(x, y), fg); };
    for (const int column : {0, 9}) {
        // The vertical line's pixel column: the brightest in the middle of the second row.
        const int middle = int(1.5 * ch);
        int x = int(column * cw);
        for (int i = x + 1; i < int((column + 1) * cw); ++i) {
            if (image.pixelColor(i, middle).lightness() > image.pixelColor(x, middle).lightness())
                x = i;
        }
        // From the top border in the first row to the bottom border in the last, unbroken.
        int top = 0;
        while (top < int(ch) && !isLine(x, top))
            ++top;
        int bottom = int(4 * ch) - 1;
        while (bottom > int(3 * ch) && !isLine(x, bottom))
            --bottom;
        QVERIFY2(top < int(ch) && bottom > int(3 * ch), "the corners do not turn down or up");
        for (int y = top; y <= bottom; ++y)
            QVERIFY2(isLine(x, y),
                     qPrintable(QStringLiteral("gap in column %1 at y %2").arg(column).arg(y)));
    }
    // The top border runs unbroken across its columns too.
    const int topLine = [&] {
        int y = 0;
        while (y < int(ch) && !isLine(int(4.5 * cw), y))
            ++y;
        return y;
    }();
    for (int x = int(cw); x < int(9 * cw); ++x)
        QVERIFY2(isLine(x, topLine), qPrintable(QStringLiteral("gap in the top border at x %1").arg(x)));
}

void tst_TerminalView::selectsWordLineAndDrag()
{
    Fixture f;
    f.engine.feed("hello world.txt foo\r\nsecond line\r\n0123456789012345678901234");
    // Double click: the word under the pointer (path characters count as word characters).
    QTest::mouseDClick(&f.view, Qt::LeftButton, {}, f.cellCentre(8, 0));
    QCOMPARE(f.view.selectedText(), QStringLiteral("world.txt"));
    f.view.copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("world.txt"));

    // Triple click: the whole line, also when it wrapped onto the next row.
    QTest::mouseDClick(&f.view, Qt::LeftButton, {}, f.cellCentre(3, 2));
    QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.cellCentre(3, 2));
    QCOMPARE(f.view.selectedText(), QStringLiteral("0123456789012345678901234"));

    // Drag from the start of "second" to the end of "line" and on to the next row.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mousePress(&f.view, Qt::LeftButton, {}, QPoint(1, f.cellCentre(0, 1).y()));
    sendMove(f.view, QPoint(int(6 * f.view.cellWidth()), f.cellCentre(0, 1).y()), Qt::LeftButton);
    QTest::mouseRelease(&f.view, Qt::LeftButton, {},
                        QPoint(int(6 * f.view.cellWidth()), f.cellCentre(0, 1).y()));
    QCOMPARE(f.view.selectedText(), QStringLiteral("second"));

    f.view.selectAll();
    QVERIFY(f.view.selectedText().startsWith(QStringLiteral("hello world.txt foo\nsecond line\n0123")));
    QVERIFY(f.take().isEmpty()); // selecting sends nothing to the program
}

void tst_TerminalView::copyWithEmptySelectionKeepsClipboard()
{
    Fixture f;
    f.engine.feed("some text");
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    f.view.copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    // A click without a drag selects nothing either.
    QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.cellCentre(2, 0));
    QVERIFY(!f.view.hasSelection());
    f.view.copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

void tst_TerminalView::concealedTextIsHiddenButCopied()
{
    Fixture f;
    const QByteArray blocks("\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88");
    f.engine.feed("\x1b[?25l\x1b[8m" + blocks + " secret\x1b[28m " + blocks);
    const QImage image = f.view.grab().toImage();
    const QColor background = TerminalPalette::dark().background;
    for (int column = 0; column < 10; ++column)
        QVERIFY2(near(f.pixel(image, column, 0), background), qPrintable(QString::number(column)));
    QVERIFY(near(f.pixel(image, 12, 0), TerminalPalette::dark().foreground));
    f.view.selectAll();
    f.view.copy();
    QVERIFY(
        QApplication::clipboard()->text().startsWith(QString::fromUtf8(blocks + " secret " + blocks)));
}

void tst_TerminalView::pasteIsBracketedWhenAsked()
{
    Fixture f;
    QApplication::clipboard()->setText(QStringLiteral("echo 1\necho 2\r\n"));
    f.view.paste();
    QCOMPARE(f.take(), QByteArray("echo 1\recho 2\r"));
    f.engine.feed("\x1b[?2004h");
    f.view.paste();
    QCOMPARE(f.take(), QByteArray("\x1b[200~echo 1\recho 2\r\x1b[201~"));
    // The pasted text cannot close the bracket early.
    QApplication::clipboard()->setText(QStringLiteral("a\x1b[201~rm -rf x\n"));
    f.view.paste();
    QCOMPARE(f.take(), QByteArray("\x1b[200~arm -rf x\r\x1b[201~"));
    f.engine.feed("\x1b[?2004l");
    QApplication::clipboard()->setText(QStringLiteral("x"));
    f.view.paste();
    QCOMPARE(f.take(), QByteArray("x"));
}

void tst_TerminalView::keysAreEncoded_data()
{
    QTest::addColumn<QByteArray>("modes");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    auto row = [](const char *name, const char *modes, int key, int mods, const QString &text,
                  QByteArray bytes) {
        QTest::newRow(name) << QByteArray(modes) << key << mods << text << bytes;
    };
    const int C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier;
    row("letter", "", Qt::Key_A, 0, "a", "a");
    row("shifted letter", "", Qt::Key_A, S, "A", "A");
    row("up", "", Qt::Key_Up, 0, "", "\x1b[A");
    row("up, application cursor", "\x1b[?1h", Qt::Key_Up, 0, "", "\x1bOA");
    row("ctrl+left", "", Qt::Key_Left, C, "", "\x1b[1;5D");
    row("ctrl+c", "", Qt::Key_C, C, "\x03", "\x03");
    row("ctrl+shift+c without a shortcut", "", Qt::Key_C, C | S, "", "\x03");
    row("ctrl+space", "", Qt::Key_Space, C, " ", QByteArray(1, '\0'));
    row("ctrl+@", "", Qt::Key_At, C | S, "@", QByteArray(1, '\0'));
    row("ctrl+[", "", Qt::Key_BracketLeft, C, "\x1b", "\x1b");
    row("alt+b", "", Qt::Key_B, A, "b",
        "\x1b"
        "b");
    row("tab", "", Qt::Key_Tab, 0, "\t", "\t");
    row("shift+tab", "", Qt::Key_Backtab, S, "", "\x1b[Z");
    row("return", "", Qt::Key_Return, 0, "\r", "\r");
    row("backspace", "", Qt::Key_Backspace, 0, "\x08", "\x7f");
    row("F5", "", Qt::Key_F5, 0, "", "\x1b[15~");
    row("shift+page up", "", Qt::Key_PageUp, S, "", "\x1b[5;2~");
    row("keypad 1, application keypad", "\x1b=", Qt::Key_1, Qt::KeypadModifier, "1", "\x1bOq");
    row("keypad 1, numeric", "", Qt::Key_1, Qt::KeypadModifier, "1", "1");
    row("utf-8 text", "", Qt::Key_unknown, 0, "é", "\xc3\xa9");
    row("super is left alone", "", Qt::Key_C, Qt::MetaModifier, "c", "");
}

void tst_TerminalView::keysAreEncoded()
{
    QFETCH(QByteArray, modes);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    Fixture f;
    f.engine.feed(modes);
    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(&f.view, &event);
    QCOMPARE(f.take(), bytes);
}

void tst_TerminalView::applicationShortcutsAndTerminalKeys()
{
    QWidget window;
    auto *view = new WendlarkTerminalView(&window);
    view->resize(300, 200);
    QByteArray sent;
    connect(&view->engine(), &TerminalEngine::bytesForProgram, this,
            [&](const QByteArray &b) { sent += b; });
    int copies = 0, closes = 0;
    auto *copy = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")), &window);
    connect(copy, &QShortcut::activated, this, [&] { ++copies; });
    auto *close = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), &window);
    connect(close, &QShortcut::activated, this, [&] { ++closes; });
    window.show();
    window.activateWindow();
    view->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Ctrl+W is the shell's (delete a word); Ctrl+Shift+C goes to the application's shortcut.
    QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(sent, QByteArray("\x17"));
    QCOMPARE(closes, 0);
    sent.clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(copies, 1);
    QVERIFY(sent.isEmpty());
    // Without a shortcut of its own, a Ctrl+Shift key still reaches the program.
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(sent, QByteArray("\x04"));
}

void tst_TerminalView::inputMethodCommitIsTyped()
{
    Fixture f;
    f.engine.feed("\x1b[?25l");
    const QColor background = f.pixel(f.view.grab().toImage(), 0, 0);
    // Text still being composed is shown at the cursor but not sent.
    QInputMethodEvent composing(QStringLiteral("nihon"), {});
    QApplication::sendEvent(&f.view, &composing);
    QVERIFY(f.take().isEmpty());
    const QImage image = f.view.grab().toImage();
    const int underlineY = int(f.view.cellHeight()) - 1;
    QVERIFY(near(image.pixelColor(2, underlineY), TerminalPalette::dark().foreground));
    QVERIFY(near(image.pixelColor(2, underlineY + int(f.view.cellHeight())), background));

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(&f.view, &commit);
    QCOMPARE(f.take(), QByteArray("\xe6\x97\xa5\xe6\x9c\xac"));
    QVERIFY(near(f.view.grab().toImage().pixelColor(2, underlineY), background));
}

void tst_TerminalView::wheel()
{
    Fixture f;
    for (int i = 0; i < 50; ++i)
        f.engine.feed("line\r\n");
    // Normal screen: the scrollback moves, the program hears nothing.
    f.engine.feed("\x1b[?1000h\x1b[?1006h");
    sendWheel(f.view, f.cellCentre(3, 2), 120);
    QCOMPARE(f.view.engine().scrollOffset(), QApplication::wheelScrollLines());
    QVERIFY(f.take().isEmpty());
    f.engine.scrollToPosition(1);

    // Full-screen program with mouse reporting: one report per tick at the cell under the pointer;
    // 2.3 notches make three.
    f.engine.feed("\x1b[?1049h");
    sendWheel(f.view, f.cellCentre(3, 2), 276);
    QCOMPARE(f.take(), QByteArray("\x1b[<64;4;3M\x1b[<64;4;3M\x1b[<64;4;3M"));
    sendWheel(f.view, f.cellCentre(0, 0), -120, Qt::ControlModifier);
    QCOMPARE(f.take(), QByteArray("\x1b[<81;1;1M"));
    sendWheel(f.view, f.cellCentre(0, 0), 0);
    QVERIFY(f.take().isEmpty());
    // In any-motion mode still no motion report comes first.
    f.engine.feed("\x1b[?1003h");
    sendWheel(f.view, f.cellCentre(7, 4), 120);
    QCOMPARE(f.take(), QByteArray("\x1b[<64;8;5M"));

    // Without mouse reporting (less, man) a notch is three cursor keys, in the program's cursor
    // key mode; the screen has no scrollback to move.
    f.engine.feed("\x1b[?1003l\x1b[?1000l");
    sendWheel(f.view, f.cellCentre(3, 2), 120);
    QCOMPARE(f.take(), QByteArray("\x1b[A\x1b[A\x1b[A"));
    f.engine.feed("\x1b[?1h");
    sendWheel(f.view, f.cellCentre(3, 2), -160);
    QCOMPARE(f.take(), QByteArray("\x1bOB\x1bOB\x1bOB\x1bOB"));
    QCOMPARE(f.view.engine().scrollOffset(), 0);
}

void tst_TerminalView::hoverAndClicks()
{
    Fixture f;
    f.engine.feed("\x1b[?1003h\x1b[?1006h");
    // Over the normal screen, motion reaches the program...
    sendMove(f.view, f.cellCentre(2, 1));
    QCOMPARE(f.take(), QByteArray("\x1b[<35;3;2M"));
    // ...over a full-screen program it never does while the pointer merely moves.
    f.engine.feed("\x1b[?1049h");
    sendMove(f.view, f.cellCentre(5, 3));
    sendMove(f.view, f.cellCentre(6, 3));
    QVERIFY(f.take().isEmpty());
    // A click is reported at its cell, without a motion report before it; a drag is reported.
    QTest::mousePress(&f.view, Qt::LeftButton, {}, f.cellCentre(9, 4));
    QCOMPARE(f.take(), QByteArray("\x1b[<0;10;5M"));
    sendMove(f.view, f.cellCentre(10, 4), Qt::LeftButton);
    QCOMPARE(f.take(), QByteArray("\x1b[<32;11;5M"));
    QTest::mouseRelease(&f.view, Qt::LeftButton, {}, f.cellCentre(10, 4));
    QCOMPARE(f.take(), QByteArray("\x1b[<0;11;5m"));
    // Shift bypasses reporting and selects instead.
    f.engine.feed("word here");
    QTest::mouseDClick(&f.view, Qt::LeftButton, Qt::ShiftModifier, f.cellCentre(1, 0));
    QVERIFY(f.take().isEmpty());
    QCOMPARE(f.view.selectedText(), QStringLiteral("word"));
}

void tst_TerminalView::searchSelectsMatch()
{
    Fixture f;
    f.engine.feed("Needle one\r\n");
    for (int i = 0; i < 30; ++i)
        f.engine.feed("hay\r\n");
    f.engine.feed("a needle two");
    QVERIFY(f.view.findPrevious(QStringLiteral("NEEDLE")));
    QCOMPARE(f.view.selectedText(), QStringLiteral("needle"));
    QVERIFY(f.view.findPrevious(QStringLiteral("needle")));
    QCOMPARE(f.view.selectedText(), QStringLiteral("Needle"));
    QVERIFY(f.engine.canScroll());
    QCOMPARE(f.engine.scrollPosition(), 0.0); // scrolled up to show it
    QVERIFY(!f.view.findNext(QStringLiteral("absent")));
}

void tst_TerminalView::typedInputReachesDaemonSession()
{
    test::TempDir dir;
    test::DaemonProcess daemon;
    QVERIFY(daemon.start(dir.file("d.sock"), dir.file("d.log")));

    Fixture f(40, 8);
    QByteArray typed;
    DaemonClient client;
    QVERIFY(!client.connect(dir.file("d.sock")));
    QObject::connect(&client, &DaemonClient::onOutput,
                     [&](const QString &, const QByteArray &bytes) { f.engine.feed(bytes); });
    const QString id = QStringLiteral("T1");
    // The shell is named, so the test runs as any user, whatever their login shell.
    QVERIFY(!client.sendCreateSession(
        id, {{"SHELL", "/bin/sh"}, {"TERM", "xterm-256color"}, {"HOME", dir.path()}, {"PS1", "$ "}}));
    // The view holds no transport: the engine's owner carries what it emits to the program.
    connect(&f.engine, &TerminalEngine::bytesForProgram, &client, [&](const QByteArray &bytes) {
        typed += bytes;
        (void)client.sendInput(id, bytes);
    });
    const auto shownRow = [&](const QString &text) {
        for (int r = 0; r < f.view.engine().rows(); ++r) {
            if (f.row(r) == text)
                return true;
        }
        return false;
    };
    // The prompt first, so that the echo of the typing follows it.
    QTRY_VERIFY_WITH_TIMEOUT(shownRow(QStringLiteral("$")), test::waitMs);

    QTest::keyClicks(&f.view, "echo typed-$((6*7))");
    QTest::keyClick(&f.view, Qt::Key_Return);
    QCOMPARE(typed, QByteArray("echo typed-$((6*7))\r"));
    QTRY_VERIFY_WITH_TIMEOUT(shownRow(QStringLiteral("typed-42")), test::waitMs);
    client.disconnect();
    daemon.stop();
}

QTEST_MAIN(tst_TerminalView)
#include "tst_TerminalView.moc"
