// The real application with the relay on, under a real X server, and the phone's page in headless
// Chromium opened with the link that the settings show as a QR code: through the application's own
// relay behind the tunnel (a stand-in that ends TLS with a test certificate, as the tunnel's edge
// does), and through a wendlark-relay that the settings name. The stand-in records every text it
// forwards; none of them may reveal what the phone typed or what the shell answered.

#include "AppProcess.h"
#include "DaemonProcess.h"
#include "NodeScript.h"
#include "OwnProcess.h"
#include "RelayCardLink.h"
#include "TestDirs.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;
// A browser run opens a page, pairs (the host's handshake limit is 15 s) and waits on a shell.
constexpr int browserMs = 90000;
const QString typed = QStringLiteral("echo $((6*7))");
// The shell's answer as a word of its own, not digits inside an identifier (a tab's id may hold them).
const QRegularExpression answer(QStringLiteral("(?<![0-9A-Za-z-])42(?![0-9A-Za-z-])"));

XServer *server = nullptr;

// Where the stand-in listens, once it does: {"pid","port","address"}.
QJsonObject standinState(const QString &file)
{
    const QByteArray text = fileText(file).toUtf8();
    return QJsonDocument::fromJson(text).object();
}

// One text the stand-in forwarded, as its capture file records it.
struct Forwarded {
    QString dir;
    QString text;
    bool replayed = false;
};

QList<Forwarded> forwarded(const QString &capture)
{
    QList<Forwarded> texts;
    for (const QString &line : fileText(capture).split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
        texts.append({entry.value(QLatin1String("dir")).toString(),
                      entry.value(QLatin1String("text")).toString(),
                      entry.value(QLatin1String("replayed")).toBool()});
    }
    return texts;
}

bool isBase64(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
    return text.size() % 4 == 0 && form.match(text).hasMatch();
}

// Why a JSON value of a forwarded text gives away `typed` or `answer`; empty when it does not. A
// phone's events carry terminal bytes as base64, so base64 values are read decoded as well. Random
// bytes (keys, proofs) hold two given digits often enough by chance, so the answer is looked for
// only in decoded bytes that are text; the command is too long to turn up by chance anywhere.
QString leakIn(const QJsonValue &value)
{
    if (value.isObject() || value.isArray()) {
        const QJsonObject object = value.toObject();
        const QJsonArray array = value.toArray();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // The relay's pairing code: six characters that may hold any two digits.
            if (it.key() != QLatin1String("code")) {
                if (QString why = leakIn(it.value()); !why.isEmpty())
                    return why;
            }
        }
        for (const QJsonValue &item : array) {
            if (QString why = leakIn(item); !why.isEmpty())
                return why;
        }
        return QString();
    }
    const QString text = value.toString();
    if (!isBase64(text) || text.size() < 4)
        return text.contains(typed) || text.contains(answer)
                 ? QStringLiteral("in the clear: ") + text.left(200)
                 : QString();
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    if (bytes.contains(typed.toUtf8()))
        return QStringLiteral("the command, base64-encoded");
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(bytes);
    if (!utf8.hasError() && decoded.contains(answer))
        return QStringLiteral("in base64: ") + decoded.left(200);
    return QString();
}

// Why a forwarded text gives away `typed` or `answer`; empty when it does not. A sealed text
// ({"s": base64 of ciphertext}) must be nothing but base64, with no room for anything readable.
QString leak(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isNull())
        return text.contains(typed) || text.contains(answer)
                 ? QStringLiteral("in the clear: ") + text.left(200)
                 : QString();
    const QJsonObject object = document.object();
    if (object.keys() == QStringList{QStringLiteral("s")}) {
        const QString sealed = object.value(QLatin1String("s")).toString();
        if (sealed.isEmpty() || !isBase64(sealed))
            return QStringLiteral("a sealed text that is not base64");
    }
    return document.isArray() ? leakIn(document.array()) : leakIn(object);
}

} // namespace

class tst_AppRelayPageEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pageOpensTheSettingsLinkAndPairsSealed_data();
    void pageOpensTheSettingsLinkAndPairsSealed();

