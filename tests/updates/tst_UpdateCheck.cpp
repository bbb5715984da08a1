/*
 * Tests the release check, the launch ping and the update buttons against a local service.
 * CheckRig gives each test its own fixture settings and injected clock. It points the state at the
 * local service through the settings and sends requests through a recording network, with a
 * configurable timeout. Tests set the service's answer, start a check, and wait until the state
 * leaves checking. To prove that no request was sent, a test sends a marker and then counts the
 * requests that arrived before it.
 */
#include "LocalService.h"
#include "panel/NavBarView.h"
#include "panel/SidebarNavView.h"
#include "RecordingNetwork.h"
#include "services/AnalyticsService.h"
#include "services/AppVersion.h"
#include "models/SettingsKeys.h"
#include "services/UpdateCheck.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "views/controls/NavUpdateButton.h"

#include <QApplication>
#include <QHelpEvent>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

using namespace wendlark;
using namespace wendlark::test;

Q_DECLARE_METATYPE(LocalService::Answer)

namespace {

// Both values are inserted raw, so rows can put markup, other schemes or a truncated ending into
// otherwise well-formed JSON.
QByteArray answerBody(const QString &version, const QString &address)
{
    return QStringLiteral(R"({"version":"%1","downloadUrl":"%2"})").arg(version, address).toUtf8();
}

// A release check against the test's own service, with its own settings and clock.
struct CheckRig {
    StateFixture fixture;
    LocalService service;
    RecordingNetwork network;
    std::unique_ptr<LarkState> state;

    explicit CheckRig(int timeoutMs = UpdateCheck::timeoutMs, bool configured = true)
    {
        QVERIFY(service.listen());
        LarkStateEnvironment env = fixture.environment();
        // Clears the environment's service variable, so only the settings decide whether a service
        // exists.
        env.serviceURLVariable.clear();
        // Every request the state makes goes through this network, so the tests can count all of
        // them.
        env.network = &network;
        env.updateCheckTimeoutMs = timeoutMs;
        if (configured)
            fixture.settings->setValue(SettingsKeys::serviceURL, service.base().toString());
        state = std::make_unique<LarkState>(env);
    }

    // True for every end state, whether up to date, available or error.
    bool settled() const { return state->updateState().kind() != UpdateState::Kind::checking; }
    bool marker()
    {
        return service.waitForMarker([this](const QUrl &url) {
            // The reply is deleted once it finishes, because one rig can send many markers on the
            // same network.
            QNetworkReply *reply = network.get(QNetworkRequest(url));
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        });
    }
    qsizetype versionRequests() const { return service.requestsFor(u"/api/version"_qs).size(); }
};

// The tip that shows when the pointer rests on `widget`, as the user reads it.
QString shownToolTip(QWidget *widget)
{
    // Sends a tooltip help event at the widget's centre and reads the tip only if one is shown. It
    // hides the tip afterwards, so the next call starts with none visible.
    const QPoint centre = widget->rect().center();
    QHelpEvent rest(QEvent::ToolTip, centre, widget->mapToGlobal(centre));
    QApplication::sendEvent(widget, &rest);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return text;
}

} // namespace

class tst_UpdateCheck : public QObject {
    Q_OBJECT

private slots:
    void answerDecidesTheState_data();
    void answerDecidesTheState();
    void stalledServiceEndsInErrorAtItsTimeOut();
    void checksAreThrottledOnTheMonotonicClock();
    void pollTicksEachAskOnce_data();
    void pollTicksEachAskOnce();
    void nothingIsAskedWithoutAService();
    void updateButtonsSayWhatTheCheckFoundOut_data();
    void updateButtonsSayWhatTheCheckFoundOut();
    void launchPingCarriesItsQueryOnce();
    void noPingWithoutAService();
};

