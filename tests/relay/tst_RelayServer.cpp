/*
 * Runs a RelayServer in-process on loopback and drives it with QWebSocket peers and raw TCP
 * clients, checking health answers, pairing, relaying, role and code timeouts, per-connection and
 * per-address limits, Origin checks, forged relay texts, shutdown and log contents. Peer keeps
 * every text, binary count, pong and closure it sees, and Relay starts a server with chosen
 * limits, clock and proxy header and builds its URLs. registerHost and pairUp chain these two to
 * reach a registered or paired state, which each test then probes. The log tests route Qt messages
 * through keepLogLine by way of two globals, which a scope guard resets before the test ends.
 */
#include "NetPeers.h"
#include "relayserver/ControlMessage.h"
#include "relayserver/RelayServer.h"
#include "RelayPhone.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QNetworkRequest>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <memory>

using namespace wendlark;
using wendlark::test::codeWithdrawnAfterHostLeft;

// The embedded relay end to end, with Qt's WebSocket client as host and phones. "Nothing arrived"
// is shown after a marker: a ping, whose pong the relay sends only after it has handled, and
// answered, everything the peer sent before it; or a text relayed through the pair.
class tst_RelayServer : public QObject {
    Q_OBJECT

private slots:
    // Each _data slot fills rows for the slot of the same name without the suffix, and QTest runs
    // that slot once per row.
    void healthAnswerIsExact_data();
    void healthAnswerIsExact();
    void phoneHearsPairedBeforeAnyHostText();
    void textsAreRelayedUnchangedAndInOrder();
    void hostTextsBeforePairingAreDropped();
    void binaryIsNeverRelayedNorAnswered();
    void twoHostsEachWithItsOwnPhone();
    void racingPhonesPairOnce();
    void peerLossLeavesTheSurvivorOpenAndDeaf_data();
    void peerLossLeavesTheSurvivorOpenAndDeaf();
    void survivorLeavingSparesThePairThatReusedItsCode();
    void onlyTheHostTokenRegisters_data();
    void onlyTheHostTokenRegisters();
    void expiredCodeIsWithdrawnAndItsHostClosed();
    void leavingHostWithdrawsItsCode();
    void failedPairingsPerConnection_data();
    void failedPairingsPerConnection();
    void overLargeMessageEndsItsConnection_data();
    void overLargeMessageEndsItsConnection();
    void silentConnectionIsClosedAfterTheRoleTimeout();
    void roleDeadlineIsNotMovedByWhatIsSent_data();
    void roleDeadlineIsNotMovedByWhatIsSent();
    void onlyTheRelaysOwnPageMayOpenASocket_data();
    void onlyTheRelaysOwnPageMayOpenASocket();
    void phoneCannotSpeakForTheRelay_data();
    void phoneCannotSpeakForTheRelay();
    void stopEndsEveryConnection();
    void codesAndTokensStayOutOfInfoLogs();
    void guessingIsBoundedPerClientThenRelayWide_data();
    void guessingIsBoundedPerClientThenRelayWide();
};

namespace {

// The relay's control texts as QStrings, so they can be sent with sendTextMessage and compared
// directly with what Peer collects.
const QString kRegisterHost = QString::fromUtf8(relaytext::registerHost);
const QString kPaired = QString::fromUtf8(relaytext::paired);
const QString kInvalidCode = QString::fromUtf8(relaytext::invalidCode);
const QString kPeerDisconnected = QString::fromUtf8(relaytext::peerDisconnected);

// The code is put into the JSON as it stands, with no escaping, so it must hold no quote or
// backslash; the tests only pass codes built from letters and digits.
QString pairClient(const QString &code)
{
    return QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(code);
}

// A code in the alphabet that no host of these tests holds unless it draws it (1 in 2^30).
const QString kBogusCode = QStringLiteral("ZZ22ZZ");

// Qt's WebSocket client, keeping everything it receives.
const QByteArray kProxyHeader = "X-Forwarded-For";

// Peer is neither copyable nor safely movable: its QWebSocket is a QObject, and the lambdas in the
// constructor capture this.
class Peer {
public:
    // Each connection uses the socket itself as context, so no handler can outlive the member
    // whose state it writes.
    Peer()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &text) { texts.append(text); });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, &socket,
                         [this](const QByteArray &) { ++binaries; });
        QObject::connect(&socket, &QWebSocket::pong, &socket,
                         [this](quint64, const QByteArray &payload) { pongs.append(payload); });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] { closed = true; });
        // An error counts as a closure only once the socket is unconnected, so a refused open ends
        // open()'s wait at once, while an error on a live socket leaves closed false.
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &socket,
                         [this] {
            if (socket.state() == QAbstractSocket::UnconnectedState)
                closed = true;
        });
    }

    // A client named by the proxy header, when given.
    bool open(const QUrl &url, const QByteArray &client = {})
    {
        // open waits until the socket connects or closes, and returns false both on a timeout and
        // on a closure that comes before the connection.
        QNetworkRequest request(url);
        if (!client.isEmpty())
            request.setRawHeader(kProxyHeader, client);
        socket.open(request);
        return netpeers::waitUntil([this] { return isOpen() || closed; }) && !closed;
    }
    bool isOpen() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QString &text) { socket.sendTextMessage(text); }
    // The count includes every text received so far, so callers pass the earlier size plus the
    // number they expect.
    bool waitTexts(qsizetype count, int timeoutMs = netpeers::kWaitMs)
    {
        return netpeers::waitUntil([&] { return texts.size() >= count; }, timeoutMs);
    }
    bool waitClosed(int timeoutMs = netpeers::kWaitMs)
    {
        return netpeers::waitUntil([this] { return closed; }, timeoutMs);
    }
    // True once the relay has handled everything sent before, and its answers are in.
    bool roundTrip()
    {
        // The tag is unique within this Peer, so a late pong from an earlier ping cannot satisfy
        // this wait.
        const QByteArray tag = QByteArray::number(++m_pings);
        socket.ping(tag);
        return netpeers::waitUntil([&] { return pongs.contains(tag); });
    }

    QWebSocket socket;
    QStringList texts;
    int binaries = 0;
    QByteArrayList pongs;
    bool closed = false;

private:
    int m_pings = 0;
};

// Wraps a RelayServer started in the constructor; an empty Options member means the server's
// default is used.
struct Relay {
    explicit Relay(const RelayServerLimits &limits = {}, std::function<qint64()> nowMs = {},
                   const QByteArray &proxyHeader = {})
    {
        RelayServer::Options options;
        options.limits = limits;
        options.nowMs = std::move(nowMs);
        options.clientAddressHeader = proxyHeader;
        server = std::make_unique<RelayServer>(options);
        // A failed start leaves port 0, which the tests catch with relay.port > 0 or by the peers
        // failing to open.
        port = server->start().value_or(0);
    }

