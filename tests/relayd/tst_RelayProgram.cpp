/*
 * Runs the built relay program as a child process and drives it from the outside. initTestCase
 * first makes a certificate, its key and an owner-only token file in a temporary directory, and
 * installs that certificate in the default TLS configuration used by every later client. Each test
 * then starts its own RelayProcess with options naming those files and reads the chosen port from
 * its log. It talks to the relay through raw sockets, QNetworkAccessManager, raw WebSocket peers
 * or the app's RelayClient, and most tests end by requiring a clean exit on SIGTERM.
 */
#include "NetPeers.h"
#include "relayserver/ControlMessage.h"
#include "relay/RelayAddress.h"
#include "relay/RelayClient.h"
#include "relayserver/MobilePage.h"
#include "remote/SessionEvent.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace wendlark;

// The built wendlark-relay, started as a user would, on loopback with a certificate that each run
// makes with openssl for 127.0.0.1. Every peer trusts that certificate alone (it is added as a
// certificate authority of this process), so nothing here passes without real TLS.
class tst_RelayProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void healthAndPageOverHttps_data();
    void healthAndPageOverHttps();
    void hostAndPhonePairAndTextsPassBothWays();
    void aDeclaredProxyNamesEachClient_data();
    void aDeclaredProxyNamesEachClient();
    void onlyTheGivenTokenRegisters_data();
    void onlyTheGivenTokenRegisters();
    void overHttpsOnlyTheHttpsPageMayOpenASocket_data();
    void overHttpsOnlyTheHttpsPageMayOpenASocket();
    void plainHttpSaysOnlyLoopbackIsSecure();
    void listensOnTheFamiliesItIsGiven_data();
    void listensOnTheFamiliesItIsGiven();
    void badStartsExitTwoWithAMessage_data();
    void badStartsExitTwoWithAMessage();
    void helpExitsZero();

private:
    // Every generated file lives in the temporary directory, which is removed together with the
    // fixture.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    // The token every relay reads from the token file. It is also put in URL queries, and searched
    // for in logs and error output to show it is never printed.
    QString m_token = QStringLiteral("t0ken-for-the-relay-test_0123");
    // The default configuration whose CA list is only the generated certificate; initTestCase also
    // installs it process-wide.
    QSslConfiguration m_tls;
};

