#include "net/DeviceSecret.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace wendlark;

// The names a paired phone and its host derive from the device secret. The table is shared with
// the page's test, so both ends are held to the same bytes.
class tst_DeviceSecret : public QObject {
    Q_OBJECT

private slots:
    void derivesTheTablesRouteLinkAndProof_data();
    void derivesTheTablesRouteLinkAndProof();
    void madeSecretsAreNewAndTravelWhole();
    void refusesTextsThatAreNoSecret_data();
    void refusesTextsThatAreNoSecret();
};

void tst_DeviceSecret::derivesTheTablesRouteLinkAndProof_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("linkHex");
    QTest::addColumn<QString>("forgotten");
    QFile file(QStringLiteral(DEVICE_VECTORS));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    QVERIFY(!rows.isEmpty());
    for (const QJsonValue &row : rows) {
        const QJsonObject o = row.toObject();
        QTest::newRow(qPrintable(o.value(u"name").toString()))
            << o.value(u"secret").toString() << o.value(u"route").toString()
            << o.value(u"link").toString() << o.value(u"forgotten").toString();
    }
}

void tst_DeviceSecret::derivesTheTablesRouteLinkAndProof()
{
    QFETCH(QString, secret);
    QFETCH(QString, route);
    QFETCH(QString, linkHex);
    QFETCH(QString, forgotten);
    const QByteArray bytes = devicesecret::fromText(secret);
    QCOMPARE(bytes.size(), devicesecret::secretBytes);
    QCOMPARE(devicesecret::routingName(bytes), route);
    const QByteArray link = devicesecret::linkSecret(bytes);
    QCOMPARE(QString::fromLatin1(link.toHex()), linkHex);
    // The relay learns the route: it must be long enough not to be guessed, and neither name is
    // the secret itself.
    QVERIFY(devicesecret::fromText(route).size() * 8 >= 128);
    QVERIFY(devicesecret::fromText(route) != bytes && link != bytes
            && devicesecret::fromText(route) != link);
    // The proof of a forgotten phone is shown to the relay: it must be neither of the others.
    const QByteArray proof = devicesecret::forgottenProof(bytes);
    QCOMPARE(devicesecret::toText(proof), forgotten);
    QVERIFY(proof != bytes && proof != link && devicesecret::fromText(route) != proof);
}

void tst_DeviceSecret::madeSecretsAreNewAndTravelWhole()
{
    const QByteArray a = devicesecret::make();
    const QByteArray b = devicesecret::make();
    QCOMPARE(a.size(), devicesecret::secretBytes);
    QVERIFY(a != b);
    QCOMPARE(devicesecret::fromText(devicesecret::toText(a)), a);
    QVERIFY(devicesecret::routingName(a) != devicesecret::routingName(b));
}

void tst_DeviceSecret::refusesTextsThatAreNoSecret_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("padded") << QStringLiteral("AAECAw==");
    QTest::newRow("plain base64 alphabet") << QStringLiteral("AA+/AwQF");
    QTest::newRow("not base64") << QStringLiteral("a secret!");
}

void tst_DeviceSecret::refusesTextsThatAreNoSecret()
{
    QFETCH(QString, text);
    QVERIFY(devicesecret::fromText(text).isEmpty());
}

QTEST_GUILESS_MAIN(tst_DeviceSecret)
#include "tst_DeviceSecret.moc"
