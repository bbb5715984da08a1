/*
 * Checks DefaultRouteAddress::interfaceFromRouteTable against hand-built route tables in the
 * kernel's tab-separated text form, one data row per case. Each row pairs a table with the
 * interface name expected, and an empty string stands for no answer because the test compares
 * value_or(QString()). The cases cover the first usable default winning, defaults with other flags
 * being skipped, a zero destination with a non-zero mask, and tables that are empty, header-only
 * or cut short.
 */
#include "platform/DefaultRouteAddress.h"

#include <QTest>

using namespace wendlark;

// The interface of the default route, read from the kernel's route table as the phone's address
// source does.
class tst_DefaultRouteAddress : public QObject {
    Q_OBJECT

private slots:
    void interfaceOfTheDefaultRoute_data();
    void interfaceOfTheDefaultRoute();
};

namespace {

// The header line the parser has to skip; its column names give the field order that route()
// fills.
const QString header = QStringLiteral(
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n");

// Only interface, destination, flags and mask vary; gateway, counts, metric and the rest are
// fixed, so rows differ only in the fields under test.
QString route(const char *iface, const char *destination, const char *flags, const char *mask)
{
    return QStringLiteral("%1\t%2\t0101A8C0\t%3\t0\t0\t100\t%4\t0\t0\t0\n")
        .arg(QLatin1StringView(iface), QLatin1StringView(destination), QLatin1StringView(flags),
             QLatin1StringView(mask));
}

} // namespace

void tst_DefaultRouteAddress::interfaceOfTheDefaultRoute_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expected");
    QTest::newRow("wired default") << header + route("enp3s0", "00000000", "0003", "00000000")
                                          + route("enp3s0", "0001A8C0", "0001", "00FFFFFF")
                                   << QStringLiteral("enp3s0");
    // Two defaults that differ only in interface: the earlier line is expected, so table order
    // decides.
    QTest::newRow("first default wins") << header + route("wlp2s0", "00000000", "0003", "00000000")
                                               + route("enp3s0", "00000000", "0003", "00000000")
                                        << QStringLiteral("wlp2s0");
    // The first default differs only in flags; it must be passed over without ending the search.
    QTest::newRow("default not up is passed over")
        << header + route("enp3s0", "00000000", "0002", "00000000")
               + route("wlp2s0", "00000000", "0003", "00000000")
        << QStringLiteral("wlp2s0");
    QTest::newRow("only a local network")
        << header + route("enp3s0", "0001A8C0", "0001", "00FFFFFF") << QString();
    // A zero destination alone is not a default; the mask must be zero as well.
    QTest::newRow("zero destination with a mask is no default")
        << header + route("tun0", "00000000", "0001", "000000FF") << QString();
    QTest::newRow("header only") << header << QString();
    QTest::newRow("empty") << QString() << QString();
    // A line with two fields must be ignored, not read past its end.
    QTest::newRow("short line") << header + QStringLiteral("eth0\t00000000\n") << QString();
}

void tst_DefaultRouteAddress::interfaceOfTheDefaultRoute()
{
    QFETCH(QString, table);
    QFETCH(QString, expected);
    QCOMPARE(DefaultRouteAddress::interfaceFromRouteTable(table).value_or(QString()), expected);
}

QTEST_GUILESS_MAIN(tst_DefaultRouteAddress)
#include "tst_DefaultRouteAddress.moc"