    QUrl url(const QString &query = {}) const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/%2").arg(port).arg(query));
    }
    QUrl hostUrl() const
    {
        // Builds the URL that grants the host role: the token parameter name from relaytext, then
        // the server's current token.
        return url(u'?' + QLatin1String(relaytext::hostTokenParameter) + u'=' + server->hostToken());
    }

    std::unique_ptr<RelayServer> server;
    int port = 0;
};

QByteArray guesserAddress(int index)
{
    return "203.0.113." + QByteArray::number(index + 1);
}

// Registers over an open connection; the code, or empty when the answer was not a registration.
QString registerHost(Peer &host)
{
    // The answer is read by position, so texts the host received earlier cannot be mistaken for
    // the registration answer.
    const qsizetype before = host.texts.size();
    host.send(kRegisterHost);
    if (!host.waitTexts(before + 1))
        return {};
    // The class leaves out I, O, 0 and 1, which gives 32 symbols; on any mismatch captured(1) is
    // empty, and that empty string is the failure signal.
    static const QRegularExpression shape(
        QStringLiteral(R"re(^\{"type":"host_registered","code":"([A-HJ-NP-Z2-9]{6})"\}$)re"));
    return shape.match(host.texts.at(before)).captured(1);
}

// Host and phone joined through the relay; the code, or empty.
QString pairUp(const Relay &relay, Peer &host, Peer &phone)
{
    // The phone opens only when it has a code to present, as within a short role timeout.
    if (!host.open(relay.hostUrl()))
        return {};
    // An empty code means the relay did not register the host, and the phone is then never opened.
    const QString code = registerHost(host);
    if (code.isEmpty() || !phone.open(relay.url()))
        return {};
    // Both sizes are taken before the phone sends, so the next text on each side must be the
    // paired notice.
    const qsizetype hostBefore = host.texts.size();
    const qsizetype phoneBefore = phone.texts.size();
    phone.send(pairClient(code));
    if (!phone.waitTexts(phoneBefore + 1) || !host.waitTexts(hostBefore + 1))
        return {};
    // Each side must hear paired as its very next text, not merely somewhere among later ones.
    if (phone.texts.at(phoneBefore) != kPaired || host.texts.at(hostBefore) != kPaired)
        return {};
    return code;
}

// Relays a text from one side and waits for it on the other.
bool relayed(Peer &from, Peer &to, const QString &text)
{
    // Only the next text is checked, so any unexpected text reaching `to` first makes this false.
    const qsizetype before = to.texts.size();
    from.send(text);
    return to.waitTexts(before + 1) && to.texts.at(before) == text;
}

// Compared byte for byte, so any extra header or body byte from the relay fails the health tests.
const QByteArray kHealthAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// A QtMessageHandler is a plain function pointer and can capture nothing, so the list and the
// chained handler are passed through globals.
QStringList *g_logLines = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void keepLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only the relay's categories are kept, each prefixed with its numeric QtMsgType so tests can
    // check the level; every message is still passed on to the earlier handler.
    if (g_logLines && context.category && QByteArrayView(context.category).startsWith("com.wendlark."))
        g_logLines->append(QString::number(int(type)) + u' ' + message);
    g_previousHandler(type, context, message);
}

} // namespace

