// A phone that stays paired, end to end: the real application under a real X server with the
// relay named in its settings, a wendlark-relay on loopback with a self-signed certificate that
// both the application (by its fingerprint) and the browser (by its key) trust, the tunnel
// stand-in in front of it recording every text, and the page in one headless Chromium for the
// whole run. The page pairs once with the link from the settings; then the application starts
// again, the page reloads, and the relay starts again, and each time the page comes back by
// itself and types into a tab. "Forget", clicked in the settings, ends it: the page says why.
// The page pairs again and goes away; its phone is forgotten, the application and the relay
// start again, and the page, back, learns that it was forgotten and tries no more. Neither the
// relay's log nor the recorded texts hold a device secret or the link secret derived from it.

#include "OwnProcess.h"
#include "AppProcess.h"
#include "DaemonProcess.h"
#include "NodeScript.h"
#include "RelayCardLink.h"
#include "base/ForgottenPhone.h"
#include "base/PairedDevice.h"
#include "net/DeviceSecret.h"
#include "relayserver/ControlMessage.h"
#include "TestDirs.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSslCertificate>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;
// One step of the page: a pairing, or a return after a restart through the retry schedules.
constexpr int stepMs = 100000;
const QString hostToken = QStringLiteral("own-relay-token_0123456789abcdef");

XServer *server = nullptr;


// The stored devices, once the file holds a list that `done` accepts.
std::optional<QList<PairedDevice>> storedDevices(
    const QString &settingsDir, const std::function<bool(const QList<PairedDevice> &)> &done)
{
    std::optional<QList<PairedDevice>> devices;
    (void)QTest::qWaitFor(
        [&] {
        QSettings stored(AppProcess::settingsFile(settingsDir), QSettings::IniFormat);
        devices = PairedDevice::decodeList(
            stored.value(QStringLiteral("Wendlark.pairedPhones")).toByteArray());
        return devices && done(*devices);
        },
        waitMs);
    return devices && done(*devices) ? devices : std::nullopt;
}

// Whether the recorded texts from line `from` on show `route` registered: the desktop's
// register_route and the relay's answer on the same connection.
bool routeRegisteredSince(const QString &capture, qsizetype from, const QString &route)
{
    QFile file(capture);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    QSet<int> registering;
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QJsonObject entry = QJsonDocument::fromJson(lines.at(i)).object();
        const QByteArray text = entry.value(u"text").toString().toUtf8();
        const int conn = entry.value(u"conn").toInt();
        if (text == relaytext::registerRoute(route))
            registering.insert(conn);
        else if (text == relaytext::routeRegistered && registering.contains(conn))
            return true;
    }
    return false;
}

qsizetype lineCount(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

} // namespace

class tst_AppPairedPhoneEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void pairedPhoneComesBackAfterEveryRestartUntilForgotten();
};