namespace {

// Path of the relay program, taken from the WENDLARK_RELAY_PROGRAM macro; initTestCase checks that
// the file exists.
const QString kProgram = QStringLiteral(WENDLARK_RELAY_PROGRAM);

// One wendlark-relay process; ended by SIGTERM, which must end it cleanly.
class RelayProcess {
public:
    explicit RelayProcess(const QStringList &arguments)
    {
        process.setProgram(kProgram);
        process.setArguments(arguments);
        // Channels are kept apart because the log lines the tests look for arrive on standard
        // error, while help text goes to standard output.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
    }
    ~RelayProcess()
    {
        // A process still running, for instance after a failed QVERIFY returned early, is killed
        // and reaped so it never outlives its test.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // The port from the log line that says where it serves; 0 when it never said.
    quint16 waitForPort()
    {
        // The pattern accepts the three listen forms the tests use. The lazy part skips the scheme
        // word, and the capture is the port the system picked for a listen port of 0.
        static const QRegularExpression serving(
            QStringLiteral("Serving .*? on (?:127\\.0\\.0\\.1|0\\.0\\.0\\.0|\\[::\\]):(\\d+)"));
        QRegularExpressionMatch match;
        // Standard error accumulates in log across polls, so a line split between two reads still
        // matches. The wait also stops when the process exits, as it does on a bad start.
        netpeers::waitUntil([&] {
            log += process.readAllStandardError();
            match = serving.match(QString::fromUtf8(log));
            return match.hasMatch() || process.state() == QProcess::NotRunning;
        });
        // A result of 0 covers both an exited process and a timed-out wait, and callers print the
        // log when that happens.
        return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    }

    bool terminateCleanly()
    {
        // On Unix, terminate sends SIGTERM. A crash, a timeout or a non-zero exit code all count
        // as not clean.
        process.terminate();
        if (!process.waitForFinished(netpeers::kWaitMs))
            return false;
        // The rest of standard error is appended, so tests can check what the relay logged over
        // its whole run, shutdown included.
        log += process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QProcess process;
    QByteArray log;
};

// GET /health over plain HTTP at `address`; true when the relay answered "ok".
bool healthAt(const QHostAddress &address, quint16 port)
{
    // Raw TCP is used so the caller picks the exact address family. No TLS is set up, so this
    // works only with relays started without a certificate.
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] {
        socket.write("GET /health HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    });
    socket.connectToHost(address, port);
    // Connection: close makes the relay drop the link after answering, which is what the wait
    // watches for. A refused connect also ends unconnected, with an empty answer and so false.
    netpeers::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    // The status line and the last bytes are checked, so any headers between them are accepted.
    return answer.startsWith("HTTP/1.1 200") && answer.endsWith("ok");
}

struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray cacheControl;
};

Answer get(const QUrl &url)
{
    // A fresh manager per request picks up the default TLS configuration that initTestCase
    // installed.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Declared after the manager, the owned reply is deleted before the manager goes out of scope.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    netpeers::waitUntil([&] { return reply->isFinished(); });
    Answer answer;
    // The status attribute is invalid when no HTTP answer came, for example after a failed
    // connection or handshake, and toInt then gives 0. The plain-HTTP check relies on that 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.cacheControl = reply->rawHeader("Cache-Control");
    return answer;
}

// A raw peer of the relay protocol, keeping what it receives.
class Peer {
public:
    Peer()
    {
        // The socket is the context object of both connections, so the lambdas cannot run after
        // the peer is gone.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &text) { texts.append(text); });
        QObject::connect(&socket, &QWebSocket::pong, &socket, [this] { ++pongs; });
    }
    // Through a proxy that names the client, when one is given.
    bool open(const QUrl &url, const QByteArray &forwardedFor = {})
    {
        QNetworkRequest request(url);
        // With --client-address-header given, the relay takes the client's address from this
        // header instead of the connection's loopback address.
        if (!forwardedFor.isEmpty())
            request.setRawHeader("X-Forwarded-For", forwardedFor);
        socket.open(request);
        // Returns false on a refused upgrade or a timeout, so the caller's QVERIFY fails there.
        return netpeers::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    // Every text sent before has been read by the relay once the pong is back.
    bool settle()
    {
        // Counting from the pongs seen so far means only the answer to this ping ends the wait.
        const int before = pongs;
        socket.ping();
        return netpeers::waitUntil([&] { return pongs > before; });
    }
    QWebSocket socket;
    QStringList texts;
    int pongs = 0;
};

} // namespace

void tst_RelayProgram::initTestCase()
{
    // Every test starts the program, so a missing build fails here once instead of in each test.
    QVERIFY(QFile::exists(kProgram));
    QVERIFY(m_dir.isValid());
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), path(QStringLiteral("key.pem")), QStringLiteral("-out"),
                   path(QStringLiteral("cert.pem")), QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // On failure, openssl's own error output becomes the test message.
    QVERIFY2(openssl.waitForFinished(30000) && openssl.exitCode() == 0,
             openssl.readAllStandardError().constData());

    // Exactly one certificate must be read back, or the trust set up below would be wrong.
    const auto chain = QSslCertificate::fromPath(path(QStringLiteral("cert.pem")));
    QCOMPARE(chain.size(), 1);
    m_tls = QSslConfiguration::defaultConfiguration();
    // setCaCertificates replaces the whole CA list, so the system's authorities are dropped along
    // with it.
    m_tls.setCaCertificates(chain);
    // Qt's WebSocket and HTTP clients, the app's relay client among them, take the default.
    QSslConfiguration::setDefaultConfiguration(m_tls);

    QFile token(path(QStringLiteral("token")));
    QVERIFY(token.open(QIODevice::WriteOnly));
    // The token is written with a trailing newline, as a text file would have it, while the tokens
    // in URLs carry none.
    token.write(m_token.toUtf8() + '\n');
    token.close();
    // Owner-only mode is needed because the relay refuses a token file that group or others can
    // read, as a row of badStartsExitTwoWithAMessage shows.
    QVERIFY(token.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
}

void tst_RelayProgram::healthAndPageOverHttps_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("cacheControl");
    // Health rows leave both header columns empty, and the test skips the header checks for them.
    QTest::newRow("health") << "/health" << QByteArray("ok") << QByteArray() << QByteArray();
    QTest::newRow("page") << "/" << MobilePage::html(MobilePage::Via::relay)
                          << QByteArray("text/html; charset=utf-8")
                          << QByteArray("no-cache, no-store, must-revalidate");
    QTest::newRow("sealed channel") << "/sealed-channel.js" << MobilePage::sealedChannelScript()
                                    << QByteArray("text/javascript; charset=utf-8")
                                    << QByteArray("no-cache, no-store, must-revalidate");
    QTest::newRow("service worker") << "/sw.js" << MobilePage::serviceWorkerScript()
                                    << QByteArray("text/javascript; charset=utf-8")
                                    << QByteArray("no-cache, no-store, must-revalidate");
}

void tst_RelayProgram::healthAndPageOverHttps()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, cacheControl);
    // Guards the expected data, so an empty body from MobilePage cannot match an empty reply and
    // pass.
    QVERIFY(!body.isEmpty());

