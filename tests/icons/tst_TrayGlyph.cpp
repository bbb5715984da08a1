// The tray glyph's two drawings and the rule that picks one for a tray.

#include "style/TrayGlyphTone.h"
#include "views/controls/BundleImages.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

#include <optional>

using namespace wendlark;
using Tone = TrayGlyphTone::Tone;

namespace {

using Foreground = std::optional<QColor>;

double contrast(const QColor &a, const QColor &b)
{
    const double la = TrayGlyphTone::relativeLuminance(a);
    const double lb = TrayGlyphTone::relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The glyph as a tray shows it: the drawing at `size` over a bar of `tray`.
QImage onTray(const QString &path, int size, const QColor &tray)
{
    QImage shown(size, size, QImage::Format_RGB32);
    shown.fill(tray);
    QPainter painter(&shown);
    painter.drawImage(QRect(0, 0, size, size), QImage(path));
    return shown;
}

} // namespace

Q_DECLARE_METATYPE(Foreground)

class tst_TrayGlyph : public QObject {
    Q_OBJECT

private slots:
    void toneForTray_data()
    {
        QTest::addColumn<Foreground>("announced");
        QTest::addColumn<QColor>("themeWindow");
        QTest::addColumn<Tone>("tone");

        const Foreground none;
        QTest::newRow("light theme") << none << QColor(0xefefef) << Tone::dark;
        QTest::newRow("white theme") << none << QColor(Qt::white) << Tone::dark;
        QTest::newRow("dark theme") << none << QColor(0x2a2e32) << Tone::light;
        QTest::newRow("black theme") << none << QColor(Qt::black) << Tone::light;
        // Either side of where black and white stand out equally.
        QTest::newRow("grey just lighter than even") << none << QColor(0x777777) << Tone::dark;
        QTest::newRow("grey just darker than even") << none << QColor(0x707070) << Tone::light;
        QTest::newRow("a strong blue bar") << none << QColor(0x1a4fd0) << Tone::light;
        QTest::newRow("a yellow bar") << none << QColor(0xf5d000) << Tone::dark;
        // The tray's own word wins over the theme.
        QTest::newRow("tray asks for white in a light theme")
            << Foreground(QColor(Qt::white)) << QColor(0xefefef) << Tone::light;
        QTest::newRow("tray asks for black in a dark theme")
            << Foreground(QColor(Qt::black)) << QColor(0x2a2e32) << Tone::dark;
        QTest::newRow("tray asks for light grey")
            << Foreground(QColor(0xbebebe)) << QColor(Qt::white) << Tone::light;
        QTest::newRow("tray asks for dark grey")
            << Foreground(QColor(0x3c3c3c)) << QColor(Qt::black) << Tone::dark;
    }

    void toneForTray()
    {
        QFETCH(Foreground, announced);
        QFETCH(QColor, themeWindow);
        QFETCH(Tone, tone);
        QCOMPARE(TrayGlyphTone::forTray(announced, themeWindow), tone);
    }

    // Each tray gets a drawing that stands out on it by at least the 3:1 that graphics need, in
    // both sizes that trays take and in the drawing's vector form.
    void theChosenDrawingStandsOutOnItsTray_data()
    {
        QTest::addColumn<QColor>("tray");
        for (const QColor tray :
             {QColor(Qt::white), QColor(0xefefef), QColor(0xc0c0c0), QColor(0x777777), QColor(0x707070),
              QColor(0x3b3f44), QColor(Qt::black)})
            QTest::newRow(qPrintable(tray.name())) << tray;
    }

    void theChosenDrawingStandsOutOnItsTray()
    {
        QFETCH(QColor, tray);
        const Tone tone = TrayGlyphTone::forTray(std::nullopt, tray);
        const QImage small(BundleImages::menuBarIconPng(tone));
        QCOMPARE(small.size(), QSize(22, 22));
        QVERIFY(QSvgRenderer(BundleImages::menuBarIconSvg(tone)).isValid());
        for (int size : {22, 44}) {
            const QImage shown = onTray(BundleImages::menuBarIconPng(tone), size, tray);
            double best = 1;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x)
                    best = std::max(best, contrast(QColor(shown.pixel(x, y)), tray));
            }
            QVERIFY2(best >= 3,
                     qPrintable(
                         QStringLiteral("%1 at %2: contrast %3").arg(tray.name()).arg(size).arg(best)));
        }
    }
};

QTEST_MAIN(tst_TrayGlyph)
#include "tst_TrayGlyph.moc"