void tst_RelayServer::healthAnswerIsExact_data()
{
    QTest::addColumn<QByteArray>("request");
    // One row closes explicitly with HTTP/1.1 and one uses HTTP/1.0 with no headers at all; both
    // must get the same bytes back.
    QTest::newRow("HTTP/1.1, closing") << QByteArray("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                     "Connection: close\r\n\r\n");
    QTest::newRow("HTTP/1.0") << QByteArray("GET /health HTTP/1.0\r\n\r\n");
}

void tst_RelayServer::healthAnswerIsExact()
{
    QFETCH(QByteArray, request);
    Relay relay;
    QVERIFY(relay.port > 0);
    // port() must report the same port that start() returned.
    QCOMPARE(relay.server->port(), relay.port);
    QCOMPARE(netpeers::exchange(quint16(relay.port), request), kHealthAnswer);
    // And while a pair is being relayed.
    Peer host, phone;
    // The health path is checked again on the same port while a WebSocket pair is live there.
    QVERIFY(!pairUp(relay, host, phone).isEmpty());
    QCOMPARE(netpeers::exchange(quint16(relay.port), request), kHealthAnswer);
}

void tst_RelayServer::phoneHearsPairedBeforeAnyHostText()
{
    Relay relay;
    Peer host, phone;
    // The host answers "paired" at once, as the application's client does with its session list.
    QObject::connect(&host.socket, &QWebSocket::textMessageReceived, &host.socket,
                     [&](const QString &text) {
        if (text == kPaired)
            host.send(QStringLiteral("first"));
    });
    QVERIFY(!pairUp(relay, host, phone).isEmpty());
    QVERIFY(phone.waitTexts(2));
    // The phone's first text must be paired even though the host sent "first" the moment it heard
    // paired.
    QCOMPARE(phone.texts, (QStringList{kPaired, QStringLiteral("first")}));
    // The host holds only its registration and paired: nothing of its own came back to it.
    QCOMPARE(host.texts.size(), 2);
}

void tst_RelayServer::textsAreRelayedUnchangedAndInOrder()
{
    Relay relay;
    Peer host, phone;
    QVERIFY(!pairUp(relay, host, phone).isEmpty());
    // The texts cover JSON, non-JSON, whitespace, non-ASCII including a character outside the BMP,
    // the relay's own control texts, and one of 512 KiB plus one character.
    const QStringList texts{
        QStringLiteral(R"({"id":1,"type":"terminalOutput","payload":"aGk=","timestamp":1.5})"),
        QStringLiteral("not json at all"),
        QStringLiteral("  spaced  \n"),
        QString::fromUtf8("h\u00e9llo \u2713 \U0001F600"),
        // Control texts from a paired side are data, relayed like any other.
        kRegisterHost,
        pairClient(QStringLiteral("ABCDEF")),
        QString(512 * 1024, u'x') + u'!',
        QStringLiteral("last"),
    };
    // Both directions send interleaved in one burst, so order is checked per direction while the
    // two streams cross.
    for (const QString &text : texts) {
        host.send(QStringLiteral("h:") + text);
        phone.send(QStringLiteral("p:") + text);
    }
    // The phone expects paired plus every host text; the host expects its registration and paired
    // plus every phone text.
    QVERIFY(phone.waitTexts(1 + texts.size()));
    QVERIFY(host.waitTexts(2 + texts.size()));
    QStringList fromHost, fromPhone;
    for (const QString &text : texts) {
        fromHost.append(QStringLiteral("h:") + text);
        fromPhone.append(QStringLiteral("p:") + text);
    }
    QCOMPARE(phone.texts.mid(1), fromHost);
    QCOMPARE(host.texts.mid(2), fromPhone);
}

void tst_RelayServer::hostTextsBeforePairingAreDropped()
{
    Relay relay;
    Peer host, phone;
    QVERIFY(host.open(relay.hostUrl()));
    const QString code = registerHost(host);
    QVERIFY(!code.isEmpty());
    // These go out after registration but before any phone joins.
    host.send(QStringLiteral("early"));
    host.send(QStringLiteral(R"({"type":"terminalOutput"})"));
    // Waiting for the pong ensures the relay has handled both early texts before the phone exists,
    // so they cannot race into the pair.
    QVERIFY(host.roundTrip());

    QVERIFY(phone.open(relay.url()));
    phone.send(pairClient(code));
    QVERIFY(phone.waitTexts(1));
    QVERIFY(relayed(host, phone, QStringLiteral("marker")));
    // Only paired and the marker arrive, so the early texts were dropped rather than held for a
    // later phone.
    QCOMPARE(phone.texts, (QStringList{kPaired, QStringLiteral("marker")}));
}

void tst_RelayServer::binaryIsNeverRelayedNorAnswered()
{
    Relay relay;
    Peer host, phone;
    QVERIFY(!pairUp(relay, host, phone).isEmpty());
    // Binary frames from both sides of a live pair, one of them carrying register_host's bytes.
    host.socket.sendBinaryMessage("binary from the host");
    phone.socket.sendBinaryMessage(relaytext::registerHost.toByteArray());
    QVERIFY(relayed(host, phone, QStringLiteral("marker to phone")));
    QVERIFY(relayed(phone, host, QStringLiteral("marker to host")));
    QCOMPARE(phone.binaries, 0);
    QCOMPARE(host.binaries, 0);
    // The phone has paired and its marker; the host has its registration, paired and its marker,
    // so no binary frame produced a text.
    QCOMPARE(phone.texts.size(), 2);
    QCOMPARE(host.texts.size(), 3);

    // Binary control texts give no role: the connection still has none after them.
    Peer stranger;
    // The stranger carries the host token, so a register_host sent as text would register it; only
    // the binary frames are tested here.
    QVERIFY(stranger.open(relay.hostUrl()));
    stranger.socket.sendBinaryMessage(relaytext::registerHost.toByteArray());
    stranger.socket.sendBinaryMessage(pairClient(kBogusCode).toUtf8());
    QVERIFY(stranger.roundTrip());
    QVERIFY(stranger.texts.isEmpty());
    // A text pairing request is answered with invalid code, which shows the connection still has
    // no role.
    stranger.send(pairClient(kBogusCode));
    QVERIFY(stranger.waitTexts(1));
    QCOMPARE(stranger.texts, QStringList{kInvalidCode});
}

void tst_RelayServer::twoHostsEachWithItsOwnPhone()
{
    Relay relay;
    Peer host1, host2, phone1, phone2;
    // All four connect before any registration, so the codes are drawn while every socket is open.
    QVERIFY(host1.open(relay.hostUrl()) && host2.open(relay.hostUrl()));
    QVERIFY(phone1.open(relay.url()) && phone2.open(relay.url()));
    const QString code1 = registerHost(host1);
    const QString code2 = registerHost(host2);
    QVERIFY(!code1.isEmpty() && !code2.isEmpty());
    QVERIFY(code1 != code2);

    // The second host pairs first, showing that pairing follows the code and not the order of
    // registration.
    phone2.send(pairClient(code2));
    QVERIFY(phone2.waitTexts(1) && host2.waitTexts(2));
    phone1.send(pairClient(code1));
    QVERIFY(phone1.waitTexts(1) && host1.waitTexts(2));

    QVERIFY(relayed(host1, phone1, QStringLiteral("host 1 to its phone")));
    QVERIFY(relayed(host2, phone2, QStringLiteral("host 2 to its phone")));
    QVERIFY(relayed(phone1, host1, QStringLiteral("phone 1 to its host")));
    QVERIFY(relayed(phone2, host2, QStringLiteral("phone 2 to its host")));
    QCOMPARE(phone1.texts, (QStringList{kPaired, QStringLiteral("host 1 to its phone")}));
    QCOMPARE(phone2.texts, (QStringList{kPaired, QStringLiteral("host 2 to its phone")}));
    // mid(1) skips each host's registration text.
    QCOMPARE(host1.texts.mid(1), (QStringList{kPaired, QStringLiteral("phone 1 to its host")}));
    QCOMPARE(host2.texts.mid(1), (QStringList{kPaired, QStringLiteral("phone 2 to its host")}));
}

void tst_RelayServer::racingPhonesPairOnce()
{
    Relay relay;
    Peer host, phone1, phone2;
    QVERIFY(host.open(relay.hostUrl()));
    QVERIFY(phone1.open(relay.url()) && phone2.open(relay.url()));
    const QString code = registerHost(host);
    QVERIFY(!code.isEmpty());
    // Both requests for the same code are sent back to back, so they reach the relay close
    // together.
    phone1.send(pairClient(code));
    phone2.send(pairClient(code));
    // The host expects two texts, its registration and a single paired.
    QVERIFY(phone1.waitTexts(1) && phone2.waitTexts(1) && host.waitTexts(2));
    const QStringList answers{phone1.texts.first(), phone2.texts.first()};
    QCOMPARE(answers.count(kPaired), 1);
    QCOMPARE(answers.count(kInvalidCode), 1);
    Peer &winner = phone1.texts.first() == kPaired ? phone1 : phone2;
    QVERIFY(relayed(host, winner, QStringLiteral("to the winner")));
    // After the pong the host still has two texts, so the losing phone's attempt never reached it.
    QVERIFY(host.roundTrip());
    QCOMPARE(host.texts.size(), 2);
}

void tst_RelayServer::peerLossLeavesTheSurvivorOpenAndDeaf_data()
{
    QTest::addColumn<bool>("hostLeaves");
    QTest::newRow("the host leaves") << true;
    QTest::newRow("the phone leaves") << false;
}

void tst_RelayServer::peerLossLeavesTheSurvivorOpenAndDeaf()
{
    QFETCH(bool, hostLeaves);
    Relay relay;
    Peer host, phone;
    // Both with the token, so that a register_host of the survivor would count if it were read.
    QVERIFY(phone.open(relay.hostUrl()));
    QVERIFY(host.open(relay.hostUrl()));
    const QString code = registerHost(host);
    QVERIFY(!code.isEmpty());
    phone.send(pairClient(code));
    QVERIFY(phone.waitTexts(1) && host.waitTexts(2));
    // A second registered host, still waiting, shows whether anything the survivor sends reaches
    // it or claims its code.
    Peer other;
    QVERIFY(other.open(relay.hostUrl()));
    const QString otherCode = registerHost(other);
    QVERIFY(!otherCode.isEmpty());

    Peer &leaver = hostLeaves ? host : phone;
    Peer &survivor = hostLeaves ? phone : host;
    const qsizetype heard = survivor.texts.size();
    leaver.socket.close();
    QVERIFY(survivor.waitTexts(heard + 1));
    QCOMPARE(survivor.texts.at(heard), kPeerDisconnected);

    // Its pair has ended: nothing it sends is relayed, read as a control text or answered.
    survivor.send(QStringLiteral("later"));
    survivor.send(kRegisterHost);
    survivor.send(pairClient(code));
    survivor.send(pairClient(otherCode));
    QVERIFY(survivor.roundTrip());
    // After the pong only peer_disconnected has arrived, so none of the four got an answer.
    QCOMPARE(survivor.texts.size(), heard + 1);
    QVERIFY(survivor.isOpen());
    // The other host still holds only its registration text: the survivor's request with otherCode
    // did not pair with it.
    QVERIFY(other.roundTrip());
    QCOMPARE(other.texts.size(), 1);

    // The old code is spent; the other host's code still waits for its phone.
    Peer late;
    // In one connection, the spent code is refused and the live code then pairs, giving exactly
    // invalid code followed by paired.
    QVERIFY(late.open(relay.url()));
    late.send(pairClient(code));
    late.send(pairClient(otherCode));
    QVERIFY(late.waitTexts(2));
    QCOMPARE(late.texts, (QStringList{kInvalidCode, kPaired}));
}

void tst_RelayServer::survivorLeavingSparesThePairThatReusedItsCode()
{
    // Every registration draws the same code while it is free.
    RelayServer::Options options;
    // A constant draw makes every registration get the same code while that code is free, so a
    // later host can be handed the code an earlier pair used.
    options.random = [] { return quint32(7); };
    RelayServer server(options);
    const int port = server.start().value_or(0);
    QVERIFY(port > 0);
    const QUrl phoneUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port));
    const QUrl hostUrl(QStringLiteral("ws://127.0.0.1:%1/?%2=%3")
                           .arg(port)
                           .arg(QLatin1String(relaytext::hostTokenParameter), server.hostToken()));

    Peer host1, phone1, host2, phone2;
    QVERIFY(host1.open(hostUrl) && phone1.open(phoneUrl));
    const QString code = registerHost(host1);
    // The fixed draw must yield this exact code.
    QCOMPARE(code, QStringLiteral("HHHHHH"));
    phone1.send(pairClient(code));
    QVERIFY(host1.waitTexts(2));
    // host1 leaves; phone1 hears peer_disconnected but stays open and unpaired.
    host1.socket.close();
    QVERIFY(phone1.waitTexts(2));
    QCOMPARE(phone1.texts.last(), kPeerDisconnected);

    // The spent code goes to the next host and pairs again, while the old phone is still open.
    QVERIFY(host2.open(hostUrl) && phone2.open(phoneUrl));
    // The code is free again once its pair has ended, so host2 receives it.
    QCOMPARE(registerHost(host2), code);
    phone2.send(pairClient(code));
    QVERIFY(phone2.waitTexts(1) && host2.waitTexts(2));

    // phone1, which once held this code, now leaves while host2 and phone2 are paired under it.
    phone1.socket.close();
    QVERIFY(phone1.waitClosed());
    // The pong makes sure any fallout from phone1's closure has arrived before the counts are
    // checked.
    QVERIFY(phone2.roundTrip());
    QVERIFY(relayed(host2, phone2, QStringLiteral("still paired")));
    QVERIFY(relayed(phone2, host2, QStringLiteral("both ways")));
    // The phone's two texts and the host's three are only the pairing texts plus the two markers,
    // so no peer_disconnected reached the new pair.
    QCOMPARE(phone2.texts.size(), 2);
    QCOMPARE(host2.texts.size(), 3);
}

