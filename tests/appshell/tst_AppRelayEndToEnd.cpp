// The real application with the relay switched on, under a real X server: it runs its own relay,
// publishes it through the (stand-in) tunnel tool and joins it as host; a phone that presents the
// code pairs through the relay, types into a real tab and sees its output and screens. When the
// application quits, nothing of the relay is left running.

#include "AppProcess.h"
#include "DaemonProcess.h"
#include "Phone.h"
#include "relayserver/ControlMessage.h"
#include "remote/SessionListPayload.h"
#include "remote/TerminalResizePayload.h"
#include "TestDirs.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <csignal>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;

XServer *server = nullptr;

} // namespace

class tst_AppRelayEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void phonePairsThroughTheAppsOwnRelayAndNothingOutlivesTheApp();
};

void tst_AppRelayEndToEnd::phonePairsThroughTheAppsOwnRelayAndNothingOutlivesTheApp()
{
    TempDir dir;
    const QString socket = dir.file(QStringLiteral("s.sock"));
    const QString settingsDir = dir.file(QStringLiteral("config"));
    const QString record = dir.file(QStringLiteral("tool-record"));
    const QString log = dir.file(QStringLiteral("app.log"));
    DaemonProcess daemon;
    QVERIFY(daemon.start(socket, dir.file(QStringLiteral("d.log"))));
    {
        // Switched on at an earlier run: the relay starts with the application.
        QSettings stored(AppProcess::settingsFile(settingsDir), QSettings::IniFormat);
        stored.setValue(QStringLiteral("Wendlark.relayEnabled"), true);
        // This phone speaks plainly; it knows the code from the log, not the link.
        stored.setValue(QStringLiteral("Wendlark.allowPlainRelayPhones"), true);
    }

    AppProcess::Options options;
    options.appPath = QStringLiteral(APP_PATH);
    options.daemonPath = QStringLiteral(DAEMON_PATH);
    options.socketPath = socket;
    options.settingsDir = settingsDir;
    options.home = dir.path();
    options.errorOutputFile = log;
    options.environment.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
    options.environment.insert(QStringLiteral("CLOUDFLARED_PATH"), QStringLiteral(FAKE_TUNNEL_TOOL));
    options.environment.insert(QStringLiteral("FAKE_TUNNEL_RECORD"), record);
    // The code is logged at debug level only; this run shows it, with each line's level.
    options.environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                               QStringLiteral("com.wendlark.*.debug=true"));
    options.environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                               QStringLiteral("%{type} %{category}: %{message}"));
    AppProcess app(*server);
    QVERIFY(app.launch(options, waitMs));
    // A user opens the panel, which starts the tab's shell.
    QVERIFY(app.openPanel(waitMs));

    // The tool publishes the relay's loopback port.
    static const QRegularExpression launched(
        QStringLiteral("^start\t(\\d+)\ttunnel\t--url\thttp://localhost:(\\d+)$"),
        QRegularExpression::MultilineOption);
    QRegularExpressionMatch launch;
    QVERIFY(serveUntil([&] { return (launch = launched.match(fileText(record))).hasMatch(); }, waitMs));
    const pid_t toolPid = pid_t(launch.captured(1).toInt());
    const quint16 port = quint16(launch.captured(2).toUInt());
    static const QRegularExpression registered(
        QStringLiteral("Registered as host with code ([A-Z2-9]{6})"));
    QRegularExpressionMatch code;
    QVERIFY(serveUntil([&] { return (code = registered.match(fileText(log))).hasMatch(); }, waitMs));

    Phone phone;
    QVERIFY(phone.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port))));
    phone.socket.sendTextMessage(
        QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(code.captured(1)));
    QVERIFY(serveUntil(
        [&] { return phone.undecodable.contains(QString::fromUtf8(relaytext::paired.toByteArray())); }));
    // A plain phone is taken once it speaks; then the list comes.
    phone.send(EventType::TerminalResize, TerminalResizePayload{40, 10}.encode());
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    const auto list = SessionListPayload::decode(phone.events.first().payload());
    QVERIFY(list && list->sessions.size() == 1 && list->sessions.first().isActive);

    QVERIFY(serveUntil(
        [&] {
        phone.send(EventType::TerminalInput, "echo far$((6*7))away\r");
        return phone.waitFor(
            [](const SessionEvent &e) {
            return e.type() == EventType::TerminalScreen && Phone::screenText(e).contains("far42away");
            },
            1000);
        },
        waitMs));
    QVERIFY(phone.waitFor([](const SessionEvent &e) {
        return e.type() == EventType::TerminalOutput && e.payload().contains("far42away");
    }));

    QVERIFY(app.terminate(waitMs));
    // The tool was asked to end and did; the relay's port takes no one.
    QVERIFY(fileText(record).contains(QStringLiteral("terminated\t%1").arg(toolPid)));
    QVERIFY(::kill(toolPid, 0) != 0);
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!probe.waitForConnected(2000));
    QVERIFY(serveUntil([&] { return phone.closed; }));

    // Even with every debug line on, the code shows only at debug level and the host's token
    // nowhere.
    const QStringList lines = fileText(log).split(u'\n');
    for (const QString &line : lines) {
        if (line.contains(code.captured(1)))
            QVERIFY2(line.startsWith(QLatin1String("debug ")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("hostToken")), qPrintable(line));
    }
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_AppRelayEndToEnd>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_AppRelayEndToEnd.moc"
