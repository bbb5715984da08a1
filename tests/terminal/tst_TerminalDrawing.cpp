// What the terminal view draws of what cells keep beyond their character: grapheme clusters over
// several cells, underline colours, double-size lines; and what the pointer does with links.
#include "models/TerminalPalette.h"
#include "terminal/TerminalEngine.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace wendlark;

namespace {

QFont testFont()
{
    // A fixed monospace font at a fixed pixel size, so cell sizes and advances do not depend on
    // the desktop's default font.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    return font;
}

struct Fixture {
    // Attaches the engine with the dark palette, sizes the view to whole cells of the test font,
    // then waits until the view is exposed so that grabs and mouse events reach a shown window.
    Fixture(int columns = 20, int rows = 4)
    {
        engine.setColors(TerminalPalette::dark().colorTable());
        view.attach(&engine);
        view.setFont(testFont());
        view.resize(int(std::ceil(columns * view.cellWidth())),
                    int(std::ceil(rows * view.cellHeight())));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    QPoint cellCentre(int column, int row) const
    {
        // The pixel centre of a cell, used to aim mouse clicks and moves.
        return QPoint(int((column + 0.5) * view.cellWidth()), int((row + 0.5) * view.cellHeight()));
    }
    QRect cellRect(int column, int row) const
    {
        // The cell's area rounded out to whole pixels, for reading a grabbed image.
        return QRectF(column * view.cellWidth(), row * view.cellHeight(), view.cellWidth(),
                      view.cellHeight())
            .toAlignedRect();
    }

    // Declared before the view, so the engine exists when the constructor attaches it and is
    // destroyed after the view.
    TerminalEngine engine{20, 4};
    WendlarkTerminalView view;
};

// The text a paint hands on, each piece with where it starts: tells how a row was cut into runs
// whatever fonts are installed.
class TextRecorder : public QPaintDevice {
public:
    struct Piece {
        QString text;
        qreal x;
    };
    explicit TextRecorder(QSize size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<Piece> &pieces() const { return m_engine.pieces; }

protected:
    // Reports a 96 dpi, scale 1, 32-bit device of the given size, so text is laid out as on a
    // plain screen without any window.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        case PdmDepth: return 32;
        default: return 1;
        }
    }

private:
    // A paint engine that draws nothing and keeps each text item with its x position. The other
    // draw calls are left empty.
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            pieces.append({item.text(), p.x()});
        }
        Type type() const override { return User; }
        QList<Piece> pieces;
    };
    QSize m_size;
    // mutable because paintEngine() is const but has to hand out a non-const engine.
    mutable Engine m_engine;
};

// Receives the links the desktop is asked to open.
class LinkOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // The slot that QDesktopServices::setUrlHandler is given by name, called with each url the
    // view opens.
    void open(const QUrl &url) { opened.append(url); }
};

QByteArray linkedText(const QByteArray &uri, const QByteArray &text)
{
    return "\x1b]8;;" + uri + "\x1b\\" + text + "\x1b]8;;\x1b\\";
}

QString artifactDir()
{
    // Screenshots are saved only when this environment variable names a directory.
    return qEnvironmentVariable("WENDLARK_TEST_ARTIFACTS");
}

const QByteArray kThumb = "\xf0\x9f\x91\x8d";
const QByteArray kTone = "\xf0\x9f\x8f\xbd";
const QByteArray kFlag = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";
const QByteArray kFamily = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";

} // namespace

class tst_TerminalDrawing : public QObject {
    Q_OBJECT

private slots:
    void clustersAreDrawnWhole_data();
    void clustersAreDrawnWhole();
    void underlineTakesItsOwnColour_data();
    void underlineTakesItsOwnColour();
    void doubleSizeLinesAreDrawnDouble_data();
    void doubleSizeLinesAreDrawnDouble();
    void ctrlClickOpensLinksOfSafeSchemesOnly_data();
    void ctrlClickOpensLinksOfSafeSchemesOnly();
    void pointerShowsALink();
    void programSetsTheClipboard();
};