void tst_RelayServer::onlyTheHostTokenRegisters_data()
{
    QTest::addColumn<QString>("parameter");
    // How the token is given: as it is, or spoilt in one way.
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<bool>("registers");
    // The name comes from relaytext, so every row except the last uses the relay's real parameter.
    const QString name = QLatin1String(relaytext::hostTokenParameter);
    QTest::newRow("the token") << name << QString() << true;
    QTest::newRow("no query") << QString() << QString() << false;
    QTest::newRow("an empty token") << name << QStringLiteral("empty") << false;
    QTest::newRow("one character changed") << name << QStringLiteral("changed") << false;
    QTest::newRow("one character short") << name << QStringLiteral("short") << false;
    QTest::newRow("one character more") << name << QStringLiteral("long") << false;
    // A parameter named "t" carrying the right token must not grant the host role.
    QTest::newRow("the local server's parameter") << QStringLiteral("t") << QString() << false;
}

void tst_RelayServer::onlyTheHostTokenRegisters()
{
    QFETCH(QString, parameter);
    QFETCH(QString, spoil);
    QFETCH(bool, registers);
    Relay relay;
    QString token = relay.server->hostToken();
    // The token is 22 characters drawn from letters, digits, underscore and hyphen.
    QCOMPARE(token.size(), 22);
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{22}$")).match(token).hasMatch());
    if (spoil == u"empty")
        token.clear();
    else if (spoil == u"changed")
        token[0] = token[0] == u'A' ? u'B' : u'A';
    else if (spoil == u"short")
        token.chop(1);
    else if (spoil == u"long")
        token += u'A';

    Peer peer;
    // With no parameter the bare URL is used; otherwise the parameter is attached to the token as
    // spoilt.
    QVERIFY(peer.open(parameter.isEmpty() ? relay.url() : relay.url(u'?' + parameter + u'=' + token)));
    peer.send(kRegisterHost);
    // After the pong, a registration would already have been answered, so its absence is
    // meaningful.
    QVERIFY(peer.roundTrip());
    if (registers) {
        QCOMPARE(peer.texts.size(), 1);
        QVERIFY(peer.texts.first().startsWith(QString::fromUtf8(relaytext::hostRegisteredPrefix)));
        return;
    }
    QVERIFY(peer.texts.isEmpty());
    // Still without a role: a pairing attempt is answered.
    peer.send(pairClient(kBogusCode));
    QVERIFY(peer.waitTexts(1));
    QCOMPARE(peer.texts, QStringList{kInvalidCode});
}