void tst_UpdateCheck::answerDecidesTheState_data()
{
    QTest::addColumn<LocalService::Answer>("answer");
    QTest::addColumn<UpdateState>("expected");

    const QString page = QStringLiteral("https://downloads.example.org/wendlark-999.tar.gz");
    const QString current = LarkState::currentVersion();
    const auto ok = [](const QByteArray &body) { return LocalService::Answer{200, body, true, false}; };

    QTest::newRow("newer") << ok(answerBody(u"999.0.0"_qs, page))
                           << UpdateState::available(u"999.0.0"_qs, QUrl(page));
    // The same version and an older one both count as up to date.
    QTest::newRow("same") << ok(answerBody(current, page)) << UpdateState::upToDate();
    QTest::newRow("older") << ok(answerBody(u"0.0.1"_qs, page)) << UpdateState::upToDate();
    QTest::newRow("extra members ignored")
        << ok(R"({"notes":[1,2],"version":"999.1","downloadUrl":"https://a.example/x","x":null})")
        << UpdateState::available(u"999.1"_qs, QUrl(u"https://a.example/x"_qs));
    // A version given as a number, a missing download address, a top-level array, an empty body, a
    // non-JSON body and truncated JSON all end in error.
    QTest::newRow("version as a number")
        << ok(R"({"version":999,"downloadUrl":"https://a.example/x"})") << UpdateState::error();
    QTest::newRow("no download address") << ok(R"({"version":"999.0.0"})") << UpdateState::error();
    QTest::newRow("array") << ok(R"([{"version":"999.0.0","downloadUrl":"https://a.example/"}])")
                           << UpdateState::error();
    QTest::newRow("empty body") << ok("") << UpdateState::error();
    QTest::newRow("not json") << ok("<html>portal</html>") << UpdateState::error();
    QTest::newRow("truncated json") << ok(answerBody(u"999.0.0"_qs, page).chopped(1))
                                    << UpdateState::error();
    // Only an https download address is accepted. http, javascript: and file: addresses are all
    // errors.
    QTest::newRow("plain http download")
        << ok(answerBody(u"999.0.0"_qs, u"http://a.example/x"_qs)) << UpdateState::error();
    QTest::newRow("script download")
        << ok(answerBody(u"999.0.0"_qs, u"javascript:alert(1)"_qs)) << UpdateState::error();
    QTest::newRow("file download") << ok(answerBody(u"999.0.0"_qs, u"file:///etc/passwd"_qs))
                                   << UpdateState::error();
    QTest::newRow("markup as version") << ok(answerBody(u"<b>999</b>"_qs, page)) << UpdateState::error();
    // An error status fails even when the body is valid. A redirect is not followed and also
    // fails.
    QTest::newRow("error status with a good body")
        << LocalService::Answer{500, answerBody(u"999.0.0"_qs, page), true, false}
        << UpdateState::error();
    QTest::newRow("redirect") << LocalService::Answer{302, "", true, false} << UpdateState::error();

    // Padding keeps the JSON valid: only the cap can refuse it.
    QByteArray big = R"({"version":"999.0.0","downloadUrl":"https://a.example/x","pad":")";
    // The padding alone is as long as the cap, so the body is too big whether or not its length is
    // declared.
    big += QByteArray(UpdateCheck::maxAnswerBytes, 'x') + "\"}";
    QTest::newRow("oversized, declared")
        << LocalService::Answer{200, big, true, false} << UpdateState::error();
    QTest::newRow("oversized, undeclared")
        << LocalService::Answer{200, big, false, false} << UpdateState::error();
    QByteArray fits = R"({"version":"999.0.0","downloadUrl":"https://a.example/x","pad":")";
    // The prefix, the padding and the two closing bytes add up to exactly the cap: a P-byte prefix
    // gets cap − P − 2 x's. With no declared length, this body must still be accepted.
    fits += QByteArray(UpdateCheck::maxAnswerBytes - fits.size() - 2, 'x') + "\"}";
    QTest::newRow("at the cap, undeclared")
        << LocalService::Answer{200, fits, false, false}
        << UpdateState::available(u"999.0.0"_qs, QUrl(u"https://a.example/x"_qs));
}

void tst_UpdateCheck::answerDecidesTheState()
{
    QFETCH(LocalService::Answer, answer);
    QFETCH(UpdateState, expected);

    CheckRig rig;
    rig.service.answer(u"/api/version"_qs, answer);
    QSignalSpy changes(rig.state.get(), &LarkState::updateStateChanged);
    rig.state->checkForUpdates();
    // Checking is set before checkForUpdates returns.
    QCOMPARE(rig.state->updateState(), UpdateState::checking());
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), UpdateCheck::timeoutMs);
    QCOMPARE(rig.state->updateState(), expected);
    // Exactly two changes: to checking, and then to the result.
    QCOMPARE(changes.size(), 2);

    const QList<LocalService::Request> asked = rig.service.requestsFor(u"/api/version"_qs);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].method, QByteArray("GET"));
    QCOMPARE(asked[0].target, QByteArray("/api/version"));
}

// The service reads the request and never answers it, so only the check's own timeout can end the
// check.
void tst_UpdateCheck::stalledServiceEndsInErrorAtItsTimeOut()
{
    const int timeoutMs = 300;
    CheckRig rig(timeoutMs);
    rig.service.answer(u"/api/version"_qs, {200, {}, true, true});
    rig.state->checkForUpdates();
    // Waits until the request has arrived, so the check is known to be in flight, and it must
    // still be checking.
    QTRY_COMPARE_WITH_TIMEOUT(rig.versionRequests(), 1, 10000);
    QCOMPARE(rig.state->updateState(), UpdateState::checking());
    // Allows up to 20 × 300 = 6000 ms for the timeout to fire.
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 20 * timeoutMs);
    QCOMPARE(rig.state->updateState(), UpdateState::error());
}

