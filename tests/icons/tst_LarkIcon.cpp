/*
 * Checks LarkIcon against the SVG files in the icon folder fixed at build time. Each file name
 * without its extension must be a known symbol. Painting that symbol into a transparent 32 by 32
 * image must leave at least one fully opaque pixel, and each opaque pixel must be within 2 per
 * channel of the requested tint. A name that is not a symbol must leave the image exactly as
 * cleared. main builds a QGuiApplication before running the slots.
 */
#include "views/controls/LarkIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace wendlark;

class tst_LarkIcon : public QObject {
    Q_OBJECT

private slots:
    // Every drawing in the folder is compiled in and paints something, in the asked colour only.
    void everyDrawingPaintsInItsTint()
    {
        const QStringList files =
            QDir(QStringLiteral(WENDLARK_ICON_DIR)).entryList({QStringLiteral("*.svg")}, QDir::Files);
        // An empty listing means the folder is wrong; without this check the loop below would test
        // nothing and still pass.
        QVERIFY(!files.isEmpty());
        const QColor tint(200, 40, 90);
        for (const QString &file : files) {
            // Dropping the last four characters removes ".svg", leaving the symbol name.
            const QString symbol = file.chopped(4);
            QVERIFY2(LarkIcon::exists(symbol), qPrintable(symbol));
            QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                // The painter lives in its own scope, so it has finished before the pixels are
                // read.
                QPainter p(&image);
                LarkIcon::paint(p, QRectF(4, 4, 24, 24), symbol, tint);
            }
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = QColor::fromRgba(image.pixel(x, y));
                    // Pixels with partial alpha are skipped, since antialiased edges lose colour
                    // precision.
                    if (c.alpha() < 255)
                        continue;
                    ++opaque;
                    QVERIFY2(qAbs(c.red() - tint.red()) <= 2 && qAbs(c.green() - tint.green()) <= 2
                                 && qAbs(c.blue() - tint.blue()) <= 2,
                             qPrintable(symbol + QStringLiteral(" has ") + c.name()));
                }
            }
            QVERIFY2(opaque > 0, qPrintable(symbol + QStringLiteral(" paints nothing")));
        }
    }

    void anUnknownSymbolPaintsNothing()
    {
        QVERIFY(!LarkIcon::exists(QStringLiteral("no.such.symbol")));
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            LarkIcon::paint(p, QRectF(0, 0, 16, 16), QStringLiteral("no.such.symbol"), Qt::red);
        }
        QImage empty(16, 16, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        // Comparing against a freshly cleared image shows that not a single pixel changed.
        QCOMPARE(image, empty);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    tst_LarkIcon test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LarkIcon.moc"