void tst_RelayServer::expiredCodeIsWithdrawnAndItsHostClosed()
{
    RelayServerLimits limits;
    // Long enough for a pair to form within it on a loaded machine.
    limits.codeLifetime = std::chrono::milliseconds(1500);
    Relay relay(limits);
    // The bound is the code lifetime plus the usual wait; for example, 1500 plus kWaitMs
    // milliseconds.
    const int bound = int(limits.codeLifetime.count()) + netpeers::kWaitMs;

    Peer expiring, pairedHost, phone;
    QVERIFY(expiring.open(relay.hostUrl()));
    const QString code = registerHost(expiring);
    QVERIFY(!code.isEmpty());
    // This pair forms within the lifetime, after the first registration and before the later one.
    QVERIFY(!pairUp(relay, pairedHost, phone).isEmpty());
    // Registered after the paired host, so its expiry comes after the paired host's would have.
    Peer later;
    QVERIFY(later.open(relay.hostUrl()));
    QVERIFY(!registerHost(later).isEmpty());

    // Both unpaired hosts must be closed once their codes expire, well within lifetime plus the
    // wait.
    QVERIFY(expiring.waitClosed(bound));
    QVERIFY(later.waitClosed(bound));
    // A phone arriving after expiry is refused the first host's code.
    Peer lateComer;
    QVERIFY(lateComer.open(relay.url()));
    lateComer.send(pairClient(code));
    QVERIFY(lateComer.waitTexts(1));
    QCOMPARE(lateComer.texts, QStringList{kInvalidCode});

    // A pair formed in time outlives its code's lifetime.
    QVERIFY(relayed(pairedHost, phone, QStringLiteral("still here")));
    QVERIFY(relayed(phone, pairedHost, QStringLiteral("so am I")));
}

void tst_RelayServer::leavingHostWithdrawsItsCode()
{
    Relay relay;
    Peer host;
    QVERIFY(host.open(relay.hostUrl()));
    const QString code = registerHost(host);
    QVERIFY(!code.isEmpty());
    host.socket.close();
    QVERIFY(host.waitClosed());

    // The helper returns an empty string when the code is withdrawn and a description of what went
    // wrong otherwise.
    const QString withdrawn = codeWithdrawnAfterHostLeft(relay.server->port(), code, netpeers::kWaitMs);
    QVERIFY2(withdrawn.isEmpty(), qPrintable(withdrawn));
}

void tst_RelayServer::failedPairingsPerConnection_data()
{
    QTest::addColumn<int>("failures");
    // The rows stop one short of the default per-connection limit and at that limit.
    const int limit = RelayServerLimits().maxFailedPairingsPerConnection;
    QTest::newRow("one short of the limit, then the right code pairs") << limit - 1;
    QTest::newRow("at the limit: closed, the right code is not read") << limit;
}

