// The QR code a phone's camera reads: every text a card may show comes back from a real reader
// byte for byte, with the quiet zone readers need and square modules of a fixed pixel size; what
// cannot be encoded gives no image at all.

#include "QrReader.h"
#include "views/controls/QrCodeImage.h"

#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

class tst_QrCodeImage : public QObject {
    Q_OBJECT

private slots:
    void readsBackAsTheText_data();
    void readsBackAsTheText();
    void textThatCannotBeEncodedGivesNoImage_data();
    void textThatCannotBeEncodedGivesNoImage();
};

void tst_QrCodeImage::readsBackAsTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("phone address with its token")
        << QStringLiteral("http://192.0.2.7:49152/?t=Vq3xP0-_sJd8Lk2mN4bA9w");
    QTest::newRow("long address") << QStringLiteral("https://relay.your-server.example/")
                                         + QString(600, u'a')
                                         + QStringLiteral("?t=Vq3xP0-_sJd8Lk2mN4bA9w");
    // Digits and capitals alone would fit a denser mode; the bytes must still come back as given.
    QTest::newRow("digits only") << QStringLiteral("0123456789012345678901234567890");
    QTest::newRow("beyond ASCII, as UTF-8") << QStringLiteral("Grüße aus Zürich — 東京 ✓");
}

void tst_QrCodeImage::readsBackAsTheText()
{
    QFETCH(QString, text);
    const std::optional<QImage> image = generateQRCode(text);
    QVERIFY(image);
    QCOMPARE(decodeQr(*image), std::optional<QString>(text));

    // Square, whole modules of the fixed size, a white quiet zone all round, and the finder
    // pattern's dark edge right inside it: exactly one module's width of dark per module.
    QCOMPARE(image->width(), image->height());
    QCOMPARE(image->width() % qrPixelsPerModule, 0);
    const int quiet = qrQuietZoneModules * qrPixelsPerModule;
    const auto dark = [&](int x, int y) { return qGray(image->pixel(x, y)) < 128; };
    for (int i = 0; i < image->width(); ++i) {
        for (int edge : {0, quiet - 1, image->width() - quiet, image->width() - 1}) {
            QVERIFY2(!dark(i, edge) && !dark(edge, i), "the quiet zone is white");
        }
    }
    const int finder = 7 * qrPixelsPerModule;
    for (int x = quiet; x < quiet + finder; ++x)
        QVERIFY(dark(x, quiet));
    QVERIFY(!dark(quiet + finder, quiet));
    QVERIFY(!dark(quiet + qrPixelsPerModule, quiet + qrPixelsPerModule));
    QVERIFY(dark(quiet + qrPixelsPerModule - 1, quiet + qrPixelsPerModule));
}

void tst_QrCodeImage::textThatCannotBeEncodedGivesNoImage_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    // Beyond the largest code at medium correction (2331 bytes).
    QTest::newRow("too long for any code") << QString(2332, u'x');
}

void tst_QrCodeImage::textThatCannotBeEncodedGivesNoImage()
{
    QFETCH(QString, text);
    QVERIFY(!generateQRCode(text));
}

QTEST_MAIN(tst_QrCodeImage)
#include "tst_QrCodeImage.moc"
