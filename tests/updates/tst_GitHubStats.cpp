/*
 * Tests the release statistics service. Release lists are decoded and their download counts
 * summed, a releases address is built from an owner/name pair, and the service fetches from a
 * local service through a recording network. release() and asset() build the JSON pieces the
 * decoding rows and the fetch tests share. The fetch tests follow the state from default, to
 * loading, to loaded or error. A second fetch must not ask again, and the marker request proves
 * that: it arrives only after anything sent before it.
 */
#include "LocalService.h"
#include "RecordingNetwork.h"
#include "models/PreferencesStore.h"
#include "models/SettingsKeys.h"
#include "services/GitHubStatsService.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using Release = GitHubStatsService::Release;
using Asset = GitHubStatsService::Asset;
using State = GitHubStatsService::State;

// The id also gives the tag "v<id>" and the name "R<id>". For example, release(9, …) yields "v9"
// and "R9", as the fetch test expects. The assets are spliced in raw, so an empty argument gives
// an empty array.
QByteArray release(qint64 id, const QByteArray &assets)
{
    return R"({"id":)" + QByteArray::number(id) + R"(,"tag_name":"v)" + QByteArray::number(id)
         + R"(","name":"R)" + QByteArray::number(id)
         + R"(","published_at":"2024-05-01T10:00:00Z","draft":false,"assets":[)" + assets + "]}";
}

// The size is always 12. The count is spliced in raw, so rows can pass non-integers such as "1.5"
// or "1e30".
QByteArray asset(const QByteArray &name, const QByteArray &count)
{
    return R"({"name":")" + name + R"(","size":12,"download_count":)" + count + "}";
}

} // namespace

// Lets an optional count serve as a QTest data column. An empty optional means the sum is not
// expected.
Q_DECLARE_METATYPE(std::optional<qint64>)

class tst_GitHubStats : public QObject {
    Q_OBJECT

private slots:
    void releasesDecodeAndSum_data();
    void releasesDecodeAndSum();
    void releasesAddressTakesOnlyARepositoryName_data();
    void releasesAddressTakesOnlyARepositoryName();
    void fetchLoadsOnceAndSendsItsHeaders();
    void answerThatIsNotAListIsAnError();
    void noRepositoryIsAnErrorWithoutAsking();
};

void tst_GitHubStats::releasesDecodeAndSum_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<std::optional<qint64>>("total");

    const QByteArray max = QByteArray::number(std::numeric_limits<qint64>::max());
    QTest::newRow("empty list") << QByteArray("[]") << true << std::optional<qint64>(0);
    // The three counts sum to 10 + 5 + 7 = 22.
    QTest::newRow("two releases") << "[" + release(2, asset("a.deb", "10") + "," + asset("a.tgz", "5"))
                                         + "," + release(1, asset("b.deb", "7")) + "]"
                                  << true << std::optional<qint64>(22);
    QTest::newRow("release without assets")
        << "[" + release(3, "") + "]" << true << std::optional<qint64>(0);
    // A null name, missing assets and an id given as text each make the whole list fail to decode.
    QTest::newRow("null name") << QByteArray(
        R"([{"id":1,"tag_name":"v1","name":null,"published_at":"x","assets":[]}])")
                               << false << std::optional<qint64>();
    QTest::newRow("missing assets") << QByteArray(
        R"([{"id":1,"tag_name":"v1","name":"n","published_at":"x"}])")
                                    << false << std::optional<qint64>();
    QTest::newRow("id as text") << QByteArray(
        R"([{"id":"1","tag_name":"v1","name":"n","published_at":"x","assets":[]}])")
                                << false << std::optional<qint64>();
    // A count must be a whole number, not negative, and within 64 bits.
    QTest::newRow("fractional count")
        << "[" + release(1, asset("a", "1.5")) + "]" << false << std::optional<qint64>();
    QTest::newRow("negative count") << "[" + release(1, asset("a", "-3")) + "]" << false
                                    << std::optional<qint64>();
    QTest::newRow("count beyond 64 bits")
        << "[" + release(1, asset("a", "1e30")) + "]" << false << std::optional<qint64>();
    // The first release is valid, yet the second, which has only an id, makes the whole list fail.
    QTest::newRow("one bad release spoils the list")
        << "[" + release(1, asset("a", "1")) + R"(,{"id":2}])" << false << std::optional<qint64>();
    QTest::newRow("service error object")
        << QByteArray(R"({"message":"Not Found","documentation_url":"x"})") << false
        << std::optional<qint64>();
    // A single count at the 64-bit maximum decodes and sums to itself.
    QTest::newRow("largest count") << "[" + release(1, asset("a", max)) + "]" << true
                                   << std::optional<qint64>(std::numeric_limits<qint64>::max());
    // This list decodes, but max + 1 overflows, so the sum is an empty optional rather than a
    // wrapped number.
    QTest::newRow("sum past 64 bits")
        << "[" + release(1, asset("a", max)) + "," + release(2, asset("b", "1")) + "]" << true
        << std::optional<qint64>();
}

void tst_GitHubStats::releasesDecodeAndSum()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, decodes);
    QFETCH(std::optional<qint64>, total);
    // An empty result means the body did not decode. The total is only compared when it did.
    const auto releases = GitHubStatsService::decodeReleases(body);
    QCOMPARE(releases.has_value(), decodes);
    if (releases)
        QCOMPARE(GitHubStatsService::totalDownloads(*releases), total);
}