void tst_RelayServer::failedPairingsPerConnection()
{
    QFETCH(int, failures);
    Relay relay;
    const int limit = RelayServerLimits().maxFailedPairingsPerConnection;
    Peer host, phone;
    QVERIFY(host.open(relay.hostUrl()) && phone.open(relay.url()));
    const QString code = registerHost(host);
    QVERIFY(!code.isEmpty());
    // In one burst, so the right code is already on its way when the relay decides to close.
    for (int i = 0; i < failures; ++i)
        phone.send(pairClient(kBogusCode));
    phone.send(pairClient(code));

    // Below the limit, every failure is answered, then the right code pairs and the pair relays.
    if (failures < limit) {
        QVERIFY(phone.waitTexts(failures + 1));
        QCOMPARE(phone.texts.count(kInvalidCode), failures);
        QCOMPARE(phone.texts.last(), kPaired);
        QVERIFY(relayed(host, phone, QStringLiteral("paired after failing")));
        return;
    }
    // At the limit, the connection closes with a normal close code after exactly `failures`
    // answers, and the queued right code is never read.
    QVERIFY(phone.waitClosed());
    QCOMPARE(phone.texts, QStringList(failures, kInvalidCode));
    QCOMPARE(phone.socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    // The code still waits for a phone that knows it.
    QVERIFY(host.roundTrip());
    QCOMPARE(host.texts.size(), 1);
    // A fresh connection with the right code still pairs, so closing the phone did not withdraw
    // the code.
    Peer next;
    QVERIFY(next.open(relay.url()));
    next.send(pairClient(code));
    QVERIFY(next.waitTexts(1));
    QCOMPARE(next.texts, QStringList{kPaired});
}

void tst_RelayServer::overLargeMessageEndsItsConnection_data()
{
    QTest::addColumn<bool>("hostSends");
    QTest::newRow("from the host") << true;
    QTest::newRow("from the phone") << false;
}

void tst_RelayServer::overLargeMessageEndsItsConnection()
{
    QFETCH(bool, hostSends);
    Relay relay;
    Peer host, phone;
    QVERIFY(!pairUp(relay, host, phone).isEmpty());
    Peer &sender = hostSends ? host : phone;
    Peer &survivor = hostSends ? phone : host;
    const qsizetype heard = survivor.texts.size();
    // A text of limit + 1 ASCII characters is limit + 1 bytes in UTF-8, one byte over the default
    // message cap.
    const qsizetype limit = qsizetype(RelayServerLimits().http.maxIncomingMessageBytes);

    sender.send(QString(limit + 1, u'y'));
    QVERIFY(sender.waitClosed());
    // The oversized sender is closed with the too-much-data close code.
    QCOMPARE(sender.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    QVERIFY(survivor.waitTexts(heard + 1));
    // The peer hears only peer_disconnected and stays open afterwards.
    QCOMPARE(survivor.texts.mid(heard), QStringList{kPeerDisconnected});
    QVERIFY(survivor.roundTrip());
    QVERIFY(survivor.isOpen());
}

void tst_RelayServer::silentConnectionIsClosedAfterTheRoleTimeout()
{
    RelayServerLimits limits;
    // Long enough for a phone to present its code right after opening on a loaded machine.
    limits.roleTimeout = std::chrono::milliseconds(1000);
    Relay relay(limits);
    // The bound is the role timeout plus the usual wait.
    const int bound = int(limits.roleTimeout.count()) + netpeers::kWaitMs;

    Peer host, phone, silent, binarySender;
    QVERIFY(!pairUp(relay, host, phone).isEmpty());
    Peer waitingHost;
    QVERIFY(waitingHost.open(relay.hostUrl()));
    QVERIFY(!registerHost(waitingHost).isEmpty());
    // These two open after the pair and the waiting host already hold roles.
    QVERIFY(silent.open(relay.url()) && binarySender.open(relay.url()));
    // A binary frame carries no role, so this connection is timed out like the silent one.
    binarySender.socket.sendBinaryMessage("not a control text");

    QVERIFY(silent.waitClosed(bound));
    QVERIFY(binarySender.waitClosed(bound));
    // Neither roleless connection was ever answered before it was closed.
    QVERIFY(silent.texts.isEmpty() && binarySender.texts.isEmpty());
    // Opened before the silent ones: connections with a role are not timed out.
    QVERIFY(relayed(host, phone, QStringLiteral("still paired")));
    QVERIFY(waitingHost.roundTrip());
    QVERIFY(waitingHost.isOpen());
}

void tst_RelayServer::roleDeadlineIsNotMovedByWhatIsSent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("answer");
    // An empty answer means the row expects no reply at all.
    QTest::newRow("junk") << QStringLiteral("junk") << QString();
    QTest::newRow("an unknown control text") << QStringLiteral(R"({"type":"keep_alive"})") << QString();
    QTest::newRow("register_host without the token") << kRegisterHost << QString();
    // Fewer than the limit fit within the deadline: each is answered, and then the deadline ends
    // the tries.
    QTest::newRow("failed pairings") << pairClient(kBogusCode) << kInvalidCode;
}

// A connection that keeps talking without taking a role is cut off at its deadline all the same,
// counted from when it connected.
void tst_RelayServer::roleDeadlineIsNotMovedByWhatIsSent()
{
    QFETCH(QString, text);
    QFETCH(QString, answer);
    RelayServerLimits limits;
    limits.roleTimeout = std::chrono::milliseconds(1000);
    Relay relay(limits);
    const int bound = int(limits.roleTimeout.count()) + netpeers::kWaitMs;

    Peer talker;
    QVERIFY(talker.open(relay.url()));
    // Three texts per deadline: had any of them moved it, the connection would never end.
    QTimer again;
    // For a 1000 ms timeout the timer fires every 333 ms, so a text goes out about three times per
    // deadline.
    again.setInterval(limits.roleTimeout / 3);
    // The socket is the context, so sends stop if the socket object goes away.
    QObject::connect(&again, &QTimer::timeout, &talker.socket, [&] { talker.send(text); });
    talker.send(text);
    again.start();

    QVERIFY(talker.waitClosed(bound));
    again.stop();
    // Rows that expect an answer must get at least one, and every text heard must be that answer.
    QVERIFY(!talker.texts.isEmpty() || answer.isEmpty());
    for (const QString &heard : std::as_const(talker.texts))
        QCOMPARE(heard, answer);
    // Fewer answers than the per-connection limit shows the closure came from the deadline, not
    // from the failure limit.
    QVERIFY(talker.texts.size() < limits.maxFailedPairingsPerConnection);
}

void tst_RelayServer::onlyTheRelaysOwnPageMayOpenASocket_data()
{
    // "PORT" stands for the relay's port.
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<bool>("accepted");
    const QByteArray none;
    QTest::newRow("no Origin: the application's client") << QByteArray("127.0.0.1:PORT") << none << true;
    QTest::newRow("the page on loopback")
        << QByteArray("127.0.0.1:PORT") << QByteArray("http://127.0.0.1:PORT") << true;
    QTest::newRow("the page at localhost")
        << QByteArray("localhost:PORT") << QByteArray("http://localhost:PORT") << true;
    QTest::newRow("the page on IPv6 loopback")
        << QByteArray("[::1]:PORT") << QByteArray("http://[::1]:PORT") << true;
    QTest::newRow("the page behind the tunnel")
        << QByteArray("launch-1.trycloudflare.com") << QByteArray("https://launch-1.trycloudflare.com")
        << true;
    QTest::newRow("case does not matter") << QByteArray("Launch-1.trycloudflare.com")
                                          << QByteArray("HTTPS://launch-1.TRYCLOUDFLARE.com") << true;
    QTest::newRow("a foreign page") << QByteArray("127.0.0.1:PORT") << QByteArray("https://example.com")
                                    << false;
    QTest::newRow("a foreign page on loopback")
        << QByteArray("127.0.0.1:PORT") << QByteArray("http://127.0.0.1:1") << false;
    QTest::newRow("a foreign name rebound to loopback")
        << QByteArray("rebound.example:PORT") << QByteArray("http://rebound.example:PORT") << false;
    QTest::newRow("a sandboxed or local file page")
        << QByteArray("127.0.0.1:PORT") << QByteArray("null") << false;
    QTest::newRow("the tunnel's name as a prefix")
        << QByteArray("launch-1.trycloudflare.com")
        << QByteArray("https://launch-1.trycloudflare.com.example") << false;
    QTest::newRow("an empty Origin") << QByteArray("127.0.0.1:PORT") << QByteArray("") << false;
}

// The upgrade's own answer: 101 for the relay's page and the application's client, 403 for a page
// from anywhere else, so no page the user opens can take the relay's slots through loopback.
void tst_RelayServer::onlyTheRelaysOwnPageMayOpenASocket()
{
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, origin);
    QFETCH(bool, accepted);
    Relay relay;
    // Every PORT placeholder in Host and Origin becomes the relay's actual port.
    const QByteArray port = QByteArray::number(relay.port);
    host.replace("PORT", port);
    origin.replace("PORT", port);

    // The upgrade is written by hand so that any Host and Origin pair can be presented.
    QByteArray request = "GET / HTTP/1.1\r\nHost: " + host
                       + "\r\nUpgrade: websocket\r\n"
                         "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                         "Sec-WebSocket-Version: 13\r\n";
    // Only the null array in the first row omits Origin; QByteArray("") is not null, so the
    // empty-Origin row sends the header with no value.
    if (!origin.isNull())
        request += "Origin: " + origin + "\r\n";
    netpeers::RawClient client(quint16(relay.port));
    client.send(request + "\r\n");
    // Twelve bytes are exactly "HTTP/1.1 " plus a three-digit status.
    QVERIFY(client.waitForBytes(12));
    const QByteArray status = client.received().left(12);
    QCOMPARE(status, accepted ? QByteArray("HTTP/1.1 101") : QByteArray("HTTP/1.1 403"));
    if (!accepted)
        return;
    // A socket like any other: it pairs.
    client.received().clear();
    // Opcode 0x1 makes this a text frame, built by netpeers as a client frame.
    client.send(netpeers::clientFrame(0x1, pairClient(kBogusCode).toUtf8()));
    QVERIFY(netpeers::waitUntil(
        [&] { return client.received().contains(relaytext::invalidCode.toByteArray()); }));
}

