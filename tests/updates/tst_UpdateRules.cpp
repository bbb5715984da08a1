/*
 * Data-driven Qt Test checks of the update rules: how ReleaseVersion::compare orders version
 * strings, when UpdateCheck::isDue says a check is due, which server answers
 * UpdateCheck::decodeAnswer accepts, how ServiceAddress picks and vets the service address, how
 * endpoints join a base path, and how AnalyticsService encodes a ping's query. Each slot with a
 * matching _data slot runs once per row that its _data slot adds. Each row's columns are read back
 * by name with QFETCH. The ping test has no data slot and runs once. The whole suite runs without
 * a GUI.
 */
#include "services/AnalyticsService.h"
#include "services/ReleaseVersion.h"
#include "services/ServiceAddress.h"
#include "services/UpdateCheck.h"

#include <QTest>
#include <QUrlQuery>

using namespace wendlark;

// QTest::addColumn can only carry a registered metatype, so the optional last-check time needs
// this declaration.
Q_DECLARE_METATYPE(std::optional<qint64>)

class tst_UpdateRules : public QObject {
    Q_OBJECT

private slots:
    // QTest pairs each slot with the slot of the same name plus _data, and calls that one first to
    // build the rows.
    void versionsOrderAsPeopleReadThem_data();
    void versionsOrderAsPeopleReadThem();
    void checkIsDueOnlyAfterTheInterval_data();
    void checkIsDueOnlyAfterTheInterval();
    void answerIsDecodedStrictly_data();
    void answerIsDecodedStrictly();
    void serviceAddressComesFromEnvironmentThenSetting_data();
    void serviceAddressComesFromEnvironmentThenSetting();
    void endpointsKeepTheBasePath_data();
    void endpointsKeepTheBasePath();
    void pingQueryEncodesEachValueWhole();
};

void tst_UpdateRules::versionsOrderAsPeopleReadThem_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // order must be exactly -1, 0 or 1, because the test compares the result by equality rather
    // than by sign.
    QTest::addColumn<int>("order");

    QTest::newRow("equal") << "1.2.3"
                           << "1.2.3" << 0;
    // As text "9" sorts after "1", but as numbers 9 < 10, so 1.9.0 orders first.
    QTest::newRow("numeric, not textual") << "1.9.0"
                                          << "1.10.0" << -1;
    QTest::newRow("numeric, reversed") << "1.10.0"
                                       << "1.9.0" << 1;
    // When one version runs out first and all shared parts are equal, the shorter one orders
    // first.
    QTest::newRow("prefix orders first") << "1.2"
                                         << "1.2.0" << -1;
    QTest::newRow("longer orders after") << "1.2.0"
                                         << "1.2" << 1;
    // Digit runs are compared as numbers, so 007 and 7 are equal.
    QTest::newRow("leading zeros are the same number") << "1.007"
                                                       << "1.7" << 0;
    QTest::newRow("major decides") << "2.0.0"
                                   << "10.0.0" << -1;
    // Both digit runs are far longer than a 64-bit integer holds, and the second has one more
    // digit, so it must still order after the first.
    QTest::newRow("runs beyond 64 bits") << "1.99999999999999999999999"
                                         << "1.100000000000000000000000" << -1;
    // Non-digit parts compare by character code, so 'a' of alpha sorts before 'b' of beta.
    QTest::newRow("letters by code") << "1.0.0-alpha"
                                     << "1.0.0-beta" << -1;
    // '1' has a lower character code than 'a', so "1.a" orders after "1.1".
    QTest::newRow("letter against digit by code") << "1.a"
                                                  << "1.1" << 1;
    QTest::newRow("empty before anything") << ""
                                           << "0" << -1;
    QTest::newRow("both empty") << ""
                                << "" << 0;
}

void tst_UpdateRules::versionsOrderAsPeopleReadThem()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(ReleaseVersion::compare(a, b), order);
    // Each row is also checked with its arguments swapped, so the order must be antisymmetric.
    // Equal rows must give 0 both ways.
    QCOMPARE(ReleaseVersion::compare(b, a), -order);
}

void tst_UpdateRules::checkIsDueOnlyAfterTheInterval_data()
{
    // An empty last means that no check has been recorded yet.
    QTest::addColumn<std::optional<qint64>>("last");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("due");

    // Both values are widened to 64 bits before scaling seconds to milliseconds, so a large number
    // of seconds cannot overflow int.
    const qint64 interval = qint64(UpdateCheck::intervalSeconds) * 1000;
    const qint64 slack = qint64(UpdateCheck::slackSeconds) * 1000;
    // With no earlier check, a check is due at any time, even at 0.
    QTest::newRow("never checked") << std::optional<qint64>() << qint64(0) << true;
    QTest::newRow("just checked") << std::optional<qint64>(5000) << qint64(5000) << false;
    QTest::newRow("half the interval") << std::optional<qint64>(5000) << 5000 + interval / 2 << false;
    // A check becomes due once at least interval minus slack milliseconds have passed. With last
    // 5000 and now 5000 + interval - slack - 1, one millisecond is still missing, so it is not
    // due.
    QTest::newRow("one ms short of the slack")
        << std::optional<qint64>(5000) << 5000 + interval - slack - 1 << false;
    QTest::newRow("at the slack") << std::optional<qint64>(5000) << 5000 + interval - slack << true;
    // A timer that fires 7 ms early still counts as due. This row holds only while the slack is at
    // least 7 ms.
    QTest::newRow("a timer tick a few ms short")
        << std::optional<qint64>(5000) << 5000 + interval - 7 << true;
    QTest::newRow("exactly the interval") << std::optional<qint64>(5000) << 5000 + interval << true;
    QTest::newRow("well after") << std::optional<qint64>(5000) << 5000 + 3 * interval << true;
    // When the clock reads earlier than the last check, the elapsed time is negative and nothing
    // is due.
    QTest::newRow("clock behind the last start")
        << std::optional<qint64>(interval) << qint64(0) << false;
}