private:
    // The link that the relay card's QR code holds, once it is one other than `unlike`; empty when
    // none shows within the wait. The popover is opened, scrolled until the code is in view and
    // closed again; each look is saved as a screenshot.
    QString linkFromSettings(AppProcess &app, const QString &unlike, const QString &shotName) const;
    // Runs relay_page.cjs; `whileRunning` is called with its output so far until it ends.
    QString runPage(const QStringList &arguments,
                    const std::function<void(const QString &)> &whileRunning = {}) const;

    QRegularExpression m_linkForm;
};

void tst_AppRelayPageEndToEnd::initTestCase()
{
    QVERIFY2(!NodeScript::program().isEmpty(), "node is missing; scripts/install-deps installs it");
    QVERIFY2(NodeScript::hasModule(QStringLiteral("playwright-core")),
             "playwright-core is missing from tests/node; scripts/install-deps installs it");
}

QString tst_AppRelayPageEndToEnd::linkFromSettings(AppProcess &app, const QString &unlike,
                                                   const QString &shotName) const
{
    return linkFromRelayCard(
        *server, app,
        [&](const QString &text) { return m_linkForm.match(text).hasMatch() && text != unlike; },
        artifactPath(shotName));
}

QString tst_AppRelayPageEndToEnd::runPage(const QStringList &arguments,
                                          const std::function<void(const QString &)> &whileRunning) const
{
    NodeScript browser;
    if (!browser.start(QStringLiteral(RELAY_PAGE_SCRIPT),
                       arguments + QStringList{NodeScript::modulesDir()},
                       {{QStringLiteral("WENDLARK_TEST_ARTIFACTS"), artifactPath(QString())}}))
        return QStringLiteral("(Node did not start)");
    (void)QTest::qWaitFor(
        [&] {
        if (whileRunning)
            whileRunning(browser.output());
        return !browser.isRunning();
        },
        browserMs);
    if (browser.isRunning())
        return browser.output() + QStringLiteral("\n(the browser run did not end)");
    return browser.output();
}

void tst_AppRelayPageEndToEnd::pageOpensTheSettingsLinkAndPairsSealed_data()
{
    QTest::addColumn<bool>("ownRelay");
    QTest::newRow("the application's relay behind the tunnel") << false;
    QTest::newRow("wendlark-relay named in the settings") << true;
}

