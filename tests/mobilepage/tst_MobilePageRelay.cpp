#include "NetPeers.h"
#include "net/SealedChannel.h"
#include "NodeScript.h"
#include "relayserver/ControlMessage.h"
#include "relayserver/RelayServer.h"
#include "relayserver/MobilePage.h"
#include "remote/RemoteServer.h"
#include "remote/SessionEvent.h"
#include "remote/SessionEventLog.h"
#include "remote/SessionListPayload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace wendlark;
using wendlark::test::NodeScript;

namespace {

const QString kSessionID = QStringLiteral("7D2C1E9A-0B5F-4C3E-9D61-2A8F4B7C1E01");

// Stands in for the application's end of the relay: it registers with the host token, and on
// "paired" opens the sealed channel with its secret, refusing (and leaving the relay) on any text
// that does not open. Once open it answers as the application does, sealed: its one session, then
// a screen that draws every key it opened, so what the page shows came through the channel.
class ScriptedHost {
public:
    ScriptedHost(const QUrl &hostUrl, QByteArray secret) : m_secret(std::move(secret))
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &text) { take(text); });
        QObject::connect(&socket, &QWebSocket::connected, &socket,
                         [this] { socket.sendTextMessage(QString::fromUtf8(relaytext::registerHost)); });
        socket.open(hostUrl);
    }

    bool waitForCode()
    {
        return netpeers::waitUntil([this] { return !code.isEmpty(); });
    }

    QWebSocket socket;
    QString code;
    // Every text the relay forwarded from the page after "paired", as it came.
    QStringList forwarded;
    QList<SessionEvent> opened;
    QByteArray typed;
    std::optional<SealedChannel::Refusal> refusal;

private:
    void take(const QString &text)
    {
        if (code.isEmpty()) {
            static const QRegularExpression registered(
                QStringLiteral(R"re(^\{"type":"host_registered","code":"(\w+)"\}$)re"));
            code = registered.match(text).captured(1);
            return;
        }
        if (text == QString::fromUtf8(relaytext::paired)) {
            socket.sendTextMessage(*m_channel.start(m_secret));
            return;
        }
        // The relay's own text when the page goes, read plain as the application reads it.
        if (text == QString::fromUtf8(relaytext::peerDisconnected))
            return;
        forwarded << text;
        if (refusal)
            return;
        const auto step = m_channel.take(text);
        switch (step.kind) {
        case SealedChannel::Step::Kind::handshake:
            if (!step.reply.isEmpty())
                socket.sendTextMessage(step.reply);
            if (m_channel.isOpen()) {
                send(EventType::SessionList,
                     SessionListPayload{{{kSessionID, QStringLiteral("build"), true}}}.encode());
                sendScreen();
            }
            return;
        case SealedChannel::Step::Kind::message: {
            const auto event = SessionEvent::decode(step.message.toUtf8());
            QVERIFY2(event, qPrintable(step.message));
            opened << *event;
            if (event->type() == EventType::TerminalInput) {
                typed += event->payload();
                sendScreen();
            }
            return;
        }
        case SealedChannel::Step::Kind::refused:
            refusal = step.refusal;
            socket.close();
            return;
        }
    }

    void send(EventType type, const QByteArray &payload)
    {
        const SessionEvent event(++m_sent, type, payload, SessionEvent::timestampNow(), kSessionID);
        socket.sendTextMessage(*m_channel.seal(QString::fromUtf8(*event.encode())));
    }

    // "host ready", then a prompt row for each line typed so far and one for the line being typed.
    void sendScreen()
    {
        QStringList rows{QStringLiteral("host ready")};
        for (const QByteArray &line : typed.split('\r'))
            rows << QStringLiteral("$ ") + QString::fromUtf8(line);
        QJsonArray lines;
        for (const QString &row : rows)
            lines.append(QJsonObject{{QStringLiteral("text"), row},
                                     {QStringLiteral("spans"),
                                      QJsonArray{QJsonObject{{QStringLiteral("len"), row.size()}}}}});
        const QJsonObject screen{{QStringLiteral("cols"), 40},
                                 {QStringLiteral("rows"), lines.size()},
                                 {QStringLiteral("lines"), lines}};
        send(EventType::TerminalScreen, QJsonDocument(screen).toJson(QJsonDocument::Compact));
    }

    QByteArray m_secret;
    SealedChannel m_channel{SealedChannel::Role::host};
    quint64 m_sent = 0;
};

struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

Answer get(quint16 port, const QByteArray &path)
{
    const QByteArray raw = netpeers::exchange(
        port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    Answer answer;
    const qsizetype split = raw.indexOf("\r\n\r\n");
    if (split < 0)
        return answer;
    const QList<QByteArray> head = raw.left(split).split('\n');
    answer.status = head.value(0).split(' ').value(1).toInt();
    for (const QByteArray &line : head)
        if (line.toLower().startsWith("content-type:"))
            answer.contentType = line.mid(line.indexOf(':') + 1).trimmed();
    answer.body = raw.mid(split + 4);
    return answer;
}

} // namespace

// The phone's page as the relay serves it, in headless Chromium, against a real relay on loopback
// and a host that speaks the sealed channel: it pairs from the link or the form and then shows
// and drives the host's screen with nothing plain on the way; it tells why when the pairing ends.
// And both servers serve the channel's script, each marking the page with where it came from.
class tst_MobilePageRelay : public QObject {
    Q_OBJECT

private slots:
    void pageServedByEachServer_data();
    void pageServedByEachServer();
    void pagePairsThroughTheRelay_data();
    void pagePairsThroughTheRelay();
};

void tst_MobilePageRelay::pageServedByEachServer_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("mark");
    const QByteArray page = "text/html; charset=utf-8";
    const QByteArray script = "text/javascript; charset=utf-8";
    const QByteArray channel = MobilePage::sealedChannelScript();
    QTest::newRow("relay page") << true << QByteArray("/") << page
                                << MobilePage::html(MobilePage::Via::relay)
                                << QByteArray(R"(<html lang="en" data-via="relay">)");
    QTest::newRow("local page") << false << QByteArray("/") << page
                                << MobilePage::html(MobilePage::Via::local)
                                << QByteArray(R"(<html lang="en" data-via="local">)");
    QTest::newRow("relay script") << true << QByteArray("/sealed-channel.js") << script << channel
                                  << QByteArray("global.SealedChannel = SealedChannel;");
    QTest::newRow("local script") << false << QByteArray("/sealed-channel.js") << script << channel
                                  << QByteArray("global.SealedChannel = SealedChannel;");
    // The service worker lies at the root of both, so a page on either may register it for "/".
    const QByteArray worker = MobilePage::serviceWorkerScript();
    QTest::newRow("relay worker") << true << QByteArray("/sw.js") << script << worker
                                  << QByteArray("notificationclick");
    QTest::newRow("local worker") << false << QByteArray("/sw.js") << script << worker
                                  << QByteArray("notificationclick");
}

void tst_MobilePageRelay::pageServedByEachServer()
{
    QFETCH(bool, relay);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, mark);

    RelayServer relayServer;
    SessionEventLog log;
    RemoteServer::Options options;
    options.address = QHostAddress(QHostAddress::LocalHost);
    options.advertise = false;
    RemoteServer localServer(&log, "AbCdEfGhIjKlMnOpQrStUv", options);
    const int port = relay ? relayServer.start().value_or(0) : localServer.start().value_or(0);
    QVERIFY(port > 0);

    const Answer answer = get(quint16(port), path);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.contentType, contentType);
    QCOMPARE(answer.body, body);
    QVERIFY2(answer.body.contains(mark), answer.body.left(200).constData());
    // The two pages differ in that one mark alone.
    QCOMPARE(
        MobilePage::html(MobilePage::Via::relay).replace(R"(data-via="relay")", R"(data-via="local")"),
        MobilePage::html(MobilePage::Via::local));
}

void tst_MobilePageRelay::pagePairsThroughTheRelay_data()
{
    // How the page gets the code and key (a link, or the form's short text), whether the key is
    // the host's, what the page does, and how the host ends.
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("rightKey");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<std::optional<SealedChannel::Refusal>>("refusal");
    QTest::addColumn<QString>("shown");
    using R = SealedChannel::Refusal;
    QTest::newRow("link") << "link" << true << "paired" << std::optional<R>()
                          << "screen: host ready | $ ls | $\n";
    QTest::newRow("form") << "form" << true << "form" << std::optional<R>()
                          << "screen: host ready | $ ls | $\n";
    QTest::newRow("wrong key") << "link" << false << "ended" << std::optional(R::wrongSecret)
                               << "status: Disconnected\ndetail: Your computer refused this phone";
    QTest::newRow("code alone")
        << "code" << true << "ended" << std::optional(R::notOurs)
        << "status: Disconnected\ndetail: Your computer refused this phone without the key";
    QTest::newRow("unknown code")
        << "bogus" << true << "ended" << std::optional<R>()
        << "status: Code not accepted\ndetail: The code is wrong or already used.";
}