void tst_TerminalDrawing::clustersAreDrawnWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArrayList>("writes");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column"); // where the cluster starts
    QTest::addColumn<QByteArray>("cluster");

    using W = QByteArrayList;
    const QSize s(20, 4);
    // Each case runs once with widths counted per character and once with mode 2027 on. The
    // painter must hand the cluster on whole either way.
    for (const bool clusters : {false, true}) {
        const QByteArray mode = clusters ? "\x1b[?2027h" : "";
        const char *name = clusters ? ", mode 2027" : ", as wcwidth counts";
        QTest::addRow("skin tone%s", name)
            << s << W{mode + "a" + kThumb + kTone + "b"} << 0 << 1 << kThumb + kTone;
        QTest::addRow("flag%s", name) << s << W{mode + "a" + kFlag + "b"} << 0 << 1 << kFlag;
        QTest::addRow("family%s", name) << s << W{mode + "a" + kFamily + "b"} << 0 << 1 << kFamily;
        QTest::addRow("skin tone split between writes%s", name)
            << s << W{mode + "a" + kThumb, kTone + "b"} << 0 << 1 << kThumb + kTone;
        QTest::addRow("flag split between writes, ending at the last column%s", name)
            << QSize(4, 3) << W{mode + "ab" + kFlag.left(4), kFlag.mid(4)} << 0 << 2 << kFlag;
        QTest::addRow("e and a combining acute at the last column%s", name)
            << QSize(4, 3) << W{mode + "abce", "\xcc\x81"} << 0 << 3 << QByteArray("e\xcc\x81");
    }
    // In mode 2027 the flag needs two cells, so at column 3 of 4 it wraps whole to row 1, column
    // 0.
    QTest::newRow("flag split at the last column wraps whole, mode 2027")
        << QSize(4, 3) << W{"\x1b[?2027habc" + kFlag.left(4), kFlag.mid(4)} << 1 << 0 << kFlag;
    QTest::newRow("skin tone ending at the last column in two writes")
        << QSize(6, 3) << W{"ab" + kThumb, kTone} << 0 << 2 << kThumb + kTone;
}

// The cluster's characters reach the painter as one text, at or after its first cell, so a font
// that has the sequence draws it as one shape; and a screenshot shows them.
void tst_TerminalDrawing::clustersAreDrawnWhole()
{
    QFETCH(QSize, size);
    QFETCH(QByteArrayList, writes);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QByteArray, cluster);

    Fixture f(size.width(), size.height());
    // Hides the cursor so it is not painted over the cells.
    f.engine.feed("\x1b[?25l");
    for (const QByteArray &w : writes)
        f.engine.feed(w);
    // A separate TerminalPainter with the same font paints one row onto the recorder, so only that
    // row's text calls are seen.
    TerminalPainter painter;
    painter.setFont(testFont());
    TextRecorder recorder(f.view.size());
    {
        // The QPainter is scoped so that painting ends before the pieces are read.
        QPainter p(&recorder);
        painter.paintRow(p, f.engine.displayedRow(row), 0, f.engine.columns(), f.engine.colors(), false,
                         f.engine.cellExtras());
    }
    // Qt hands a text on in one piece per font it falls back to (a joiner may come from another
    // font than the emoji around it): the pieces in a row that make up the cluster.
    const QString text = QString::fromUtf8(cluster);
    const QList<TextRecorder::Piece> &pieces = recorder.pieces();
    qsizetype first = -1;
    // Finds the first piece from which consecutive pieces spell out exactly the cluster. Joining
    // stops once the text is as long as the cluster, so a longer run does not match.
    for (qsizetype i = 0; i < pieces.size() && first < 0; ++i) {
        QString joined;
        for (qsizetype j = i; j < pieces.size() && joined.size() < text.size(); ++j)
            joined += pieces[j].text;
        if (joined == text)
            first = i;
    }
    // On failure, prints every piece drawn, separated by |.
    QVERIFY2(first >= 0, qPrintable(QStringLiteral("pieces drawn: %1").arg([&] {
                 QStringList all;
                 for (const auto &p : pieces)
                     all.append(p.text);
                 return all.join(u'|');
             }())));
    // The cluster starts at or after its first cell, within half a pixel.
    QVERIFY(pieces[first].x >= column * painter.cellWidth() - 0.5);
    // Laid out as one text: each further piece follows the one before it, not its own cell.
    const QFontMetricsF metrics(testFont());
    // Walks the following pieces while they lie further right and belong to the cluster. Each must
    // start within a pixel of where the one before it ends, showing one run of text instead of a
    // piece per cell.
    for (qsizetype i = first + 1; i < pieces.size() && pieces[i].x > pieces[first].x; ++i) {
        if (!text.contains(pieces[i].text))
            break;
        QVERIFY(qAbs(pieces[i].x - pieces[i - 1].x - metrics.horizontalAdvance(pieces[i - 1].text)) < 1);
    }

    if (!artifactDir().isEmpty()) {
        QDir().mkpath(artifactDir());
        // Every run of characters other than letters and digits in the data tag becomes a dash,
        // giving the file name.
        const QString tag = QString::fromLatin1(QTest::currentDataTag())
                                .replace(QRegularExpression(u"[^A-Za-z0-9]+"_qs), u"-"_qs);
        f.view.grab().save(artifactDir() + u"/terminal-cluster-"_qs + tag + u".png"_qs);
    }
}