void tst_RelayServer::phoneCannotSpeakForTheRelay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reachesTheHost");
    // What a phone's page sends: events plainly, or the sealed channel's texts.
    QTest::newRow("a plain event") << QStringLiteral(
        R"({"id":1,"type":"terminalInput","payload":"bHMN","timestamp":1.5,"sessionID":null})")
                                   << true;
    QTest::newRow("the sealed channel's hello")
        << QStringLiteral(R"({"type":"seal_hello","key":"AAAA"})") << true;
    QTest::newRow("its proof") << QStringLiteral(R"({"type":"seal_proof","mac":"AAAA"})") << true;
    QTest::newRow("a sealed text") << QStringLiteral(R"({"s":"dHlwZQ=="})") << true;
    QTest::newRow("a type named in a nested object")
        << QStringLiteral(R"({"id":1,"type":"ping","payload":"","x":{"type":"peer_disconnected"}})")
        << true;
    QTest::newRow("a near miss") << QStringLiteral(R"({"type":"errors"})") << true;
    // The relay's own texts, as a phone could forge them.
    QTest::newRow("peer_disconnected") << QString::fromUtf8(relaytext::peerDisconnected) << false;
    QTest::newRow("an error") << QString::fromUtf8(relaytext::invalidCode) << false;
    QTest::newRow("an error with a long forged line")
        << QStringLiteral(R"({"type":"error","reason":")") + QString(300, u'x')
               + QStringLiteral(R"(\n\u001b[31mforged"})")
        << false;
    QTest::newRow("paired") << QString::fromUtf8(relaytext::paired) << false;
    QTest::newRow("host_registered")
        << QString::fromUtf8(relaytext::hostRegistered(QStringLiteral("ABCDEF"))) << false;
    QTest::newRow("spaced, with more keys")
        << QStringLiteral(" { \"reason\" : \"x\", \"type\" : \"error\" } ") << false;
    QTest::newRow("an escaped key") << QStringLiteral(R"({"t\u0079pe":"peer_disconnected"})") << false;
    QTest::newRow("a value that is not text")
        << QStringLiteral(R"({"type":"error","reason":1})") << false;
}

// What a phone sends is relayed unless the host would take it for the relay's own text: a forged
// "peer_disconnected" would send the host away, a forged error would fill its log. Each dropped
// forgery is logged once per connection.
void tst_RelayServer::phoneCannotSpeakForTheRelay()
{
    QFETCH(QString, text);
    QFETCH(bool, reachesTheHost);
    QStringList lines;
    // The handler is installed only for this test, and the guard restores the earlier one on every
    // exit, including a failed QVERIFY.
    g_logLines = &lines;
    g_previousHandler = qInstallMessageHandler(keepLogLine);
    const auto restore = qScopeGuard([] {
        qInstallMessageHandler(g_previousHandler);
        g_logLines = nullptr;
    });

    Relay relay;
    Peer host, phone;
    QVERIFY(!pairUp(relay, host, phone).isEmpty());
    const qsizetype heard = host.texts.size();
    // Each text is sent twice, so a dropped forgery produces two drops, which must still give only
    // one log line.
    phone.send(text);
    phone.send(text);
    phone.send(QStringLiteral("marker"));
    // The marker follows both copies, so once it arrives anything relayed before it is already in
    // host.texts.
    QVERIFY(netpeers::waitUntil([&] { return host.texts.contains(QStringLiteral("marker")); }));
    const QStringList expected = reachesTheHost ? QStringList{text, text, QStringLiteral("marker")}
                                                : QStringList{QStringLiteral("marker")};
    QCOMPARE(host.texts.mid(heard), expected);
    // Both stay paired.
    QVERIFY(relayed(host, phone, QStringLiteral("still paired")));

    // Dropped forgeries are found by this phrase in the captured relay log lines.
    const QStringList dropped = lines.filter(QStringLiteral("imitates the relay"));
    QCOMPARE(dropped.size(), reachesTheHost ? 0 : 1);
    for (const QString &line : dropped) {
        // Each line stays short and on one line, with no escape character, even when the forged
        // text is long and holds a newline and an escape sequence.
        QVERIFY2(line.size() < 300 && !line.contains(u'\n') && !line.contains(QChar(0x1b)),
                 qPrintable(line));
        // The drop is logged at warning level, which keepLogLine encodes as the line's leading
        // number.
        QVERIFY2(line.startsWith(QString::number(int(QtWarningMsg)) + u' '), qPrintable(line));
    }
}

void tst_RelayServer::stopEndsEveryConnection()
{
    Relay relay;
    Peer host, phone, idle;
    QVERIFY(!pairUp(relay, host, phone).isEmpty());
    QVERIFY(idle.open(relay.url()));
    const quint16 port = quint16(relay.port);

    relay.server->stop();
    // After stop, port() reports 0.
    QCOMPARE(relay.server->port(), 0);
    QVERIFY(host.waitClosed());
    QVERIFY(phone.waitClosed());
    QVERIFY(idle.waitClosed());
    // A refused TCP connection shows that the listening socket itself is gone.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(
        netpeers::waitUntil([&] { return probe.error() == QAbstractSocket::ConnectionRefusedError; }));
}


void tst_RelayServer::codesAndTokensStayOutOfInfoLogs()
{
    // Debug lines are off in the test environment, as in a user's: what reaches the handler is
    // what a user's log would hold.
    QStringList lines;
    g_logLines = &lines;
    g_previousHandler = qInstallMessageHandler(keepLogLine);
    const auto restore = qScopeGuard([] {
        qInstallMessageHandler(g_previousHandler);
        g_logLines = nullptr;
    });

    QString code, token;
    quint16 port = 0;
    {
        Relay relay;
        port = quint16(relay.port);
        token = relay.server->hostToken();
        Peer host, phone, stranger;
        // A wrong token and a bogus code exercise the refusal paths, which must also keep secrets
        // out of the log.
        QVERIFY(stranger.open(
            relay.url(u'?' + QLatin1String(relaytext::hostTokenParameter) + QStringLiteral("=wrong"))));
        stranger.send(kRegisterHost);
        stranger.send(pairClient(kBogusCode));
        QVERIFY(stranger.waitTexts(1));
        code = pairUp(relay, host, phone);
        QVERIFY(!code.isEmpty());
        // The code itself is relayed as a text, so a relay that logged message contents would fail
        // the check below.
        QVERIFY(relayed(host, phone, code));
        phone.socket.close();
        // The host's third text is peer_disconnected, after its registration and paired.
        QVERIFY(host.waitTexts(3));
        host.socket.close();
        stranger.socket.close();
        QVERIFY(host.waitClosed() && stranger.waitClosed());
        relay.server->stop();
    }
    // The info lines for start, with its port, and for stop must both be present.
    QVERIFY(lines.contains(
        QStringLiteral("%1 Relay server started on port %2").arg(int(QtInfoMsg)).arg(port)));
    QVERIFY(lines.contains(QString::number(int(QtInfoMsg)) + QStringLiteral(" Relay server stopped")));
    for (const QString &line : std::as_const(lines)) {
        QVERIFY2(!line.contains(code), qPrintable(line));
        QVERIFY2(!line.contains(token), qPrintable(line));
    }
}

