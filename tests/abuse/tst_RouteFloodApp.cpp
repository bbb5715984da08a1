// The real application with a paired phone, against a hostile relay that says "paired" on the
// phone's route again and again, each time followed by a hello no phone with the secret sends:
// the application stays responsive (every `--list-tabs` of the flood is answered), starts a key
// exchange only at its route's pace, and keeps its route registered.

#include "AppRig.h"
#include "relay/RelayClient.h"
#include "RouteFlood.h"
#include "TestWaits.h"
#include "XServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

constexpr int floodMs = 20'000;
// The flood is one: far more pairings than any pace would start exchanges for.
constexpr qint64 floodPairings = 2'000;

XServer *server = nullptr;

} // namespace

class tst_RouteFloodApp : public QObject {
    Q_OBJECT

private slots:
    void pairingFloodOnARouteLeavesTheAppAnswering();
};

void tst_RouteFloodApp::pairingFloodOnARouteLeavesTheAppAnswering()
{
    RouteFloodRelay relay;
    QVERIFY(relay.listen());
    AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    QVERIFY(rig.daemonStarted());
    useRelayWithPairedPhone(rig, relay.address());
    AppProcess::Options options = rig.options();
    options.errorOutputFile = rig.dir.file(QStringLiteral("app.log"));
    QVERIFY(rig.app.launch(options, waitMs));
    QVERIFY2(QTest::qWaitFor([&] { return relay.routesRegistered() == 1; }, waitMs),
             qPrintable(fileText(options.errorOutputFile)));
    QVERIFY(listTabsAnswerMs(*server, rig) >= 0);

    relay.setFlooding(true);
    QElapsedTimer sinceFlood;
    sinceFlood.start();
    const QDeadlineTimer floodEnds(floodMs);
    int answered = 0;
    while (!floodEnds.hasExpired()) {
        QVERIFY2(listTabsAnswerMs(*server, rig) >= 0,
                 qPrintable(QStringLiteral("--list-tabs unanswered after %1 answers, %2 pairings")
                                .arg(answered)
                                .arg(relay.pairedSent())));
        ++answered;
    }
    relay.setFlooding(false);
    QVERIFY2(relay.pairedSent() >= floodPairings, qPrintable(QString::number(relay.pairedSent())));
    QVERIFY(answered >= 2);

    // A pairing waiting its turn may still start its exchange: a marker answer after the pace
    // would have let it.
    const RelayClient::Options pace;
    QTest::qWait(int(1000 / pace.routeHandshakesPerSecond) + 100);
    QVERIFY(listTabsAnswerMs(*server, rig) >= 0);
    const qint64 allowed = pace.routeHandshakeBurst + 1
                         + sinceFlood.elapsed() * pace.routeHandshakesPerSecond / 1000;
    QVERIFY2(relay.hellosReceived() <= allowed,
             qPrintable(QStringLiteral("%1 key exchanges for %2 pairings, %3 allowed")
                            .arg(relay.hellosReceived())
                            .arg(relay.pairedSent())
                            .arg(allowed)));
    QVERIFY(relay.hellosReceived() >= 1);
    QCOMPARE(relay.refusalsReceived(), relay.hellosReceived());
    QCOMPARE(relay.routesRegistered(), 1);
    QVERIFY(rig.app.isRunning());
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_RouteFloodApp>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_RouteFloodApp.moc"