void tst_TerminalDrawing::underlineTakesItsOwnColour_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("red"); // some pixel of the first cell is the underline's red

    QTest::newRow("single, 58;2") << QByteArray("\x1b[4;58;2;255;0;0mXX") << true;
    QTest::newRow("double, 58:5") << QByteArray("\x1b[21;58:5:196mXX") << true;
    QTest::newRow("curly, 58:2::") << QByteArray("\x1b[4:3;58:2::255:0:0mXX") << true;
    // 59 puts the underline back to the text's colour, and with no underline style there is no
    // line, so neither case shows red.
    QTest::newRow("59 back to the text's") << QByteArray("\x1b[4;58;2;255;0;0;59mXX") << false;
    QTest::newRow("no underline, no line") << QByteArray("\x1b[58;2;255;0;0mXX") << false;
}

void tst_TerminalDrawing::underlineTakesItsOwnColour()
{
    QFETCH(QByteArray, output);
    Fixture f;
    f.engine.feed("\x1b[?25l" + output);
    const QImage image = f.view.grab().toImage();
    const QRect cell = f.cellRect(0, 0);
    // Red, or mostly red where a curly line is smoothed: the text and background are greys.
    bool red = false;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as red when its red exceeds both green and blue by more than 60.
            red = red || (c.red() - c.green() > 60 && c.red() - c.blue() > 60);
        }
    }
    QTEST(red, "red");
}

void tst_TerminalDrawing::doubleSizeLinesAreDrawnDouble_data()
{
    QTest::addColumn<QByteArray>("line");
    // An upper half block in column 0: whether the top and the bottom quarter of cells 0 and 1
    // are filled.
    QTest::addColumn<QList<bool>>("filled"); // cell 0 top, cell 0 bottom, cell 1 top, cell 1 bottom

    // The upper half block fills only the top of cell 0 on a single line. Double width stretches
    // it over cells 0 and 1. A top double-height half fills both quarters of both cells, and a
    // bottom half draws the glyph's lower part, which is empty.
    QTest::newRow("single") << QByteArray("\x1b#5") << QList<bool>{true, false, false, false};
    QTest::newRow("double width") << QByteArray("\x1b#6") << QList<bool>{true, false, true, false};
    QTest::newRow("double height, top half")
        << QByteArray("\x1b#3") << QList<bool>{true, true, true, true};
    QTest::newRow("double height, bottom half")
        << QByteArray("\x1b#4") << QList<bool>{false, false, false, false};
}

void tst_TerminalDrawing::doubleSizeLinesAreDrawnDouble()
{
    QFETCH(QByteArray, line);
    QFETCH(QList<bool>, filled);
    Fixture f;
    const QColor background = TerminalPalette::dark().background;
    // Row 1, so that rows 0 and 2 can show that nothing spilled over.
    f.engine.feed("\x1b[?25l\x1b[2;1H" + line + "\xe2\x96\x80");
    const QImage image = f.view.grab().toImage();
    QList<bool> seen;
    for (int c = 0; c < 2; ++c) {
        const QRect r = f.cellRect(c, 1);
        // Samples the cell's centre column a quarter of the height in from the top and from the
        // bottom.
        for (const int y : {r.top() + r.height() / 4, r.bottom() - r.height() / 4})
            seen.append(image.pixel(r.center().x(), y) != background.rgb());
    }
    QCOMPARE(seen, filled);
    // The rows around it are not drawn over.
    QCOMPARE(image.pixel(f.cellCentre(0, 0)), background.rgb());
    QCOMPARE(image.pixel(f.cellCentre(0, 2)), background.rgb());
}