void tst_AppPairedPhoneEndToEnd::pairedPhoneComesBackAfterEveryRestartUntilForgotten()
{
    QVERIFY2(!NodeScript::program().isEmpty(), "node is missing; scripts/install-deps installs it");
    QVERIFY2(NodeScript::hasModule(QStringLiteral("playwright-core")),
             "playwright-core is missing from tests/node; scripts/install-deps installs it");
    const QImage forgetLook = forgetButtonLook();
    QVERIFY2(!forgetLook.isNull(), "the Forget button could not be drawn here");
    (void)forgetLook.save(artifactPath(QStringLiteral("paired-phone-forget-look.png")));
    TempDir dir;
    const QString socket = dir.file(QStringLiteral("s.sock"));
    const QString settingsDir = dir.file(QStringLiteral("config"));
    // What the settings file says, as it stands.
    const auto noPhoneStored = [&] {
        const QSettings stored(AppProcess::settingsFile(settingsDir), QSettings::IniFormat);
        const auto devices = PairedDevice::decodeList(
            stored.value(QStringLiteral("Wendlark.pairedPhones")).toByteArray());
        return devices && devices->isEmpty();
    };
    const QString capture = dir.file(QStringLiteral("capture.jsonl"));
    const QString state = dir.file(QStringLiteral("standin.json"));
    const QString certificate = dir.file(QStringLiteral("cert.pem"));
    const QString key = dir.file(QStringLiteral("key.pem"));
    DaemonProcess daemon;
    QVERIFY(daemon.start(socket, dir.file(QStringLiteral("d.log"))));

    // One certificate for 127.0.0.1, self-signed, for the relay and the stand-in in front of it.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), certificate});
    QVERIFY(openssl.waitForFinished(waitMs) && openssl.exitCode() == 0);
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificate);
    QCOMPARE(certificates.size(), 1);
    const QString fingerprint = QString::fromLatin1(
        certificates.first().digest(QCryptographicHash::Sha256).toHex());
    QFile tokenFile(dir.file(QStringLiteral("token")));
    QVERIFY(tokenFile.open(QIODevice::WriteOnly) && tokenFile.write(hostToken.toUtf8()) > 0);
    tokenFile.close();
    QVERIFY(tokenFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    // The relay, started again on the same port later; its log is kept whole, debug lines too.
    QByteArray relayLog;
    int relayPort = 0;
    const auto startRelay = [&](OwnProcess &relay) {
        relay.process.setProcessChannelMode(QProcess::SeparateChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.wendlark.*=true"));
        relay.process.setProcessEnvironment(environment);
        relay.process.start(QStringLiteral(RELAY_PROGRAM),
                            {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(relayPort),
                             QStringLiteral("--host-token-file"), tokenFile.fileName(),
                             QStringLiteral("--tls-cert"), certificate, QStringLiteral("--tls-key"),
                             key});
        static const QRegularExpression serving(QStringLiteral("Serving .* on 127\\.0\\.0\\.1:(\\d+)"));
        QRegularExpressionMatch port;
        const qsizetype from = relayLog.size();
        const bool up = QTest::qWaitFor(
            [&] {
            relayLog += relay.process.readAllStandardError();
            return (port = serving.match(QString::fromUtf8(relayLog.mid(from)))).hasMatch();
            },
            waitMs);
        relayPort = port.captured(1).toInt();
        return up;
    };
    auto relay = std::make_unique<OwnProcess>();
    QVERIFY2(startRelay(*relay), relayLog.constData());

    OwnProcess standin;
    QProcessEnvironment standinEnvironment = QProcessEnvironment::systemEnvironment();
    standinEnvironment.insert(QStringLiteral("TUNNEL_STANDIN_STATE"), state);
    standinEnvironment.insert(QStringLiteral("TUNNEL_STANDIN_CAPTURE"), capture);
    standinEnvironment.insert(QStringLiteral("TUNNEL_STANDIN_CERT"), certificate);
    standinEnvironment.insert(QStringLiteral("TUNNEL_STANDIN_KEY"), key);
    standin.process.setProcessEnvironment(standinEnvironment);
    standin.process.start(QStringLiteral(TUNNEL_STANDIN),
                          {QStringLiteral("tunnel"), QStringLiteral("--url"),
                           QStringLiteral("https://localhost:%1").arg(relayPort)});
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(state); }, waitMs));
    QFile stateFile(state);
    QVERIFY(stateFile.open(QIODevice::ReadOnly));
    const int standinPort = QJsonDocument::fromJson(stateFile.readAll()).object().value(u"port").toInt();
    const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(standinPort);
    {
        QSettings stored(AppProcess::settingsFile(settingsDir), QSettings::IniFormat);
        stored.setValue(QStringLiteral("Wendlark.relayServerURL"),
                        origin + QStringLiteral("/?hostToken=") + hostToken);
        stored.setValue(QStringLiteral("Wendlark.relayEnabled"), true);
        stored.setValue(QStringLiteral("Wendlark.trustedRelayCertificate"), fingerprint);
    }

    AppProcess::Options options;
    options.appPath = QStringLiteral(APP_PATH);
    options.daemonPath = QStringLiteral(DAEMON_PATH);
    options.socketPath = socket;
    options.settingsDir = settingsDir;
    options.home = dir.path();
    options.errorOutputFile = dir.file(QStringLiteral("app.log"));
    auto app = std::make_unique<AppProcess>(*server);
    QVERIFY(app->launch(options, waitMs));
    QVERIFY(app->openPanel(waitMs));

    const QRegularExpression linkForm(QStringLiteral("^%1/#c=[A-Z2-9]{6}&k=[A-Za-z0-9_-]{22}$")
                                          .arg(QRegularExpression::escape(origin)));
    const QString link = linkFromRelayCard(
        *server, *app, [&](const QString &text) { return linkForm.match(text).hasMatch(); },
        artifactPath(QStringLiteral("paired-phone-relay-card.png")));
    QVERIFY2(!link.isEmpty(), "no relay link in the settings");
    // The page's browser, one for the whole run, told one step at a time.
    NodeScript page;
    QVERIFY(page.start(QStringLiteral(PAIRED_PAGE_SCRIPT), {certificate, NodeScript::modulesDir()},
                       {{QStringLiteral("WENDLARK_TEST_ARTIFACTS"), artifactPath(QString())}}));
    QString out = page.step(QStringLiteral("open ") + link, stepMs);
    QVERIFY2(out.contains(QStringLiteral("open done\n")),
             qPrintable(out + fileText(options.errorOutputFile).right(3000)));

    // The desktop keeps the device the page keeps.
    static const QRegularExpression keptLine(QStringLiteral("kept ([0-9a-f-]{36})\n"));
    const QString deviceID = keptLine.match(out).captured(1);
    QVERIFY2(!deviceID.isEmpty(), qPrintable(out));
    std::optional<QList<PairedDevice>> devices;
    QVERIFY(QTest::qWaitFor(
        [&] {
        QSettings stored(AppProcess::settingsFile(settingsDir), QSettings::IniFormat);
        devices = PairedDevice::decodeList(
            stored.value(QStringLiteral("Wendlark.pairedPhones")).toByteArray());
        return devices && devices->size() == 1 && devices->first().id == deviceID;
        },
        waitMs));
    const QByteArray secret = devices->first().secret;

    // The application starts again: the page sees it go, and comes back on its route.
    page.send(QStringLiteral("gone"));
    QVERIFY(app->terminate(waitMs));
    out = page.wait(QStringLiteral("gone"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("gone done\n")), qPrintable(out));
    app = std::make_unique<AppProcess>(*server);
    QVERIFY(app->launch(options, waitMs));
    out = page.step(QStringLiteral("back"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("back done\n")), qPrintable(out));

    out = page.step(QStringLiteral("reload"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("reload done\n")), qPrintable(out));

    // The relay starts again on its port: the desktop and the page both come back.
    page.send(QStringLiteral("gone"));
    relayLog += relay->process.readAllStandardError();
    relay->stop();
    relayLog += relay->process.readAllStandardError();
    out = page.wait(QStringLiteral("gone"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("gone done\n")), qPrintable(out));
    relay = std::make_unique<OwnProcess>();
    QVERIFY2(startRelay(*relay), relayLog.constData());
    out = page.step(QStringLiteral("back"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("back done\n")), qPrintable(out));

    // "Forget" in the settings: the page, connected, is told why at once and lets go of its key.
    QVERIFY(app->openPanel(waitMs));
    page.send(QStringLiteral("forgotten"));
    QVERIFY(clickForgetInRelayCard(*server, *app, forgetLook, noPhoneStored,
                                   artifactPath(QStringLiteral("paired-phone-forget.png"))));
    out = page.wait(QStringLiteral("forgotten"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("told: Your computer forgot this phone")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("forgotten done\n")), qPrintable(out));
    QVERIFY(storedDevices(settingsDir, [](const QList<PairedDevice> &list) { return list.isEmpty(); }));

    // Paired again with a new link; then the page goes away, and its phone is forgotten meanwhile.
    const QString secondLink = linkFromRelayCard(
        *server, *app,
        [&](const QString &text) { return linkForm.match(text).hasMatch() && text != link; },
        artifactPath(QStringLiteral("paired-phone-relay-card-again.png")));
    QVERIFY2(!secondLink.isEmpty(), "no new relay link in the settings");
    out = page.step(QStringLiteral("open ") + secondLink, stepMs);
    QVERIFY2(out.contains(QStringLiteral("open done\n")), qPrintable(out));
    const QString secondID = keptLine.match(out).captured(1);
    const auto secondDevices = storedDevices(settingsDir, [&](const QList<PairedDevice> &list) {
        return list.size() == 1 && list.first().id == secondID;
    });
    QVERIFY2(secondDevices, qPrintable(out));
    const QByteArray secondSecret = secondDevices->first().secret;
    const QString secondRoute = devicesecret::routingName(secondSecret);
    out = page.step(QStringLiteral("away"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("away done\n")), qPrintable(out));
    QVERIFY(clickForgetInRelayCard(*server, *app, forgetLook, noPhoneStored,
                                   artifactPath(QStringLiteral("paired-phone-forget-away.png"))));
    QVERIFY(storedDevices(settingsDir, [](const QList<PairedDevice> &list) { return list.isEmpty(); }));

    // The application and the relay start again while the page is away; the forgotten phone's
    // route is registered again, from what the settings keep: its name and proof, no secret.
    QVERIFY(app->terminate(waitMs));
    {
        QSettings stored(AppProcess::settingsFile(settingsDir), QSettings::IniFormat);
        const auto forgotten = ForgottenPhone::decodeList(
            stored.value(QStringLiteral("Wendlark.forgottenPhones")).toByteArray());
        QVERIFY(forgotten && forgotten->size() == 2);
        QCOMPARE(forgotten->last().route, secondRoute);
        QCOMPARE(forgotten->last().proof, devicesecret::forgottenProof(secondSecret));
    }
    const QByteArray settingsText = fileText(AppProcess::settingsFile(settingsDir)).toUtf8();
    for (const QByteArray &bytes : {secret, secondSecret}) {
        for (const QByteArray &form :
             {bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
              bytes.toBase64(), bytes.toHex()})
            QVERIFY2(!settingsText.contains(form),
                     "a forgotten phone's secret is still in the settings");
    }
    relayLog += relay->process.readAllStandardError();
    relay->stop();
    relayLog += relay->process.readAllStandardError();
    relay = std::make_unique<OwnProcess>();
    QVERIFY2(startRelay(*relay), relayLog.constData());
    const qsizetype restarted = lineCount(capture);
    app = std::make_unique<AppProcess>(*server);
    QVERIFY(app->launch(options, waitMs));
    QVERIFY(
        QTest::qWaitFor([&] { return routeRegisteredSince(capture, restarted, secondRoute); }, stepMs));

    // Back, the page is told by the one computer that could make the proof, and tries no more.
    out = page.step(QStringLiteral("return ") + origin + u'/', stepMs);
    QVERIFY2(out.contains(QStringLiteral("return done\n")), qPrintable(out));
    out = page.step(QStringLiteral("forgotten"), stepMs);
    QVERIFY2(out.contains(QStringLiteral("told: Your computer forgot this phone")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("forgotten done\n")), qPrintable(out));

    // Neither secret of either phone went anywhere the relay or its tunnel could see it, in any
    // usual spelling; the proof did, once the phone was forgotten.
    relayLog += relay->process.readAllStandardError();
    QFile captured(capture);
    QVERIFY(captured.open(QIODevice::ReadOnly));
    const QByteArray traffic = captured.readAll();
    QVERIFY(traffic.contains("join_route") && traffic.contains("register_route"));
    QVERIFY(traffic.contains(devicesecret::routingName(secret).toLatin1()));
    QVERIFY(
        traffic.contains(devicesecret::toText(devicesecret::forgottenProof(secondSecret)).toLatin1()));
    for (const QByteArray &deviceSecret : {secret, secondSecret}) {
        for (const QByteArray &bytes : {deviceSecret, devicesecret::linkSecret(deviceSecret)}) {
            for (const QByteArray &form :
                 {bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
                  bytes.toBase64(), bytes.toBase64(QByteArray::OmitTrailingEquals), bytes.toHex(),
                  bytes.toHex().toUpper()}) {
                QVERIFY2(!relayLog.contains(form), "a secret in the relay's log");
                QVERIFY2(!traffic.contains(form), "a secret in the relay's traffic");
            }
        }
    }
    QVERIFY(app->terminate(waitMs));
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_AppPairedPhoneEndToEnd>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_AppPairedPhoneEndToEnd.moc"