void tst_GitHubStats::releasesAddressTakesOnlyARepositoryName_data()
{
    QTest::addColumn<QString>("repository");
    QTest::addColumn<QString>("expected");
    // A valid owner/name is put between /repos/ and /releases. An expected address that is empty
    // means no address is built.
    QTest::newRow("owner and name") << "wendlark-dev/wendlark.app"
                                    << "https://api.example/repos/wendlark-dev/wendlark.app/releases";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no owner") << "wendlark"
                              << "";
    QTest::newRow("extra part") << "a/b/c"
                                << "";
    QTest::newRow("dot dot") << "../b"
                             << "";
    QTest::newRow("query smuggled") << "a/b?per_page=1"
                                    << "";
    QTest::newRow("space") << "a/b c"
                           << "";
}

void tst_GitHubStats::releasesAddressTakesOnlyARepositoryName()
{
    QFETCH(QString, repository);
    QFETCH(QString, expected);
    const auto url = GitHubStatsService::releasesURL(QUrl(u"https://api.example"_qs), repository);
    // No address is expected exactly where the expected text is empty.
    QCOMPARE(url.has_value(), !expected.isEmpty());
    if (url)
        QCOMPARE(*url, QUrl(expected));
}

void tst_GitHubStats::fetchLoadsOnceAndSendsItsHeaders()
{
    LocalService service;
    QVERIFY(service.listen());
    RecordingNetwork network;
    const QString path = u"/repos/owner/app/releases"_qs;
    service.answer(path,
                   {200, "[" + release(9, asset("x", "4") + "," + asset("y", "6")) + "]", true, false});
    // The address is built against the local service's base, so the fetch goes there instead of
    // the public API.
    GitHubStatsService stats(GitHubStatsService::releasesURL(service.base(), u"owner/app"), &network);
    // A default-constructed State is what the service holds before any fetch.
    QCOMPARE(stats.state(), State());
    stats.fetch();
    // fetch() moves to loading before it returns, without waiting for the answer.
    QCOMPARE(stats.state(), State::loading());
    QTRY_COMPARE_WITH_TIMEOUT(stats.state().kind(), State::Kind::loaded, GitHubStatsService::timeoutMs);
    const QList<Release> expected = {
        {9, u"v9"_qs, u"R9"_qs, u"2024-05-01T10:00:00Z"_qs, {{u"x"_qs, 4}, {u"y"_qs, 6}}}};
    // The total is 4 + 6 = 10.
    QCOMPARE(stats.state(), State::loaded(expected, 10));

    const auto asked = service.requestsFor(path);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].header("Accept"), QByteArray("application/vnd.github.v3+json"));
    QCOMPARE(asked[0].header("User-Agent"), QByteArray("Wendlark/1.0"));

    // The spy is attached after the load. The second fetch must neither send a request nor change
    // the state.
    QSignalSpy changes(&stats, &GitHubStatsService::stateChanged);
    stats.fetch();
    // The marker is sent after the second fetch, so once it arrives, any request that fetch had
    // made would have arrived too.
    QVERIFY(service.waitForMarker([&](const QUrl &url) { network.get(QNetworkRequest(url)); }));
    QCOMPARE(service.requestsFor(path).size(), 1);
    QCOMPARE(changes.size(), 0);
}

void tst_GitHubStats::answerThatIsNotAListIsAnError()
{
    LocalService service;
    QVERIFY(service.listen());
    RecordingNetwork network;
    const QString path = u"/repos/owner/app/releases"_qs;
    // A successful status whose body is an object, not a list, must still end in error.
    service.answer(path, {200, R"({"message":"API rate limit exceeded"})", true, false});
    GitHubStatsService stats(GitHubStatsService::releasesURL(service.base(), u"owner/app"), &network);
    stats.fetch();
    QTRY_COMPARE_WITH_TIMEOUT(stats.state(), State::error(), GitHubStatsService::timeoutMs);
    // A fetch after an error must not ask again: the count below stays at 1.
    stats.fetch();
    QVERIFY(service.waitForMarker([&](const QUrl &url) { network.get(QNetworkRequest(url)); }));
    QCOMPARE(service.requestsFor(path).size(), 1);
    QCOMPARE(stats.state(), State::error());
}

void tst_GitHubStats::noRepositoryIsAnErrorWithoutAsking()
{
    // A fresh settings file with no repository, so no address can be built.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"s.ini"_qs), QSettings::IniFormat);
    const PreferencesStore preferences(settings, {});
    const std::optional<QUrl> address = GitHubStatsService::releasesURL(preferences.statsRepository());
    QVERIFY(!address);
    // The same preferences object reads the newly written key. The one-argument releasesURL builds
    // on the public API host.
    settings.setValue(SettingsKeys::statsRepository, u"owner/app"_qs);
    QCOMPARE(GitHubStatsService::releasesURL(preferences.statsRepository()),
             std::optional<QUrl>(QUrl(u"https://api.github.com/repos/owner/app/releases"_qs)));

    LocalService service;
    QVERIFY(service.listen());
    RecordingNetwork network;
    // With no address, fetch must go straight to error and send nothing.
    GitHubStatsService stats(address, &network);
    stats.fetch();
    QCOMPARE(stats.state(), State::error());
    QVERIFY(service.waitForMarker([&](const QUrl &url) { network.get(QNetworkRequest(url)); }));
    QCOMPARE(network.addresses.size(), 1); // the marker alone
}

QTEST_GUILESS_MAIN(tst_GitHubStats)
#include "tst_GitHubStats.moc"