void tst_UpdateCheck::checksAreThrottledOnTheMonotonicClock()
{
    CheckRig rig;
    // The interval and the slack are given in seconds and turned into milliseconds here, for the
    // injected clock.
    const qint64 intervalMs = qint64(LarkState::updateCheckInterval) * 1000;
    const qint64 slackMs = qint64(UpdateCheck::slackSeconds) * 1000;
    // The first check fails: the throttle counts from its start all the same.
    rig.service.answer(u"/api/version"_qs, {503, "busy", true, false});
    const qint64 start = rig.fixture.clock;
    rig.state->checkForUpdates();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), UpdateCheck::timeoutMs);
    QCOMPARE(rig.state->updateState(), UpdateState::error());

    rig.service.answer(u"/api/version"_qs,
                       {200, answerBody(u"999.0.0"_qs, u"https://a.example/x"_qs), true, false});
    QSignalSpy changes(rig.state.get(), &LarkState::updateStateChanged);
    // One millisecond short of interval minus slack is still throttled, so no request and no state
    // change follow.
    rig.fixture.clock = start + intervalMs - slackMs - 1;
    rig.state->checkForUpdates();
    QVERIFY(rig.marker());
    QCOMPARE(rig.versionRequests(), 1);
    QCOMPARE(changes.size(), 0);
    QCOMPARE(rig.state->updateState(), UpdateState::error());

    const qint64 second = start + intervalMs;
    // A full interval after the first start, the check asks again.
    rig.fixture.clock = second;
    rig.state->checkForUpdates();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), UpdateCheck::timeoutMs);
    QCOMPARE(rig.versionRequests(), 2);
    QCOMPARE(rig.state->updateState().kind(), UpdateState::Kind::available);

    // The next interval counts from that second start.
    rig.fixture.clock = second + intervalMs - slackMs - 1;
    rig.state->checkForUpdates();
    QVERIFY(rig.marker());
    QCOMPARE(rig.versionRequests(), 2);
}

// The ticks are offsets on the injected clock from the launch's check. The expected request count
// includes that first check.
void tst_UpdateCheck::pollTicksEachAskOnce_data()
{
    QTest::addColumn<QList<qint64>>("ticks"); // ms after the launch's check, on the injected clock
    QTest::addColumn<int>("requests"); // the launch's check included

    const qint64 interval = qint64(LarkState::updateCheckInterval) * 1000;
    const qint64 slack = qint64(UpdateCheck::slackSeconds) * 1000;
    // Three ticks on time plus the launch's check make 4 requests.
    QTest::newRow("on time") << QList<qint64>{interval, 2 * interval, 3 * interval} << 4;
    // A repeating timer's tick may come a few ms before the throttle's interval is up.
    QTest::newRow("each tick a few ms short")
        << QList<qint64>{interval - 3, 2 * interval - 9, 3 * interval - 12} << 4;
    // The tick at interval + 40 asks. The next comes only interval − 42 after it, still within the
    // slack, so it asks too: 3 in all.
    QTest::newRow("a tick late, the next early") << QList<qint64>{interval + 40, 2 * interval - 2} << 3;
    // A tick before interval minus slack is skipped, leaving only the launch's request.
    QTest::newRow("a tick before the slack is skipped") << QList<qint64>{interval - slack - 1} << 1;
    QTest::newRow("at the slack") << QList<qint64>{interval - slack} << 2;
    // interval/2 is skipped, interval asks, 3·interval/2 is only half an interval after that and
    // is skipped, and 2·interval asks: 3 in all.
    QTest::newRow("half an interval apart")
        << QList<qint64>{interval / 2, interval, 3 * interval / 2, 2 * interval} << 3;
}

// The six-hour poll stays six hours: a tick short of the throttle by a few ms still asks.
void tst_UpdateCheck::pollTicksEachAskOnce()
{
    QFETCH(QList<qint64>, ticks);
    CheckRig rig;
    rig.service.answer(u"/api/version"_qs,
                       {200, answerBody(u"999.0.0"_qs, u"https://a.example/x"_qs), true, false});
    const qint64 start = rig.fixture.clock;
    rig.state->checkForUpdates();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), UpdateCheck::timeoutMs);
    for (qint64 tick : ticks) {
        rig.fixture.clock = start + tick;
        rig.state->checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), UpdateCheck::timeoutMs);
    }
    // Waits for the marker, so every request sent by the ticks is counted.
    QVERIFY(rig.marker());
    QTEST(int(rig.versionRequests()), "requests");
}