void tst_UpdateRules::checkIsDueOnlyAfterTheInterval()
{
    QFETCH(std::optional<qint64>, last);
    QFETCH(qint64, now);
    QFETCH(bool, due);
    QCOMPARE(UpdateCheck::isDue(last, now), due);
}

void tst_UpdateRules::answerIsDecodedStrictly_data()
{
    QTest::addColumn<QByteArray>("body");
    // When version is empty, decodeAnswer must return nothing and the address column is not
    // checked.
    QTest::addColumn<QString>("version"); // empty: refused
    QTest::addColumn<QString>("address");

    // The download address is kept as given, query included.
    QTest::newRow("plain") << QByteArray(
        R"({"version":"2.1.0","downloadUrl":"https://a.example/d?x=1"})")
                           << "2.1.0"
                           << "https://a.example/d?x=1";
    // Pre-release and build text after the numbers is accepted as it stands.
    QTest::newRow("pre-release text")
        << QByteArray(R"({"version":"2.1.0-rc.1+b7","downloadUrl":"https://a.example/"})")
        << "2.1.0-rc.1+b7"
        << "https://a.example/";
    QTest::newRow("null version") << QByteArray(R"({"version":null,"downloadUrl":"https://a.example/"})")
                                  << ""
                                  << "";
    QTest::newRow("empty version") << QByteArray(R"({"version":"","downloadUrl":"https://a.example/"})")
                                   << ""
                                   << "";
    // Whitespace of any kind inside the version, space or line end, refuses the whole answer.
    QTest::newRow("version with a space")
        << QByteArray(R"({"version":"2.1 beta","downloadUrl":"https://a.example/"})") << ""
        << "";
    QTest::newRow("version with a line end")
        << QByteArray(R"({"version":"2.1\n","downloadUrl":"https://a.example/"})") << ""
        << "";
    // One character over maxVersionLength, built from repeated '1's, is enough to refuse the
    // answer.
    QTest::newRow("overlong version")
        << QByteArray(R"({"version":")" + QByteArray(UpdateCheck::maxVersionLength + 1, '1')
                      + R"(","downloadUrl":"https://a.example/"})")
        << ""
        << "";
    // The download address must be a JSON string, not an object holding one.
    QTest::newRow("address as an object")
        << QByteArray(R"({"version":"2","downloadUrl":{"href":"https://a.example/"}})") << ""
        << "";
    // The rows accept only absolute https addresses with a host and without user information.
    QTest::newRow("relative address") << QByteArray(R"({"version":"2","downloadUrl":"/download"})") << ""
                                      << "";
    QTest::newRow("address without a host")
        << QByteArray(R"({"version":"2","downloadUrl":"https:///x"})") << ""
        << "";
    QTest::newRow("address with a password")
        << QByteArray(R"({"version":"2","downloadUrl":"https://u:p@a.example/"})") << ""
        << "";
    QTest::newRow("ftp address") << QByteArray(R"({"version":"2","downloadUrl":"ftp://a.example/"})")
                                 << ""
                                 << "";
    // The top level must be an object, and nothing may follow it.
    QTest::newRow("bare string") << QByteArray(R"("2.0")") << ""
                                 << "";
    QTest::newRow("trailing garbage")
        << QByteArray(R"({"version":"2","downloadUrl":"https://a.example/"} x)") << ""
        << "";
}

void tst_UpdateRules::answerIsDecodedStrictly()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, version);
    QFETCH(QString, address);
    const auto release = UpdateCheck::decodeAnswer(body);
    // The answer is present exactly when the row expects a version.
    QCOMPARE(release.has_value(), !version.isEmpty());
    if (release) {
        QCOMPARE(release->version, version);
        // Addresses are compared as QUrl, so equal addresses in different spellings still match.
        QCOMPARE(release->downloadURL, QUrl(address));
    }
}

void tst_UpdateRules::serviceAddressComesFromEnvironmentThenSetting_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("setting");
    // When expected is empty, resolve must return nothing.
    QTest::addColumn<QString>("expected"); // empty: none

    QTest::newRow("neither") << ""
                             << ""
                             << "";
    QTest::newRow("setting alone") << ""
                                   << "https://svc.example"
                                   << "https://svc.example";
    // A usable environment value takes precedence over the setting.
    QTest::newRow("environment wins") << "https://env.example"
                                      << "https://svc.example"
                                      << "https://env.example";
    // An environment value of only whitespace counts as unset, so the setting is used.
    QTest::newRow("blank environment is unset") << "  "
                                                << "https://svc.example"
                                                << "https://svc.example";
    // An environment value that is set but refused yields no address at all, instead of falling
    // back to the setting.
    QTest::newRow("refused environment does not fall back") << "http://env.example"
                                                            << "https://svc.example"
                                                            << "";
    // Plain http is accepted only for loopback hosts: any 127.x.x.x address, ::1 and localhost.
    QTest::newRow("http to a public host") << ""
                                           << "http://svc.example"
                                           << "";
    QTest::newRow("http to 127.0.0.1") << ""
                                       << "http://127.0.0.1:8080"
                                       << "http://127.0.0.1:8080";
    QTest::newRow("http to another loopback") << ""
                                              << "http://127.3.2.1:8080"
                                              << "http://127.3.2.1:8080";
    QTest::newRow("http to ::1") << ""
                                 << "http://[::1]:8080"
                                 << "http://[::1]:8080";
    QTest::newRow("http to localhost") << ""
                                       << "http://localhost:8080"
                                       << "http://localhost:8080";
    // A host name that merely begins with a loopback address is a name, not an address, so it is
    // refused.
    QTest::newRow("http to a name that starts like loopback") << ""
                                                              << "http://127.0.0.1.evil.example"
                                                              << "";
    // A private-network address is not loopback, so http to it is refused.
    QTest::newRow("http to a private network") << ""
                                               << "http://192.168.1.2"
                                               << "";
    QTest::newRow("other scheme") << ""
                                  << "ftp://127.0.0.1"
                                  << "";
    // Addresses without a host, with credentials, with a query or without a scheme are all
    // refused.
    QTest::newRow("no host") << ""
                             << "https://"
                             << "";
    QTest::newRow("credentials") << ""
                                 << "https://user:pw@svc.example"
                                 << "";
    QTest::newRow("query") << ""
                           << "https://svc.example/?a=b"
                           << "";
    QTest::newRow("not an address") << ""
                                    << "svc.example"
                                    << "";
    // Surrounding spaces and tabs are trimmed before the address is checked.
    QTest::newRow("trimmed") << ""
                             << " https://svc.example/base \t"
                             << "https://svc.example/base";
}

void tst_UpdateRules::serviceAddressComesFromEnvironmentThenSetting()
{
    QFETCH(QString, variable);
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    const std::optional<QUrl> url = ServiceAddress::resolve(variable, setting);
    QCOMPARE(url.has_value(), !expected.isEmpty());
    if (url)
        QCOMPARE(*url, QUrl(expected));
}

void tst_UpdateRules::endpointsKeepTheBasePath_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");
    // With a bare host and with a root path alike, the endpoint comes out with a single slash
    // before api.
    QTest::newRow("bare host") << "https://svc.example"
                               << "https://svc.example/api/version";
    QTest::newRow("root path") << "https://svc.example/"
                               << "https://svc.example/api/version";
    // A base path ending in a slash keeps its prefix in front of the endpoint's path.
    QTest::newRow("prefix") << "https://svc.example/wendlark/"
                            << "https://svc.example/wendlark/api/version";
    QTest::newRow("port kept") << "http://127.0.0.1:9/"
                               << "http://127.0.0.1:9/api/version";
}

void tst_UpdateRules::endpointsKeepTheBasePath()
{
    QFETCH(QString, base);
    QFETCH(QString, expected);
    QCOMPARE(ServiceAddress::endpoint(QUrl(base), u"/api/version"), QUrl(expected));
}

// The operating-system value holds characters with meaning in a query, namely '&', '=', '+', '#',
// '/', a space and a non-ASCII letter. Each of them must survive as part of its value.
void tst_UpdateRules::pingQueryEncodesEachValueWhole()
{
    const AnalyticsService::Ping ping{u"1.2.3"_qs, u"7"_qs, u"Linux & Co = 5+1 #x/y ü"_qs};
    const QUrl url = AnalyticsService::pingURL(QUrl(u"https://svc.example/p"_qs), ping);
    // The ping path is appended to the base path /p.
    QCOMPARE(url.path(), u"/p/api/ping"_qs);
    const QByteArray raw = url.query(QUrl::FullyEncoded).toLatin1();
    // A literal '+' could be read back as a space and a '#' would start a fragment. Exactly two
    // '&' means there are three items, so the '&' inside the value must be percent-encoded.
    QVERIFY2(!raw.contains('+') && !raw.contains('#') && raw.count('&') == 2, raw.constData());
    // Decoding the query again must give back every value unchanged, in the order version, build,
    // os.
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    const QList<QPair<QString, QString>> expected = {
        {u"version"_qs, ping.version}, {u"build"_qs, ping.build}, {u"os"_qs, ping.operatingSystem}};
    QCOMPARE(items, expected);
}

// The test class is declared in this file, so the moc output for its Q_OBJECT is included here.
QTEST_GUILESS_MAIN(tst_UpdateRules)
#include "tst_UpdateRules.moc"