void tst_AppRelayPageEndToEnd::pageOpensTheSettingsLinkAndPairsSealed()
{
    QFETCH(bool, ownRelay);
    const QString row = ownRelay ? QStringLiteral("own") : QStringLiteral("tunnel");
    TempDir dir;
    const QString socket = dir.file(QStringLiteral("s.sock"));
    const QString settingsDir = dir.file(QStringLiteral("config"));
    const QString capture = dir.file(QStringLiteral("capture.jsonl"));
    const QString state = dir.file(QStringLiteral("standin.json"));
    const QString certificate = dir.file(QStringLiteral("cert.pem"));
    const QString key = dir.file(QStringLiteral("key.pem"));
    DaemonProcess daemon;
    QVERIFY(daemon.start(socket, dir.file(QStringLiteral("d.log"))));

    QMap<QString, QString> standinEnvironment{{QStringLiteral("TUNNEL_STANDIN_STATE"), state},
                                              {QStringLiteral("TUNNEL_STANDIN_CAPTURE"), capture}};
    OwnProcess relay;
    OwnProcess standin;
    QString relayAddress;
    if (ownRelay) {
        // The user's relay on loopback (plain http is a secure context there), with the stand-in in
        // front of it recording what it forwards both ways, host and phone.
        const QString token = QStringLiteral("own-relay-token_0123456789abcdef");
        QFile tokenFile(dir.file(QStringLiteral("token")));
        QVERIFY(tokenFile.open(QIODevice::WriteOnly) && tokenFile.write(token.toUtf8()) > 0);
        tokenFile.close();
        // The program refuses a token file that others may read.
        QVERIFY(tokenFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        relay.process.setProcessChannelMode(QProcess::SeparateChannels);
        relay.process.start(QStringLiteral(RELAY_PROGRAM),
                            {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                             QStringLiteral("--host-token-file"), tokenFile.fileName()});
        static const QRegularExpression serving(QStringLiteral("Serving .* on 127\\.0\\.0\\.1:(\\d+)"));
        QByteArray log;
        QRegularExpressionMatch port;
        QVERIFY(QTest::qWaitFor(
            [&] {
            log += relay.process.readAllStandardError();
            return (port = serving.match(QString::fromUtf8(log))).hasMatch();
            },
            waitMs));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = standinEnvironment.cbegin(); it != standinEnvironment.cend(); ++it)
            environment.insert(it.key(), it.value());
        standin.process.setProcessEnvironment(environment);
        standin.process.start(QStringLiteral(TUNNEL_STANDIN),
                              {QStringLiteral("tunnel"), QStringLiteral("--url"),
                               QStringLiteral("http://localhost:") + port.captured(1)});
        QVERIFY(QTest::qWaitFor([&] { return standinState(state).contains(QLatin1String("port")); },
                                waitMs));
        relayAddress = QStringLiteral("http://127.0.0.1:%1")
                           .arg(standinState(state).value(QLatin1String("port")).toInt());
        QSettings stored(AppProcess::settingsFile(settingsDir), QSettings::IniFormat);
        stored.setValue(QStringLiteral("Wendlark.relayServerURL"),
                        relayAddress + QStringLiteral("?hostToken=") + token);
    } else {
        // The tunnel's edge: a certificate for its names, made for this run.
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=*.trycloudflare.com"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=DNS:*.trycloudflare.com"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate});
        QVERIFY(openssl.waitForFinished(waitMs) && openssl.exitCode() == 0);
        standinEnvironment.insert(QStringLiteral("TUNNEL_STANDIN_CERT"), certificate);
        standinEnvironment.insert(QStringLiteral("TUNNEL_STANDIN_KEY"), key);
    }
    {
        QSettings stored(AppProcess::settingsFile(settingsDir), QSettings::IniFormat);
        stored.setValue(QStringLiteral("Wendlark.relayEnabled"), true);
    }

    AppProcess::Options options;
    options.appPath = QStringLiteral(APP_PATH);
    options.daemonPath = QStringLiteral(DAEMON_PATH);
    options.socketPath = socket;
    options.settingsDir = settingsDir;
    options.home = dir.path();
    options.errorOutputFile = dir.file(QStringLiteral("app.log"));
    options.environment = standinEnvironment;
    if (!ownRelay)
        options.environment.insert(QStringLiteral("CLOUDFLARED_PATH"), QStringLiteral(TUNNEL_STANDIN));
    AppProcess app(*server);
    QVERIFY(app.launch(options, waitMs));
    QVERIFY(app.openPanel(waitMs));

    // The app's relay is published by the stand-in it launched; the link names the tunnel's https
    // address, which the browser maps to the stand-in's port. The user's relay is named as is.
    QVERIFY(
        QTest::qWaitFor([&] { return standinState(state).contains(QLatin1String("port")); }, waitMs));
    const QJsonObject tunnel = standinState(state);
    const pid_t standinPid = pid_t(tunnel.value(QLatin1String("pid")).toInt());
    const QString origin = ownRelay ? relayAddress : tunnel.value(QLatin1String("address")).toString();
    const QStringList pageArguments{
        ownRelay ? QStringLiteral("0") : QString::number(tunnel.value(QLatin1String("port")).toInt()),
        ownRelay ? QStringLiteral("-") : certificate};
    m_linkForm = QRegularExpression(QStringLiteral("^%1/#c=[A-Z2-9]{6}&k=[A-Za-z0-9_-]{22}$")
                                        .arg(QRegularExpression::escape(origin)));
    const auto page = [&](const QString &step, const QString &link,
                          const std::function<void(const QString &)> &whileRunning = {}) {
        return runPage(QStringList{step, link} + pageArguments, whileRunning);
    };

    // The relay's address opens the page over https at the tunnel's name (or over loopback), and a
    // WebSocket from it reaches the relay through the stand-in, which records the texts both ways.
    QString out = page(QStringLiteral("reach"), origin + QLatin1Char('/'));
    QVERIFY2(out.contains(QStringLiteral("secure context with WebCrypto\n"))
                 && out.contains(QStringLiteral("relay answered invalid_code\n"))
                 && out.endsWith(QStringLiteral("done\n")),
             qPrintable(out));
    const QList<Forwarded> reached = forwarded(capture);
    const auto sawText = [&](const char *way, const QJsonObject &text) {
        return std::any_of(reached.cbegin(), reached.cend(), [&](const Forwarded &f) {
            return f.dir == QLatin1String(way)
                && QJsonDocument::fromJson(f.text.toUtf8()).object() == text;
        });
    };
    QVERIFY2(sawText("toRelay", {{QStringLiteral("type"), QStringLiteral("pair_client")},
                                 {QStringLiteral("code"), QStringLiteral("AAAAAA")}})
                 && sawText("fromRelay", {{QStringLiteral("type"), QStringLiteral("error")},
                                          {QStringLiteral("reason"), QStringLiteral("invalid_code")}}),
             qPrintable(fileText(capture)));

    // A page with the code but another key is refused and shows nothing of the tab; the host then
    // pairs anew, under a new link.
    const QString first = linkFromSettings(app, QString(), row + QStringLiteral("-relay-card-1.png"));
    QVERIFY2(!first.isEmpty(), "no relay link in the settings");
    out = page(QStringLiteral("wrong-key"), first);
    QVERIFY2(out.contains(QStringLiteral("secure context with WebCrypto\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("refused, saw nothing\n"))
                 && out.endsWith(QStringLiteral("done\n")),
             qPrintable(out));

    // The new link pairs: the page types, the shell answers; then the stand-in sends the page's last
    // sealed text once more, which the host refuses (and the page is told so).
    const QString second = linkFromSettings(app, first, row + QStringLiteral("-relay-card-2.png"));
    QVERIFY2(!second.isEmpty(), "no new relay link after the refused page");
    bool replayed = false;
    out = page(QStringLiteral("pair"), second, [&](const QString &soFar) {
        if (!replayed && soFar.contains(QStringLiteral("replay now\n"))) {
            replayed = true;
            QVERIFY(::kill(standinPid, SIGUSR1) == 0);
        }
    });
    QVERIFY2(out.contains(QStringLiteral("saw 42\n"))
                 && out.contains(QStringLiteral("told disconnected\n"))
                 && out.endsWith(QStringLiteral("done\n")),
             qPrintable(out));
    // What came again was a sealed text of the page's.
    const QList<Forwarded> sent = forwarded(capture);
    QVERIFY2(std::any_of(
                 sent.cbegin(), sent.cend(),
                 [](const Forwarded &f) {
        return f.replayed && f.dir == QLatin1String("toRelay")
            && f.text.startsWith(QLatin1String("{\"s\":"));
                 }),
             qPrintable(fileText(capture).right(2000)));

    // After the refusal, and again after a phone that leaves, the settings show a new link that
    // pairs.
    QString previous = second;
    for (int round = 3; round <= 4; ++round) {
        const QString next = linkFromSettings(app, previous,
                                              row + QStringLiteral("-relay-card-%1.png").arg(round));
        QVERIFY2(!next.isEmpty(), qPrintable(QStringLiteral("no new relay link after ") + previous));
        out = page(QStringLiteral("leave"), next);
        QVERIFY2(out.contains(QStringLiteral("saw 42\n")) && out.endsWith(QStringLiteral("done\n")),
                 qPrintable(out));
        previous = next;
    }

    // Of every text that passed the tunnel (or, before the user's relay, every text it saw), none
    // holds the command or its answer.
    // The check finds them in a page's event as an unsealed relay would forward it.
    const auto plainEvent = [](const char *type, const QString &payload) {
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("type"), QLatin1String(type)},
                                      {QStringLiteral("payload"),
                                       QString::fromLatin1(payload.toUtf8().toBase64())}})
                .toJson(QJsonDocument::Compact));
    };
    QVERIFY(!leak(plainEvent("terminalInput", typed + QLatin1Char('\r'))).isEmpty());
    QVERIFY(!leak(plainEvent("terminalOutput", QStringLiteral("\r\n42\r\n$ "))).isEmpty());
    const QList<Forwarded> texts = forwarded(capture);
    QVERIFY(texts.size() > 10);
    int sealed = 0;
    for (const Forwarded &f : texts) {
        const QString why = leak(f.text);
        QVERIFY2(why.isEmpty(),
                 qPrintable(why + QStringLiteral(" | ") + f.dir + u' ' + f.text.left(300)));
        sealed += f.text.startsWith(QLatin1String("{\"s\":"));
    }
    QVERIFY(sealed > 0);

    QVERIFY(app.terminate(waitMs));
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_AppRelayPageEndToEnd>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_AppRelayPageEndToEnd.moc"