    // Port 0 lets the system choose a free port, which waitForPort reads back from the log.
    RelayProcess relay({"--listen", "127.0.0.1:0", "--host-token-file", path("token"), "--tls-cert",
                        path("cert.pem"), "--tls-key", path("key.pem")});
    const quint16 port = relay.waitForPort();
    QVERIFY2(port != 0, relay.log.constData());
    // The log names the scheme, so this shows the relay took up TLS from the given files.
    QVERIFY(relay.log.contains("Serving https"));

    const Answer answer = get(QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(target)));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, body);
    if (!contentType.isEmpty()) {
        QCOMPARE(answer.contentType, contentType);
        QCOMPARE(answer.cacheControl, cacheControl);
    }
    // Plain HTTP on the TLS port reaches nothing.
    QCOMPARE(get(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port))).status, 0);
    QVERIFY2(relay.terminateCleanly(), relay.log.constData());
}

void tst_RelayProgram::aDeclaredProxyNamesEachClient_data()
{
    QTest::addColumn<QStringList>("proxyOption");
    QTest::addColumn<bool>("phonePairs");
    // The declared option names the header that Peer::open sets, so the relay sees each client's
    // own address.
    QTest::newRow("declared") << QStringList{"--client-address-header", "X-Forwarded-For"} << true;
    QTest::newRow("not declared: all loopback") << QStringList{} << false;
}

