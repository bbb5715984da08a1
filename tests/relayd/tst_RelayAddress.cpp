/*
 * Checks the relay address helpers against table data. It splits a pasted address into the address
 * without its hostToken query item and the token itself, then normalises the stripped address with
 * RelayClient::normalizedAddress and joins the two parts back together. It also turns an address
 * into the page link a phone opens, with the pairing values in the fragment. Each data function
 * fills rows that its test function fetches by column name, so the values in every row must follow
 * the addColumn order.
 */
#include "relay/RelayAddress.h"
#include "relay/RelayClient.h"

#include <QTest>

using namespace wendlark;

// The host token a user pastes into the address of a relay they run: taken out before the address
// is normalised, so the "/" the client appends cannot end up in the token.
class tst_RelayAddress : public QObject {
    Q_OBJECT

private slots:
    void hostTokenIsTakenOutOfTheAddress_data();
    void hostTokenIsTakenOutOfTheAddress();
    void pairingLinkOpensThePageOnTheRelay_data();
    void pairingLinkOpensThePageOnTheRelay();
};

void tst_RelayAddress::hostTokenIsTakenOutOfTheAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("normalized");
    // Without a query, the address comes back as typed and the token is empty. Normalising turns
    // https into wss and appends the slash.
    QTest::newRow("no query") << "https://relay.example:8443"
                              << "https://relay.example:8443"
                              << ""
                              << "wss://relay.example:8443/";
    QTest::newRow("token alone") << "https://relay.example/?hostToken=Ab-_.~12345678901"
                                 << "https://relay.example/"
                                 << "Ab-_.~12345678901"
                                 << "wss://relay.example/";
    // The token is found even when the query follows the port directly, and the remaining address
    // keeps no stray question mark.
    QTest::newRow("token without a slash before the query") << "relay.example:8443?hostToken=tok"
                                                            << "relay.example:8443"
                                                            << "tok"
                                                            << "wss://relay.example:8443/";
    // Only the hostToken item is removed, and the other items keep their order. The slash is
    // appended after the whole string, so in the normalised form it lands after the query.
    QTest::newRow("other parameters kept") << "wss://r.example/?a=1&hostToken=tok&b=2"
                                           << "wss://r.example/?a=1&b=2"
                                           << "tok"
                                           << "wss://r.example/?a=1&b=2/";
    // The token comes back percent-decoded, so the plus and ampersand that were encoded in the
    // query reach the caller as plain characters.
    QTest::newRow("percent-encoded token") << "ws://127.0.0.1:9/?hostToken=a%2Bb%26c"
                                           << "ws://127.0.0.1:9/"
                                           << "a+b&c"
                                           << "ws://127.0.0.1:9/";
    // The fragment stays on the address, and normalising appends the slash after it as well.
    QTest::newRow("fragment kept") << "wss://r.example/?hostToken=tok#x"
                                   << "wss://r.example/#x"
                                   << "tok"
                                   << "wss://r.example/#x/";
    QTest::newRow("other parameter only") << "wss://r.example/?room=7"
                                          << "wss://r.example/?room=7"
                                          << ""
                                          << "wss://r.example/?room=7/";
    // The parameter name must match whole: hostTokenX is another parameter and stays in the
    // address untouched.
    QTest::newRow("a name that only starts alike") << "wss://r.example/?hostTokenX=1"
                                                   << "wss://r.example/?hostTokenX=1"
                                                   << ""
                                                   << "wss://r.example/?hostTokenX=1/";
}

void tst_RelayAddress::hostTokenIsTakenOutOfTheAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, address);
    QFETCH(QString, token);
    QFETCH(QString, normalized);
    QCOMPARE(relayAddressWithoutHostToken(typed), address);
    QCOMPARE(relayHostToken(typed), token);
    // Normalisation is checked on the stripped address, which is what the client is handed in the
    // app.
    QCOMPARE(RelayClient::normalizedAddress(relayAddressWithoutHostToken(typed)), normalized);
    // Put back together from the card's two fields, it splits the same way again.
    const QString joined = relayAddressWithHostToken(address, token);
    QCOMPARE(relayAddressWithoutHostToken(joined), address);
    QCOMPARE(relayHostToken(joined), token);
}

void tst_RelayAddress::pairingLinkOpensThePageOnTheRelay_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("link");
    // An https address keeps its scheme and gains a slash before the fragment that carries the
    // code and key.
    QTest::newRow("the tunnel's") << "https://calm-lake.trycloudflare.com"
                                  << "https://calm-lake.trycloudflare.com/#c=K7M2QX&k=AbC-_9";
    // A wss address becomes https with its port kept, and the hostToken query never reaches the
    // link.
    QTest::newRow("a secure relay, its token left out")
        << "wss://relay.example:8443/?hostToken=tok"
        << "https://relay.example:8443/#c=K7M2QX&k=AbC-_9";
    // A plain http address stays http, and the slash is added even though the typed address had
    // none before its query.
    QTest::newRow("a plain relay on loopback") << "http://127.0.0.1:9?hostToken=tok"
                                               << "http://127.0.0.1:9/#c=K7M2QX&k=AbC-_9";
    // A bare host is taken as https, and both its query and its fragment are dropped from the page
    // address.
    QTest::newRow("a bare host, query and fragment left out")
        << "relay.example/?room=7#x"
        << "https://relay.example/#c=K7M2QX&k=AbC-_9";
    // With no host, relayPageAddress gives an empty string, and the test then expects an empty
    // link instead of calling relayPairingLink.
    QTest::newRow("no host at all") << "wss://"
                                    << "";
}

// The link a phone opens: the page on the relay, never the host token, and the pairing in the
// fragment.
void tst_RelayAddress::pairingLinkOpensThePageOnTheRelay()
{
    QFETCH(QString, address);
    QFETCH(QString, link);
    const QString page = relayPageAddress(address);
    // The code and key are the same in every row, so each expected link ends in the same fragment
    // and only the page part varies.
    QCOMPARE(page.isEmpty() ? QString() : relayPairingLink(page, u"K7M2QX"_qs, u"AbC-_9"_qs), link);
}

QTEST_GUILESS_MAIN(tst_RelayAddress)
#include "tst_RelayAddress.moc"