void tst_UpdateCheck::nothingIsAskedWithoutAService()
{
    CheckRig rig(UpdateCheck::timeoutMs, false);
    // The unconfigured rig has no service address at all.
    QVERIFY(!rig.state->serviceURL());
    QSignalSpy changes(rig.state.get(), &LarkState::updateStateChanged);
    rig.state->checkForUpdates();
    rig.state->checkForUpdates();
    QVERIFY(rig.marker());
    // Two checks without a service send nothing. The state stays not checked and never signals a
    // change.
    QCOMPARE(rig.network.addresses.size(), 1); // the marker alone
    QCOMPARE(changes.size(), 0);
    QCOMPARE(rig.state->updateState(), UpdateState::notChecked());
}

void tst_UpdateCheck::updateButtonsSayWhatTheCheckFoundOut_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<LocalService::Answer>("answer");
    QTest::addColumn<QString>("toolTip");

    const QString page = QStringLiteral("https://downloads.example.org/wendlark-999.tar.gz");
    // With no service, the answer is never asked for.
    QTest::newRow("no service configured")
        << false << LocalService::Answer{} << QStringLiteral("Updates are not checked");
    QTest::newRow("the service fails") << true << LocalService::Answer{503, "busy", true, false}
                                       << QStringLiteral("Update check failed");
    QTest::newRow("the service answers something else")
        << true << LocalService::Answer{200, "<html>portal</html>", true, false}
        << QStringLiteral("Update check failed");
    QTest::newRow("the service names this version")
        << true << LocalService::Answer{200, answerBody(LarkState::currentVersion(), page), true, false}
        << QStringLiteral("Up to date");
    QTest::newRow("the service names a newer one")
        << true << LocalService::Answer{200, answerBody(u"999.0.0"_qs, page), true, false}
        << QStringLiteral("Update available");
}

void tst_UpdateCheck::updateButtonsSayWhatTheCheckFoundOut()
{
    QFETCH(bool, configured);
    QFETCH(LocalService::Answer, answer);
    QFETCH(QString, toolTip);

    CheckRig rig(UpdateCheck::timeoutMs, configured);
    rig.service.answer(u"/api/version"_qs, answer);
    // Both layouts carry the button: the top bar and the sidebar.
    NavBarView bar(*rig.state);
    SidebarNavView sidebar(*rig.state);
    bar.show();
    sidebar.show();
    rig.state->checkForUpdates();
    // Without a service the state never leaves not checked, so the marker stands in for waiting
    // until the check settles.
    if (configured)
        QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), UpdateCheck::timeoutMs);
    else
        QVERIFY(rig.marker());
    // The same tooltip must appear on the button in both views.
    for (QWidget *view : {static_cast<QWidget *>(&bar), static_cast<QWidget *>(&sidebar)}) {
        auto *button = view->findChild<NavUpdateButton *>();
        QVERIFY(button && button->isVisible());
        QCOMPARE(shownToolTip(button), toolTip);
    }
}

void tst_UpdateCheck::launchPingCarriesItsQueryOnce()
{
    LocalService service;
    QVERIFY(service.listen());
    RecordingNetwork network;
    service.answer(u"/api/ping"_qs, {204, {}, true, false});
    AnalyticsService analytics(service.base(), &network);
    // The second call must not send a second ping.
    analytics.pingLaunch();
    analytics.pingLaunch();
    QVERIFY(service.waitForMarker([&](const QUrl &url) { network.get(QNetworkRequest(url)); }));

    const QList<LocalService::Request> pings = service.requestsFor(u"/api/ping"_qs);
    QCOMPARE(pings.size(), 1);
    QCOMPARE(pings[0].method, QByteArray("GET"));
    // The query is compared fully decoded and in order: version, then build, then operating
    // system.
    const QList<QPair<QString, QString>> items = pings[0].query.queryItems(QUrl::FullyDecoded);
    const QList<QPair<QString, QString>> expected = {
        {u"version"_qs, AppVersion::current()},
        {u"build"_qs, AppVersion::build()},
        {u"os"_qs, AppVersion::operatingSystem()},
    };
    QCOMPARE(items, expected);
    QVERIFY(!AppVersion::operatingSystem().isEmpty());
}

void tst_UpdateCheck::noPingWithoutAService()
{
    LocalService service;
    QVERIFY(service.listen());
    RecordingNetwork network;
    // With no address, pingLaunch sends nothing. The marker is the only request the network
    // records.
    AnalyticsService analytics(std::nullopt, &network);
    analytics.pingLaunch();
    QVERIFY(service.waitForMarker([&](const QUrl &url) { network.get(QNetworkRequest(url)); }));
    QCOMPARE(network.addresses.size(), 1); // the marker alone
}

QTEST_MAIN(tst_UpdateCheck)
#include "tst_UpdateCheck.moc"