// A guesser spends its own share of failed pairings; a phone the proxy names as another client
// still pairs, while without the option both are loopback and the phone is refused unread.
void tst_RelayProgram::aDeclaredProxyNamesEachClient()
{
    QFETCH(QStringList, proxyOption);
    QFETCH(bool, phonePairs);
    RelayProcess relay(QStringList{"--listen", "127.0.0.1:0", "--host-token-file", path("token"),
                                   "--tls-cert", path("cert.pem"), "--tls-key", path("key.pem")}
                       + proxyOption);
    const quint16 port = relay.waitForPort();
    QVERIFY2(port != 0, relay.log.constData());
    const QUrl url(QStringLiteral("wss://127.0.0.1:%1/").arg(port));

    Peer host;
    // The host registers with the token in its query. Its first text is the prefix followed by the
    // pairing code.
    QVERIFY(host.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/?hostToken=%2").arg(port).arg(m_token))));
    host.socket.sendTextMessage(QString::fromUtf8(relaytext::registerHost));
    QVERIFY(netpeers::waitUntil([&] { return !host.texts.isEmpty(); }));
    const QString prefix = QString::fromUtf8(relaytext::hostRegisteredPrefix);
    QVERIFY(host.texts.first().startsWith(prefix));
    // The code is taken as the six characters right after the prefix.
    const QString code = host.texts.first().mid(prefix.size(), 6);
    // Six equal letters, chosen to differ from the real code's first character, can never be the
    // code.
    const QString wrong = code.startsWith(u'A') ? QStringLiteral("BBBBBB") : QStringLiteral("AAAAAA");

    // Ten wrong codes over two connections, the most one client is answered in a window.
    for (int connection = 0; connection < 2; ++connection) {
        Peer guesser;
        // Both guesser connections claim the same client address, so the relay counts their
        // failures together.
        QVERIFY(guesser.open(url, "203.0.113.9"));
        for (int i = 0; i < 5; ++i)
            guesser.socket.sendTextMessage(
                QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(wrong));
        QVERIFY(netpeers::waitUntil(
            [&] { return guesser.socket.state() == QAbstractSocket::UnconnectedState; }));
        // Five answers and then a close on each connection add up to ten failures for the one
        // named client.
        QCOMPARE(guesser.texts.size(), 5);
    }

    Peer phone;
    QVERIFY(phone.open(url, "198.51.100.7"));
    phone.socket.sendTextMessage(QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(code));
    // With the option, the phone's own address has no failures. Without it, the phone is the same
    // loopback client that already spent ten, so it is closed before any answer.
    if (phonePairs) {
        QVERIFY(netpeers::waitUntil([&] { return !phone.texts.isEmpty(); }));
        QCOMPARE(phone.texts.first(), QString::fromUtf8(relaytext::paired));
    } else {
        QVERIFY(netpeers::waitUntil(
            [&] { return phone.socket.state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY(phone.texts.isEmpty());
    }
    QVERIFY2(relay.terminateCleanly(), relay.log.constData());
}

void tst_RelayProgram::hostAndPhonePairAndTextsPassBothWays()
{
    RelayProcess relay({"--listen", "127.0.0.1:0", "--host-token-file", path("token"), "--tls-cert",
                        path("cert.pem"), "--tls-key", path("key.pem")});
    const quint16 port = relay.waitForPort();
    QVERIFY2(port != 0, relay.log.constData());

    // The app's relay client, given the address as a user pastes it into the settings.
    const QString pasted = QStringLiteral("https://127.0.0.1:%1/?hostToken=%2").arg(port).arg(m_token);
    RelayClient host;
    // A plain phone keeps this about the relay: every text passes unchanged.
    host.setAllowPlainPhones(true);
    QByteArrayList typed;
    host.setOnTerminalInput([&](const QByteArray &bytes) { typed.append(bytes); });
    // The pasted address is split the way the settings split it: the address without the token,
    // then the token.
    host.connectTo(relayAddressWithoutHostToken(pasted), relayHostToken(pasted));
    QVERIFY(netpeers::waitUntil(
        [&] { return host.status().kind() == RelayClientStatus::Kind::registered; }));
    // The code the relay assigned is read from the client's status, not from a raw text.
    const QString code = host.status().code();

    Peer phone;
    QVERIFY(phone.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/").arg(port))));
    // The phone sends the pairing message by hand, as the mobile page would.
    phone.socket.sendTextMessage(QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(code));
    // "paired", then the host's offer to seal.
    QVERIFY(netpeers::waitUntil([&] { return phone.texts.size() == 2; }));
    QCOMPARE(phone.texts.first(), QString::fromUtf8(relaytext::paired));
    QVERIFY(phone.texts.last().contains(u"seal_hello"));

    // Phone to host: keys typed on the phone reach the host's callback.
    const SessionEvent keys(1, EventType::TerminalInput, "echo hi\r", SessionEvent::timestampNow());
    // The encoded event is sent as one text frame, as a phone sends keystrokes.
    phone.socket.sendTextMessage(QString::fromUtf8(*keys.encode()));
    QVERIFY(netpeers::waitUntil([&] { return !typed.isEmpty(); }));
    QCOMPARE(typed, QByteArrayList{"echo hi\r"});
    // By the time the phone's input has arrived, the client reports itself as paired.
    QCOMPARE(host.status().kind(), RelayClientStatus::Kind::paired);

    // Host to phone: an event the host sends arrives unchanged.
    const SessionEvent output(2, EventType::TerminalOutput, "hi\r\n", SessionEvent::timestampNow(),
                              QStringLiteral("tab-1"));
    host.broadcast(output);
    QVERIFY(netpeers::waitUntil([&] { return phone.texts.size() == 3; }));
    // The third text follows paired and the seal offer, and it must decode to an event equal to
    // the one the host sent.
    QCOMPARE(SessionEvent::decode(phone.texts.at(2).toUtf8()), std::optional(output));

    QVERIFY2(relay.terminateCleanly(), relay.log.constData());
    // Neither the token nor the code is in what the relay logged.
    QVERIFY2(!relay.log.contains(m_token.toUtf8()), relay.log.constData());
    // The code is checked the same way as the token, since either one would let a reader of the
    // log pair or register.
    QVERIFY2(!relay.log.contains(code.toUtf8()), relay.log.constData());
}

void tst_RelayProgram::onlyTheGivenTokenRegisters_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("registers");
    QTest::newRow("the token") << "?hostToken=" + m_token << true;
    QTest::newRow("none") << "" << false;
    // Another token of the same length, with t changed to T, is refused, and so is one cut a
    // character short.
    QTest::newRow("another") << "?hostToken=" + QString(m_token).replace(u't', u'T') << false;
    QTest::newRow("cut short") << "?hostToken=" + m_token.chopped(1) << false;
}

void tst_RelayProgram::onlyTheGivenTokenRegisters()
{
    QFETCH(QString, query);
    QFETCH(bool, registers);
    RelayProcess relay({"--listen", "127.0.0.1:0", "--host-token-file", path("token"), "--tls-cert",
                        path("cert.pem"), "--tls-key", path("key.pem")});
    const quint16 port = relay.waitForPort();
    QVERIFY2(port != 0, relay.log.constData());

    Peer host;
    QVERIFY(host.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/%2").arg(port).arg(query))));
    host.socket.sendTextMessage(QString::fromUtf8(relaytext::registerHost));
    // Without settle, a missing reply could just be slow. After the pong, no text means the relay
    // refused.
    QVERIFY(host.settle());
    QCOMPARE(host.texts.size(), registers ? 1 : 0);
    // The message is built for an empty code and loses its last two characters, so only the part
    // before the code is compared and any assigned code matches.
    const QString registered = QString::fromUtf8(relaytext::hostRegistered(QString()));
    if (registers)
        QVERIFY(host.texts.first().startsWith(registered.chopped(2)));
    QVERIFY2(relay.terminateCleanly(), relay.log.constData());
}

void tst_RelayProgram::overHttpsOnlyTheHttpsPageMayOpenASocket_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("opens");
    // A request with no Origin header, as a non-browser client sends it, may open a socket.
    QTest::newRow("no page: the application's client") << QString() << true;
    // PORT is replaced with the relay's real port before the header is written.
    QTest::newRow("the relay's page") << QStringLiteral("https://127.0.0.1:PORT") << true;
    // Never served by a relay that speaks only TLS.
    QTest::newRow("the same address over http") << QStringLiteral("http://127.0.0.1:PORT") << false;
    QTest::newRow("another site") << QStringLiteral("https://example.com") << false;
}

void tst_RelayProgram::overHttpsOnlyTheHttpsPageMayOpenASocket()
{
    QFETCH(QString, origin);
    QFETCH(bool, opens);
    RelayProcess relay({"--listen", "127.0.0.1:0", "--host-token-file", path("token"), "--tls-cert",
                        path("cert.pem"), "--tls-key", path("key.pem")});
    const quint16 port = relay.waitForPort();
    QVERIFY2(port != 0, relay.log.constData());

    // The upgrade written by hand, so the answer's status is seen as it stands.
    QSslSocket socket;
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    QVERIFY(socket.waitForEncrypted(netpeers::kWaitMs));
    // The key header is a fixed value, since the answer's accept header is not checked here.
    QByteArray request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                       + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!origin.isNull())
        request += "Origin: " + origin.replace(u"PORT"_qs, QString::number(port)).toUtf8() + "\r\n";
    socket.write(request + "\r\n");
    QByteArray answer;
    QVERIFY(netpeers::waitUntil([&] {
        answer += socket.readAll();
        // Twelve bytes hold the status line up to and including the status code.
        return answer.size() >= 12;
    }));
    QCOMPARE(answer.left(12), opens ? QByteArray("HTTP/1.1 101") : QByteArray("HTTP/1.1 403"));
    QVERIFY2(relay.terminateCleanly(), relay.log.constData());
}

void tst_RelayProgram::plainHttpSaysOnlyLoopbackIsSecure()
{
    // Without --tls-cert and --tls-key, the relay serves plain HTTP and must log the
    // secure-context warning checked below.
    RelayProcess relay({"--listen", "127.0.0.1:0", "--host-token-file", path("token")});
    const quint16 port = relay.waitForPort();
    QVERIFY2(port != 0, relay.log.constData());
    QVERIFY2(relay.log.contains("only phones that reach the relay over loopback have a secure "
                                "context"),
             relay.log.constData());
    // Over plain HTTP the relay still serves the same page it serves over TLS.
    const Answer page = get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    QCOMPARE(page.status, 200);
    QCOMPARE(page.body, MobilePage::html(MobilePage::Via::relay));
    QVERIFY2(relay.terminateCleanly(), relay.log.constData());
}

void tst_RelayProgram::listensOnTheFamiliesItIsGiven_data()
{
    QTest::addColumn<QStringList>("listen");
    QTest::addColumn<bool>("ipv4");
    QTest::addColumn<bool>("ipv6");
    // Listening on [::] without --ipv6-only also accepts IPv4 clients.
    QTest::newRow("[::] takes both") << QStringList{"--listen", "[::]:0"} << true << true;
    QTest::newRow("0.0.0.0 takes IPv4 alone") << QStringList{"--listen", "0.0.0.0:0"} << true << false;
    QTest::newRow("[::] with --ipv6-only takes IPv6 alone")
        << QStringList{"--listen", "[::]:0", "--ipv6-only"} << false << true;
}

// An IPv4 client and an IPv6 one each ask for /health on loopback at the port the relay chose.
void tst_RelayProgram::listensOnTheFamiliesItIsGiven()
{
    QFETCH(QStringList, listen);
    QFETCH(bool, ipv4);
    QFETCH(bool, ipv6);
    // No TLS options are given, so the plain request in healthAt can be answered.
    RelayProcess relay(listen + QStringList{"--host-token-file", path("token")});
    const quint16 port = relay.waitForPort();
    QVERIFY2(port != 0, relay.log.constData());
    QCOMPARE(healthAt(QHostAddress(QHostAddress::LocalHost), port), ipv4);
    QCOMPARE(healthAt(QHostAddress(QHostAddress::LocalHostIPv6), port), ipv6);
    QVERIFY2(relay.terminateCleanly(), relay.log.constData());
}

void tst_RelayProgram::badStartsExitTwoWithAMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("tokenFileText");
    QTest::addColumn<int>("tokenFileMode");

    // All rows share one token-file path. The test rewrites it with the row's text and mode before
    // each start.
    const QString token = path("bad-token");
    const QByteArray good = m_token.toUtf8();
    const int privateMode = int(QFile::ReadOwner | QFile::WriteOwner);
    // With no arguments, the listen option is the first one reported missing.
    QTest::newRow("nothing") << QStringList{} << "--listen ADDRESS:PORT is required" << good
                             << privateMode;
    QTest::newRow("unknown option") << QStringList{"--listen", "127.0.0.1:0", "--verbose"}
                                    << "unknown option: --verbose" << good << privateMode;
    QTest::newRow("listen without a port")
        << QStringList{"--listen", "127.0.0.1", "--host-token-file", token}
        << "--listen wants ADDRESS:PORT" << good << privateMode;
    QTest::newRow("listen on a name")
        << QStringList{"--listen", "example.org:1", "--host-token-file", token}
        << "--listen wants ADDRESS:PORT" << good << privateMode;
    QTest::newRow("IPv6 alone on an IPv4 address")
        << QStringList{"--listen", "0.0.0.0:0", "--ipv6-only", "--host-token-file", token}
        << "--ipv6-only goes with --listen [::]:PORT" << good << privateMode;
    QTest::newRow("option without its value")
        << QStringList{"--listen", "127.0.0.1:0", "--host-token-file"}
        << "--host-token-file needs a value" << good << privateMode;
    QTest::newRow("no token file") << QStringList{"--listen", "127.0.0.1:0"}
                                   << "--host-token-file FILE is required" << good << privateMode;
    // Group and others get read access here, and only this row changes the mode.
    QTest::newRow("token file readable by others")
        << QStringList{"--listen", "127.0.0.1:0", "--host-token-file", token}
        << "is open to group or others" << good
        << int(privateMode | QFile::ReadGroup | QFile::ReadOther);
    QTest::newRow("token too short")
        << QStringList{"--listen", "127.0.0.1:0", "--host-token-file", token} << "at least 16 characters"
        << QByteArray("short\n") << privateMode;
    // A long token that contains spaces gets the same message as a short one.
    QTest::newRow("token with spaces")
        << QStringList{"--listen", "127.0.0.1:0", "--host-token-file", token} << "at least 16 characters"
        << QByteArray("sixteen chars or more") << privateMode;
    // This path is never created, so the relay cannot read it.
    QTest::newRow("missing token file")
        << QStringList{"--listen", "127.0.0.1:0", "--host-token-file", path("absent")} << "cannot read"
        << good << privateMode;
    QTest::newRow("certificate without key")
        << QStringList{"--listen", "127.0.0.1:0", "--host-token-file",
                       token,      "--tls-cert",  path("cert.pem")}
        << "--tls-cert and --tls-key go together" << good << privateMode;
    QTest::newRow("unreadable certificate")
        << QStringList{"--listen",   "127.0.0.1:0",      "--host-token-file", token,
                       "--tls-cert", path("absent.pem"), "--tls-key",         path("key.pem")}
        << "cannot read " + path("absent.pem") << good << privateMode;
    // The certificate file is given as the key, so the key check fails while the certificate reads
    // fine.
    QTest::newRow("key file is no key")
        << QStringList{"--listen",   "127.0.0.1:0",    "--host-token-file", token,
                       "--tls-cert", path("cert.pem"), "--tls-key",         path("cert.pem")}
        << "holds no unencrypted PEM private key" << good << privateMode;
    // Both options name the key file, so the certificate check is the one that fails.
    QTest::newRow("certificate file is no certificate")
        << QStringList{"--listen",   "127.0.0.1:0",   "--host-token-file", token,
                       "--tls-cert", path("key.pem"), "--tls-key",         path("key.pem")}
        << "holds no PEM certificate" << good << privateMode;
}

void tst_RelayProgram::badStartsExitTwoWithAMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(QByteArray, tokenFileText);
    QFETCH(int, tokenFileMode);

    // Truncate clears the previous row's text. The file is rewritten even for rows whose arguments
    // never name it.
    QFile token(path("bad-token"));
    QVERIFY(token.open(QIODevice::WriteOnly | QIODevice::Truncate));
    token.write(tokenFileText);
    token.close();
    QVERIFY(token.setPermissions(QFile::Permissions(tokenFileMode)));

    RelayProcess relay(arguments);
    // The relay must exit by itself; the destructor kills it only if it is still running.
    QVERIFY(relay.process.waitForFinished(netpeers::kWaitMs));
    const QString printed = QString::fromUtf8(relay.process.readAllStandardError());
    QCOMPARE(relay.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(relay.process.exitCode(), 2);
    QVERIFY2(printed.contains(message), qPrintable(printed));
    // No error message may echo the token, not even when the token file is rejected.
    QVERIFY2(!printed.contains(m_token), qPrintable(printed));
}

void tst_RelayProgram::helpExitsZero()
{
    RelayProcess relay({"--help"});
    QVERIFY(relay.process.waitForFinished(netpeers::kWaitMs));
    QCOMPARE(relay.process.exitCode(), 0);
    // Help goes to standard output, unlike the start errors, which go to standard error.
    const QByteArray printed = relay.process.readAllStandardOutput();
    QVERIFY(printed.startsWith("Usage: wendlark-relay --listen ADDRESS:PORT"));
    QVERIFY(printed.contains("--tls-cert FILE"));
}

QTEST_GUILESS_MAIN(tst_RelayProgram)
#include "tst_RelayProgram.moc"