void tst_TerminalDrawing::ctrlClickOpensLinksOfSafeSchemesOnly_data()
{
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("opened");

    QTest::newRow("https") << QByteArray("https://example.org/a?b=c") << true << true;
    QTest::newRow("http") << QByteArray("http://example.org/") << true << true;
    QTest::newRow("mailto") << QByteArray("mailto:someone@example.org") << true << true;
    QTest::newRow("a plain click selects") << QByteArray("https://example.org/") << false << false;
    QTest::newRow("another scheme") << QByteArray("ssh://example.org/") << true << false;
    QTest::newRow("javascript") << QByteArray("javascript:alert(1)") << true << false;
}

void tst_TerminalDrawing::ctrlClickOpensLinksOfSafeSchemesOnly()
{
    QFETCH(QByteArray, uri);
    QFETCH(bool, ctrl);
    LinkOpener opener;
    // Routes every scheme the rows use to the opener, so any url the view opens is recorded
    // instead of reaching the desktop.
    for (const char *scheme : {"http", "https", "mailto", "file", "ssh", "javascript"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opener, "open");
    Fixture f;
    // The link text takes cells 0 to 3, a space takes 4 and the marker starts at 5, so the clicks
    // on cells 1 and 7 hit the two links.
    f.engine.feed(linkedText(uri, "link") + " " + linkedText("https://marker.example/", "marker"));
    QTest::mouseClick(&f.view, Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier,
                      f.cellCentre(1, 0));
    // The marker link, clicked after it, shows that the first click was handled.
    QTest::mouseClick(&f.view, Qt::LeftButton, Qt::ControlModifier, f.cellCentre(7, 0));
    // Waits for the marker, which is handled after the first click. Once it is removed, the list
    // holds only what the first click opened.
    QTRY_VERIFY(!opener.opened.isEmpty() && opener.opened.last() == QUrl("https://marker.example/"));
    opener.opened.removeLast();
    QFETCH(bool, opened);
    // With control held, only http, https and mailto open. A plain click opens nothing, and ssh
    // and javascript are refused.
    QCOMPARE(opener.opened, opened ? QList<QUrl>{QUrl::fromEncoded(uri)} : QList<QUrl>{});
    for (const char *scheme : {"http", "https", "mailto", "file", "ssh", "javascript"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void tst_TerminalDrawing::pointerShowsALink()
{
    Fixture f;
    // Cells: a and b, the wide character on 2 and 3, x on 4, a space on 5, and the ssh link on 6.
    f.engine.feed("ab" + linkedText("https://example.org/", "\xe4\xb8\x80x") + " "
                  + linkedText("ssh://h/", "s"));
    QTest::mouseMove(&f.view, f.cellCentre(0, 0));
    // Off a link the pointer is an I-beam. Over an http link, even on a wide character's right
    // half, it is a pointing hand. A link whose scheme is not opened keeps the I-beam.
    QCOMPARE(f.view.cursor().shape(), Qt::IBeamCursor);
    QTest::mouseMove(&f.view, f.cellCentre(3, 0)); // the right half of the wide character
    QCOMPARE(f.view.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&f.view, f.cellCentre(6, 0)); // a link that is not opened
    QCOMPARE(f.view.cursor().shape(), Qt::IBeamCursor);
}

void tst_TerminalDrawing::programSetsTheClipboard()
{
    Fixture f;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Known text on the system clipboard, which a reply to the query would have to contain if the
    // view answered it.
    clipboard->setText(QStringLiteral("the user's"));
    QByteArray replies;
    connect(&f.engine, &TerminalEngine::bytesForProgram, this,
            [&](const QByteArray &b) { replies += b; });
    // A clipboard query followed by a status request: only the status answer may come back.
    f.engine.feed("\x1b]52;c;?\x07\x1b[5n");
    QCOMPARE(replies, QByteArray("\x1b[0n")); // nothing of the clipboard came before the marker
    f.engine.feed("\x1b]52;c;" + QByteArray("from the program").toBase64() + "\x07");
    // Setting the clipboard reaches the real system clipboard.
    QCOMPARE(clipboard->text(), QStringLiteral("from the program"));
}

QTEST_MAIN(tst_TerminalDrawing)
#include "tst_TerminalDrawing.moc"
