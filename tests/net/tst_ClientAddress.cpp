/*
 * Data-driven tests of ClientAddress::limitKey and ClientAddress::of. For limitKey, each IPv4
 * address is its own client, an IPv4-mapped address matches its IPv4 form, IPv6 addresses group by
 * /64, and the two loopbacks stay apart. For of, a proxy header is believed only when the peer is
 * loopback and the header matches the declared name, in any case. Its last comma-separated entry
 * is then used, after whitespace and brackets are stripped. Any failure falls back to the peer
 * address.
 */
#include "net/ClientAddress.h"
#include "net/HttpRequest.h"

#include <QTest>

using namespace wendlark;

// Who a request speaks for, as every per-client limit counts it: which addresses count as one
// client, and when a proxy's header is believed.
class tst_ClientAddress : public QObject {
    Q_OBJECT

private slots:
    void limitKey_data();
    void limitKey();
    void clientOfARequest_data();
    void clientOfARequest();
};

void tst_ClientAddress::limitKey_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("sameClient");
    QTest::newRow("IPv4 one by one") << "203.0.113.7"
                                     << "203.0.113.8" << false;
    QTest::newRow("IPv4-mapped is its IPv4") << "::ffff:203.0.113.7"
                                             << "203.0.113.7" << true;
    // Both addresses share the first four groups, 2001:db8:1:2, so they fall in one /64 and yield
    // one key.
    QTest::newRow("IPv6 in one /64") << "2001:db8:1:2::1"
                                     << "2001:db8:1:2:ffff:1:2:3" << true;
    // Only the fourth group differs, 2 versus 3, and that is enough to land in another /64.
    QTest::newRow("IPv6 in the next /64") << "2001:db8:1:2::1"
                                          << "2001:db8:1:3::1" << false;
    QTest::newRow("loopback apart from IPv6 loopback") << "127.0.0.1"
                                                       << "::1" << false;
}

void tst_ClientAddress::limitKey()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, sameClient);
    // Only the equality of the two keys is tested, never their form.
    QCOMPARE(ClientAddress::limitKey(QHostAddress(a)) == ClientAddress::limitKey(QHostAddress(b)),
             sameClient);
}

void tst_ClientAddress::clientOfARequest_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QByteArray>("declared");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("client");
    const QByteArray xff = "X-Forwarded-For";
    QTest::newRow("forwarded: its last entry")
        << "127.0.0.1" << xff << xff << QByteArray("198.51.100.1, 203.0.113.9") << "203.0.113.9";
    QTest::newRow("forwarded, any case") << "127.0.0.1" << xff << QByteArray("x-forwarded-for")
                                         << QByteArray("203.0.113.9") << "203.0.113.9";
    // A peer of ::1 counts as loopback too, and the surrounding spaces in the value are trimmed
    // away.
    QTest::newRow("the tunnel's header")
        << "::1" << QByteArray("Cf-Connecting-Ip") << QByteArray("Cf-Connecting-Ip")
        << QByteArray(" 2001:db8::5 ") << "2001:db8::5";
    QTest::newRow("bracketed IPv6") << "127.0.0.1" << xff << xff << QByteArray("[2001:db8::5]")
                                    << "2001:db8::5";
    QTest::newRow("not from loopback: ignored")
        << "198.51.100.4" << xff << xff << QByteArray("203.0.113.9") << "198.51.100.4";
    QTest::newRow("no proxy declared: ignored")
        << "127.0.0.1" << QByteArray() << xff << QByteArray("203.0.113.9") << "127.0.0.1";
    // The header is present and well formed, but its name differs from the declared one, so the
    // peer is used.
    QTest::newRow("another header than declared") << "127.0.0.1" << QByteArray("Cf-Connecting-Ip") << xff
                                                  << QByteArray("203.0.113.9") << "127.0.0.1";
    // An unparsable last entry falls back to the peer rather than to the earlier 203.0.113.9.
    QTest::newRow("not an address") << "127.0.0.1" << xff << xff
                                    << QByteArray("203.0.113.9, evil.example") << "127.0.0.1";
    // An empty trailing entry likewise yields the peer, rather than skipping back to 203.0.113.9.
    QTest::newRow("empty last entry")
        << "127.0.0.1" << xff << xff << QByteArray("203.0.113.9,") << "127.0.0.1";
}

void tst_ClientAddress::clientOfARequest()
{
    QFETCH(QString, peer);
    QFETCH(QByteArray, declared);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, value);
    QFETCH(QString, client);
    HttpRequest request;
    request.peerAddress = QHostAddress(peer);
    request.headers.append({header, value});
    // The comparison is between QHostAddress values, so differences in textual form do not matter.
    QCOMPARE(ClientAddress::of(request, declared), QHostAddress(client));
}

QTEST_GUILESS_MAIN(tst_ClientAddress)
#include "tst_ClientAddress.moc"