void tst_RelayServer::guessingIsBoundedPerClientThenRelayWide_data()
{
    // With one address, that address's own budget bounds the answers; with twenty, the relay-wide
    // budget per window does.
    const RelayServerLimits limits;
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("answered");
    QTest::newRow("one address") << 1 << limits.maxFailedPairingsPerAddress;
    QTest::newRow("twenty addresses") << 20 << limits.maxFailedPairingsPerWindow;
}

// Guessers through a declared proxy that names their addresses: one address gets its own share
// of answers, many together the relay's. Within the window a guessing address is refused unread
// even with the right code, while a phone from an address that never failed pairs at once.
void tst_RelayServer::guessingIsBoundedPerClientThenRelayWide()
{
    QFETCH(int, addresses);
    QFETCH(int, answered);
    // The real monotonic clock, which the test can move past the window.
    QElapsedTimer clock;
    clock.start();
    qint64 offset = 0;
    const RelayServerLimits limits;
    // The window is pinned to 60 seconds, so adding its length to the offset is known to pass it.
    QCOMPARE(limits.failureWindow, std::chrono::milliseconds(60'000));
    Relay relay(
        limits, [&] { return clock.elapsed() + offset; }, kProxyHeader);

    Peer host;
    QVERIFY(host.open(relay.hostUrl()));
    const QString code = registerHost(host);
    QVERIFY(!code.isEmpty());

    // Each guess is six symbols drawn from the 32 allowed ones, drawn again while it equals the
    // real code.
    const auto wrongCode = [&] {
        QString guess;
        do {
            guess.clear();
            for (int i = 0; i < PairingRegistry::codeLength; ++i)
                guess += PairingRegistry::allowedChars[QRandomGenerator::global()->bounded(32)];
        } while (guess == code);
        return guess;
    };

    // Twenty guessers, each guessing again on every answer and reconnecting whenever closed.
    struct Guesser {
        QWebSocket socket;
        int answers = 0;
    };
    // Guessers live behind unique_ptr because their sockets cannot move and the lambdas hold raw
    // pointers to them.
    std::vector<std::unique_ptr<Guesser>> guessers;
    QStringList answers;
    int maxAnswersPerConnection = 0;
    bool guessing = true;
    for (int i = 0; i < 20; ++i) {
        auto guesser = std::make_unique<Guesser>();
        Guesser *g = guesser.get();
        // Each new connection resets its answer count and sends its first wrong guess at once.
        QObject::connect(&g->socket, &QWebSocket::connected, &g->socket, [&, g] {
            g->answers = 0;
            g->socket.sendTextMessage(pairClient(wrongCode()));
        });
        // Every answer is recorded and immediately followed by another wrong guess, so guessing
        // never pauses on its own.
        QObject::connect(&g->socket, &QWebSocket::textMessageReceived, &g->socket,
                         [&, g](const QString &text) {
            answers.append(text);
            maxAnswersPerConnection = std::max(maxAnswersPerConnection, ++g->answers);
            g->socket.sendTextMessage(pairClient(wrongCode()));
        });
        // Guesser i always claims address i % addresses: with one address every guesser shares it,
        // and with twenty each has its own.
        const auto open = [&relay, g, address = guesserAddress(i % addresses)] {
            QNetworkRequest request(relay.url());
            request.setRawHeader(kProxyHeader, address);
            g->socket.open(request);
        };
        // Reopening is queued instead of done inside the disconnected handler, and stops once
        // guessing is false.
        QObject::connect(&g->socket, &QWebSocket::disconnected, &g->socket, [&, g, open] {
            if (guessing)
                QMetaObject::invokeMethod(&g->socket, open, Qt::QueuedConnection);
        });
        open();
        guessers.push_back(std::move(guesser));
    }
    // Ten seconds of events let the guessers use up whatever budget the relay allows.
    QDeadlineTimer deadline(10'000);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    guessing = false;
    // guessing is set false first, so the disconnects caused by destroying the sockets do not
    // queue reopens.
    guessers.clear();

    // The total number of answers must equal the budget exactly, and every one of them must be
    // invalid code.
    QCOMPARE(answers.size(), answered);
    QCOMPARE(answers.count(kInvalidCode), answers.size());
    QVERIFY(maxAnswersPerConnection <= limits.maxFailedPairingsPerConnection);

    // Within the window even the right code is refused unread from a guessing address.
    Peer early;
    // Address 0 guessed during the window, so even the right code is closed unanswered and the
    // host hears nothing.
    QVERIFY(early.open(relay.url(), guesserAddress(0)));
    early.send(pairClient(code));
    QVERIFY(early.waitClosed());
    QVERIFY(early.texts.isEmpty());
    QVERIFY(host.roundTrip());
    QCOMPARE(host.texts.size(), 1);

    Peer phone;
    // An address that never failed pairs at once despite the guessing.
    QVERIFY(phone.open(relay.url(), "198.51.100.7"));
    phone.send(pairClient(code));
    QVERIFY(phone.waitTexts(1));
    QCOMPARE(phone.texts, QStringList{kPaired});
    QVERIFY(host.waitTexts(2));
    QCOMPARE(host.texts.last(), kPaired);

    // Past the window the guessing address is answered again.
    offset += limits.failureWindow.count();
    Peer later;
    QVERIFY(later.open(relay.url(), guesserAddress(0)));
    later.send(pairClient(wrongCode()));
    QVERIFY(later.waitTexts(1));
    QCOMPARE(later.texts, QStringList{kInvalidCode});
}

// Runs the test object with a core application only, with no GUI.
QTEST_GUILESS_MAIN(tst_RelayServer)
#include "tst_RelayServer.moc"