void tst_MobilePageRelay::pagePairsThroughTheRelay()
{
    QFETCH(QString, given);
    QFETCH(bool, rightKey);
    QFETCH(QString, kind);
    QFETCH(std::optional<SealedChannel::Refusal>, refusal);
    QFETCH(QString, shown);
    if (NodeScript::program().isEmpty())
        QSKIP("Node is missing; scripts/install-deps installs it");

    RelayServer relay;
    const int port = relay.start().value_or(0);
    QVERIFY(port > 0);
    const QByteArray secret = SealedChannel::makeSecret();
    ScriptedHost host(QUrl(QStringLiteral("ws://127.0.0.1:%1/?%2=%3")
                               .arg(port)
                               .arg(QLatin1String(relaytext::hostTokenParameter), relay.hostToken())),
                      secret);
    QVERIFY(host.waitForCode());

    const QString key = SealedChannel::secretForLink(rightKey ? secret : SealedChannel::makeSecret());
    QString address = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    QString formText;
    if (given == QLatin1String("link"))
        address += QStringLiteral("#c=%1&k=%2").arg(host.code, key);
    else if (given == QLatin1String("code"))
        address += QStringLiteral("#c=%1").arg(host.code.toLower());
    else if (given == QLatin1String("bogus"))
        address += QStringLiteral("#c=%1&k=%2")
                       .arg(host.code == QLatin1String("ZZ22ZZ") ? QStringLiteral("YY33YY")
                                                                 : QStringLiteral("ZZ22ZZ"),
                            key);
    else
        formText = host.code + u'-' + key;

    NodeScript browser;
    QVERIFY(browser.start(QStringLiteral(PAGE_RELAY_SCRIPT),
                          {address, kind, NodeScript::modulesDir(), formText}));
    // The relay and the host answer on this thread, so the event loop runs while the browser works.
    QVERIFY(browser.waitForEnd(90000));
    const QString out = browser.output();
    if (browser.skipped())
        QSKIP(qPrintable(out.trimmed()));
    QVERIFY2(browser.succeeded(), qPrintable(out));
    QVERIFY2(out.contains(shown), qPrintable(out));
    if (kind == QLatin1String("form")) {
        QVERIFY2(out.contains(
                     QStringLiteral("asked: Enter the code and key shown in Wendlark's settings.\n")),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("nonsense: That is not a code and key")), qPrintable(out));
    }

    // What the host saw.
    QCOMPARE(host.refusal, refusal);
    if (kind == QLatin1String("ended")) {
        QVERIFY(host.opened.isEmpty());
        return;
    }
    QCOMPARE(host.typed, QByteArray("ls\r"));
    QVERIFY(!host.opened.isEmpty());
    // The page says first that it draws screens only, so the host sends it no raw output.
    QVERIFY(host.opened.size() >= 2);
    QCOMPARE(host.opened.at(0).type(), EventType::ScreensOnly);
    QCOMPARE(host.opened.at(1).type(), EventType::TerminalResize);
    // Through the relay went the two handshake texts and sealed ones, nothing plain.
    static const QRegularExpression sealed(QStringLiteral(R"(^\{"s":"[A-Za-z0-9+/=]+"\}$)"));
    QVERIFY(host.forwarded.size() > 2);
    QVERIFY2(host.forwarded.at(0).startsWith(QLatin1String(R"({"type":"seal_hello")")),
             qPrintable(host.forwarded.at(0)));
    QVERIFY2(host.forwarded.at(1).startsWith(QLatin1String(R"({"type":"seal_proof")")),
             qPrintable(host.forwarded.at(1)));
    for (const QString &text : host.forwarded.mid(2))
        QVERIFY2(sealed.match(text).hasMatch(), qPrintable(text));
}

QTEST_GUILESS_MAIN(tst_MobilePageRelay)
#include "tst_MobilePageRelay.moc"
