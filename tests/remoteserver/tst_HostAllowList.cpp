#include "remote/HostAllowList.h"

#include <QTest>

using namespace wendlark;

// Registers Verdict so QTest can carry it in a data column and QCOMPARE can compare it.
Q_DECLARE_METATYPE(HostAllowList::Verdict)

// The Host names the local server answers to, as a browser or a rebinding page would send them.
class tst_HostAllowList : public QObject {
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
};

void tst_HostAllowList::judge_data()
{
    using V = HostAllowList::Verdict;
    QTest::addColumn<QString>("host");
    QTest::addColumn<V>("verdict");

    QTest::newRow("shown address with port") << "192.168.1.20:8123" << V::allowed;
    QTest::newRow("shown address without port") << "192.168.1.20" << V::allowed;
    QTest::newRow("mDNS name") << "deskbox.local:8123" << V::allowed;
    QTest::newRow("mDNS name in other case, root dot") << "DeskBox.Local.:8123" << V::allowed;
    QTest::newRow("localhost") << "localhost:8123" << V::allowed;
    QTest::newRow("localhost without port") << "LOCALHOST" << V::allowed;
    QTest::newRow("loopback") << "127.0.0.1:8123" << V::allowed;
    // Any address in 127/8 counts as loopback, not only 127.0.0.1.
    QTest::newRow("loopback elsewhere in 127/8") << "127.45.6.7" << V::allowed;
    QTest::newRow("IPv6 loopback") << "[::1]:8123" << V::allowed;
    QTest::newRow("IPv6 loopback without port") << "[::1]" << V::allowed;
    QTest::newRow("spaces around") << "  127.0.0.1:8123 " << V::allowed;
    // A colon with no digits is judged like no port at all.
    QTest::newRow("empty port") << "localhost:" << V::allowed;

    QTest::newRow("empty") << "" << V::missing;
    QTest::newRow("blank") << "   " << V::missing;

    QTest::newRow("rebinding name") << "evil.example:8123" << V::foreign;
    // The allowed name must be the whole host, not just its start.
    QTest::newRow("own name inside a foreign one") << "deskbox.local.evil.example:8123" << V::foreign;
    QTest::newRow("subdomain of localhost") << "a.localhost:8123" << V::foreign;
    QTest::newRow("another address") << "192.168.1.21:8123" << V::foreign;
    QTest::newRow("unspecified address") << "0.0.0.0:8123" << V::foreign;
    QTest::newRow("another port") << "127.0.0.1:8124" << V::foreign;
    QTest::newRow("port not a number") << "localhost:81x3" << V::foreign;
    QTest::newRow("port out of range") << "localhost:73659" << V::foreign;
    QTest::newRow("port and more") << "[::1]:8123x" << V::foreign;
    // IPv6 must be bracketed, and brackets hold only IPv6: the rows below refuse bracketed IPv4
    // and names.
    QTest::newRow("IPv6 without brackets") << "::1" << V::foreign;
    QTest::newRow("IPv4 in brackets") << "[127.0.0.1]:8123" << V::foreign;
    QTest::newRow("name in brackets") << "[localhost]" << V::foreign;
    QTest::newRow("unclosed bracket") << "[::1:8123" << V::foreign;
    QTest::newRow("port alone") << ":8123" << V::foreign;
    QTest::newRow("user part") << "localhost@evil.example" << V::foreign;
    QTest::newRow("control byte") << "localhost\n:8123" << V::foreign;
    // One non-ASCII letter makes the name foreign, however much it resembles localhost.
    QTest::newRow("non-ASCII lookalike") << QString::fromUtf8("l\u043ecalhost") << V::foreign;
}

void tst_HostAllowList::judge()
{
    QFETCH(QString, host);
    QFETCH(HostAllowList::Verdict, verdict);
    // The name is listed in mixed case, so the rows in other cases test case folding.
    const HostAllowList list{{QStringLiteral("192.168.1.20"), QStringLiteral("DeskBox.local")}, 8123};
    QCOMPARE(list.judge(host), verdict);
}

QTEST_APPLESS_MAIN(tst_HostAllowList)
#include "tst_HostAllowList.moc"
