/*
 * Checks the phone-facing remote server end to end on loopback. Each test builds a Fixture that
 * starts a RemoteServer whose callbacks append tagged strings to a shared list. Raw TCP clients
 * from netpeers are used where the exact HTTP bytes matter; Phone WebSocket clients are used
 * elsewhere, and each Phone records every event it receives in order. Event ids come from the
 * fixture's SessionEventLog, which both the test and the server draw from. The expected ids are
 * therefore exact counts of every nextEventID call made before an event.
 */
#include "NetPeers.h"
#include "Phone.h"
#include "remote/RemoteServer.h"
#include "remote/SessionEventLog.h"
#include "remote/SessionListPayload.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace wendlark;
using wendlark::test::Phone;

// The phone's server on loopback, with callbacks that record what reached them, driven by real
// clients: raw bytes where the wire itself is checked, Qt's WebSocket client elsewhere.
class tst_RemoteServer : public QObject {
    Q_OBJECT

private slots:
    void pageAnswerIsExact();
    void otherPlainRequests_data();
    void otherPlainRequests();
    void upgradeNeedsTokenAndOwnOrigin_data();
    void upgradeNeedsTokenAndOwnOrigin();
    void onlyOwnHostNamesAreAnswered_data();
    void onlyOwnHostNamesAreAnswered();
    void connectingPhoneGetsListThenReplayThenShownScreenThenLive_data();
    void connectingPhoneGetsListThenReplayThenShownScreenThenLive();
    void incomingEvents_data();
    void incomingEvents();
    void everyPhoneReceivesAndAnswersGoToTheAsker();
    void pageThatDrawsScreensOnlyGetsNoRawOutput_data();
    void pageThatDrawsScreensOnlyGetsNoRawOutput();
    void historyIsAnsweredToTheAsker();
    void messageSizeBound_data();
    void messageSizeBound();
    void stopEndsConnectionsAndKeepsThePort_data();
    void stopEndsConnectionsAndKeepsThePort();
};

namespace {

// Twenty-two characters. Wrong tokens are derived from it by changing the last letter, lowercasing
// it, taking its first 21 characters or appending one more, so only an exact match may pass.
const QByteArray kToken = "AbCdEfGhIjKlMnOpQrStUv";
// The address a phone is shown; no interface needs to have it, since the peer's Host is compared.
const QString kShownAddress = QStringLiteral("192.168.77.5");

// One started server per test, bound to the IPv4 loopback address with advertising off. Its
// callbacks record into calls in the order the server invokes them and answer from created,
// sessions and screens, so a test can change those before connecting.
struct Fixture {
    Fixture()
    {
        // The shown address comes only from localAddress, so the server accepts that address as
        // its own name in a Host header even though nothing listens on it.
        RemoteServer::Options options;
        options.address = QHostAddress(QHostAddress::LocalHost);
        options.advertise = false;
        options.localAddress = [] { return std::optional<QString>(kShownAddress); };
        server = std::make_unique<RemoteServer>(&log, kToken, options);
        // Every callback captures this, so a Fixture must not be copied or moved after
        // construction; each test keeps it as a local for its whole run.
        server->setOnTerminalInput([this](const QByteArray &b) { calls << "input:" + b; });
        // The connection pointer is dropped and only the payload is recorded, which is why the
        // resize row expects no session id in calls.
        server->setOnTerminalResize(
            [this](const QObject *, const QByteArray &b) { calls << "resize:" + b; });
        // Returns created as it stands at call time, so incomingEvents can reset it to nullopt and
        // check that the server then sends no sessionCreated answer.
        server->setOnCreateSession([this]() -> std::optional<SessionCreatedPayload> {
            calls << "create";
            return created;
        });
        server->setOnSwitchSession([this](const QString &id) { calls << "switch:" + id.toUtf8(); });
        server->setOnGetSessions([this] { return sessions; });
        // Returning false for GONE-ID makes the server send InputRefused to the phone that typed;
        // every other id, known or not, counts as delivered.
        server->setOnSendInputToSession([this](const QString &id, const QByteArray &b) {
            calls << "input-to:" + id.toUtf8() + ":" + b;
            // The one id of the fixture that names a closed tab.
            return id != QStringLiteral("GONE-ID");
        });
        // Unknown tabs give nullopt, so a switch to Z-ID is answered without a following screen.
        // Each known tab draws a fresh id from the log, which shifts the id of every later event
        // by one.
        server->setOnGetScreen([this](const QString &id) -> std::optional<SessionEvent> {
            if (!screens.contains(id))
                return std::nullopt;
            return SessionEvent(log.nextEventID(), EventType::TerminalScreen, screens.value(id), 1.5,
                                id);
        });
        // The call is recorded before the lookup, so a request for an unknown tab still shows in
        // calls even though no answer goes back.
        server->setOnGetHistory(
            [this](const QString &id, const QByteArray &request) -> std::optional<SessionEvent> {
                calls << "history:" + id.toUtf8() + ":" + request;
                if (!screens.contains(id))
                    return std::nullopt;
                return SessionEvent(log.nextEventID(), EventType::TerminalHistory,
                                    "history of " + id.toUtf8(), 1.5, id);
            });
        // A failed start leaves port at 0, which tests catch with f.port > 0 before using the
        // port.
        port = server->start().value_or(0);
    }

    QUrl url(const QByteArray &token = kToken, const QString &more = {}) const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/session?t=%2%3")
                        .arg(port)
                        .arg(QString::fromLatin1(token), more));
    }

    // Declared before server, so it is built first and destroyed last, outliving the server that
    // was given its address.
    SessionEventLog log;
    std::unique_ptr<RemoteServer> server;
    QByteArrayList calls;
    std::optional<SessionCreatedPayload> created = SessionCreatedPayload{"NEW-ID", "Terminal 3"};
    // B-ID starts active, so by default a connecting phone is sent B's screen; the connect-order
    // test rewrites isActive per row.
    QList<SessionInfo> sessions{{"A-ID", "Terminal 1", false}, {"B-ID", "Terminal 2", true}};
    // What the screen callback gives for each tab; the payloads need not be real screens here.
    QHash<QString, QByteArray> screens{{"A-ID", "screen of A"}, {"B-ID", "screen of B"}};
    int port = 0;
};

// Draws a fresh id but does not append the event; callers either log it for replay or only encode
// it, and both use up an id.
SessionEvent output(SessionEventLog &log, const QByteArray &bytes)
{
    return SessionEvent(log.nextEventID(), EventType::TerminalOutput, bytes, 1.5,
                        QStringLiteral("A-ID"));
}

// Everything before the first CRLF. The tests wait for the blank line ending the headers before
// calling this, so a CRLF is present.
QByteArray statusLine(const QByteArray &answer)
{
    return answer.left(answer.indexOf("\r\n"));
}

} // namespace

// Compares the whole response byte for byte, so any added, removed or reordered header fails the
// test, as does a page that differs from the embedded resource.
void tst_RemoteServer::pageAnswerIsExact()
{
    Fixture f;
    QVERIFY(f.port > 0);
    QFile embedded(QStringLiteral(":/remote/mobile.html"));
    QVERIFY(embedded.open(QIODevice::ReadOnly));
    const QByteArray page = embedded.readAll();
    // Confirms the resource is the page that opens the session socket, not some other file under
    // that name.
    QVERIFY(page.contains("/session?t="));

    const QByteArray answer = netpeers::exchange(
        quint16(f.port), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // Content-Length must equal the resource's byte count, and the body must follow the blank line
    // directly.
    QCOMPARE(answer, "HTTP/1.1 200 OK\r\n"
                     "Content-Type: text/html; charset=utf-8\r\n"
                     "Cache-Control: no-cache, no-store, must-revalidate\r\n"
                     "Content-Length: "
                         + QByteArray::number(page.size()) + "\r\n\r\n" + page);
}

// One row per answer the server gives to plain HTTP requests outside the page and upgrade paths
// that succeed.
void tst_RemoteServer::otherPlainRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("unknown path") << QByteArray("GET /other HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                                  << QByteArray("HTTP/1.1 404 Not Found");
    // A query on the page path is ignored, and the page is still served.
    QTest::newRow("page with a query")
        << QByteArray("GET /?t=" + kToken + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK");
    // With the right token but no upgrade headers the answer is 426, while the next two rows get
    // 403 for a wrong or missing token. The token is checked before the upgrade headers.
    QTest::newRow("session without upgrade")
        << QByteArray("GET /session?t=" + kToken + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        << QByteArray("HTTP/1.1 426 Upgrade Required");
    // The page learns so why its socket was refused.
    QTest::newRow("session without upgrade, wrong token")
        << QByteArray("GET /session?t=AbCdEfGhIjKlMnOpQrStUw HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        << QByteArray("HTTP/1.1 403 Forbidden");
    QTest::newRow("session without upgrade, no token")
        << QByteArray("GET /session HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        << QByteArray("HTTP/1.1 403 Forbidden");
    // Only GET serves the page.
    QTest::newRow("page by POST") << QByteArray(
        "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n")
                                  << QByteArray("HTTP/1.1 405 Method Not Allowed");
}

void tst_RemoteServer::otherPlainRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    Fixture f;
    // Only the status line is compared; the headers and body of these answers are not pinned.
    QCOMPARE(statusLine(netpeers::exchange(quint16(f.port), request)), status);
}

// An upgrade needs the exact token and either no Origin or an http Origin naming this host. An
// Origin with no port counts as this server's, while an explicit different port does not.
void tst_RemoteServer::upgradeNeedsTokenAndOwnOrigin_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<bool>("accepted");
    const QByteArray good = "/session?t=" + kToken;
    QTest::newRow("token, no origin") << good << QByteArray() << true;
    QTest::newRow("token, own origin") << good << QByteArray("Origin: http://127.0.0.1\r\n") << true;
    // The row expects a percent-escaped query value to be decoded before the token comparison.
    QTest::newRow("token escaped") << QByteArray("/session?t=AbCdEfGhIjKlMnOpQrSt%55v") << QByteArray()
                                   << true;
    QTest::newRow("no token") << QByteArray("/session") << QByteArray() << false;
    QTest::newRow("empty token") << QByteArray("/session?t=") << QByteArray() << false;
    QTest::newRow("wrong token") << QByteArray("/session?t=AbCdEfGhIjKlMnOpQrStUw") << QByteArray()
                                 << false;
    QTest::newRow("token in other case") << "/session?t=" + kToken.toLower() << QByteArray() << false;
    QTest::newRow("token's prefix") << "/session?t=" + kToken.left(21) << QByteArray() << false;
    QTest::newRow("token and more") << "/session?t=" + kToken + "x" << QByteArray() << false;
    QTest::newRow("foreign origin") << good << QByteArray("Origin: http://evil.example\r\n") << false;
    // The scheme is part of the match, so an https Origin fails even for the same host.
    QTest::newRow("https origin") << good << QByteArray("Origin: https://127.0.0.1\r\n") << false;
    QTest::newRow("origin of another port")
        << good << QByteArray("Origin: http://127.0.0.1:1\r\n") << false;
    // The literal null Origin is refused instead of being treated as absent.
    QTest::newRow("null origin") << good << QByteArray("Origin: null\r\n") << false;
}

// On refusal the server must answer 403, close the socket, and never write 101 or echo the token
// back in what it sends.
void tst_RemoteServer::upgradeNeedsTokenAndOwnOrigin()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, headers);
    QFETCH(bool, accepted);
    Fixture f;
    netpeers::RawClient client(quint16(f.port));
    client.send(netpeers::upgradeRequest(target, headers));
    // Waits for the end of the headers so that statusLine sees a complete first line.
    QVERIFY(netpeers::waitUntil([&] { return client.received().contains("\r\n\r\n"); }));
    const QByteArray status = statusLine(client.received());
    if (accepted) {
        QCOMPARE(status, QByteArray("HTTP/1.1 101 Switching Protocols"));
    } else {
        QCOMPARE(status, QByteArray("HTTP/1.1 403 Forbidden"));
        QVERIFY(client.waitForClose());
        QVERIFY(!client.received().contains("101"));
        QVERIFY(!client.received().contains(kToken));
    }
}

// The Host header is checked on every request. The shown address, localhost and the IPv6 loopback
// are accepted, other names are refused even with the token, and an empty or missing Host gets
// 400.
void tst_RemoteServer::onlyOwnHostNamesAreAnswered_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    const QByteArray upgrade = "GET /session?t=" + kToken
                             + " HTTP/1.1\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\n";
    // PORT stands for the server's port.
    QTest::newRow("upgrade to the shown address")
        << upgrade + "Host: " + kShownAddress.toLatin1() + ":PORT\r\n\r\n"
        << QByteArray("HTTP/1.1 101 Switching Protocols");
    QTest::newRow("upgrade to localhost, own origin")
        << upgrade + "Host: localhost:PORT\r\nOrigin: http://localhost:PORT\r\n\r\n"
        << QByteArray("HTTP/1.1 101 Switching Protocols");
    QTest::newRow("upgrade to IPv6 loopback") << upgrade + "Host: [::1]:PORT\r\n\r\n"
                                              << QByteArray("HTTP/1.1 101 Switching Protocols");
    // A page whose name was made to resolve here: its Origin matches its Host, and it has the token.
    QTest::newRow("rebinding page with the token")
        << upgrade + "Host: evil.example:PORT\r\nOrigin: http://evil.example:PORT\r\n\r\n"
        << QByteArray("HTTP/1.1 403 Forbidden");
    // An empty Host value is treated like no Host at all.
    QTest::newRow("upgrade with an empty host") << upgrade + "Host: \r\n\r\n"
                                                << QByteArray("HTTP/1.1 400 Bad Request");
    QTest::newRow("upgrade without a host") << upgrade + "\r\n"
                                            << QByteArray("HTTP/1.1 400 Bad Request");
    QTest::newRow("page for a foreign host")
        << QByteArray("GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n")
        << QByteArray("HTTP/1.1 403 Forbidden");
    // An HTTP/1.0 request without Host is also answered 400, with an HTTP/1.1 status line.
    QTest::newRow("page without a host")
        << QByteArray("GET / HTTP/1.0\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request");
    // The host check comes before path routing, so a foreign host gets 403 rather than the 404
    // that otherRlainRequests expects for this path.
    QTest::newRow("unknown path for a foreign host, before its 404")
        << QByteArray("GET /other HTTP/1.1\r\nHost: evil.example\r\n\r\n")
        << QByteArray("HTTP/1.1 403 Forbidden");
}

void tst_RemoteServer::onlyOwnHostNamesAreAnswered()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    Fixture f;
    QVERIFY(f.port > 0);
    netpeers::RawClient client(quint16(f.port));
    // replace edits the fetched copy in place; for port 5000 the line becomes "Host:
    // localhost:5000".
    client.send(request.replace("PORT", QByteArray::number(f.port)));
    QVERIFY(netpeers::waitUntil([&] { return client.received().contains("\r\n\r\n"); }));
    QCOMPARE(statusLine(client.received()), status);
    // Every refused request must also end with the server closing the connection.
    if (!status.contains("101"))
        QVERIFY(client.waitForClose());
}

// active indexes the fixture's sessions; -1 leaves every tab inactive, so no screen is expected.
void tst_RemoteServer::connectingPhoneGetsListThenReplayThenShownScreenThenLive_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<QByteArray>("screen");
    QTest::newRow("second tab active") << 1 << QByteArray("screen of B");
    QTest::newRow("first tab active") << 0 << QByteArray("screen of A");
    // Then the page shows a tab it chooses itself, and asks for it.
    QTest::newRow("no tab active") << -1 << QByteArray();
}

// The expected order is: the session list, the three logged outputs replayed, the active tab's
// screen if any, then the live broadcast. The three outputs take the log's first ids, so the list
// is expected to be 3, a screen 4, and the live event 4 plus the number of screens.
void tst_RemoteServer::connectingPhoneGetsListThenReplayThenShownScreenThenLive()
{
    QFETCH(int, active);
    QFETCH(QByteArray, screen);
    Fixture f;
    // Exactly the row's tab is marked active; for -1 none is.
    for (qsizetype i = 0; i < f.sessions.size(); ++i)
        f.sessions[i].isActive = i == active;
    for (const char *bytes : {"one", "two", "three"})
        f.log.append(output(f.log, bytes));

    Phone phone;
    QVERIFY(phone.open(f.url()));
    // The live event is broadcast only after the last replayed event has arrived, so its place at
    // the end checks order, not timing.
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.payload() == "three"; }));
    f.server->broadcast(
        SessionEvent(f.log.nextEventID(), EventType::TerminalOutput, "live", 2, QStringLiteral("A-ID")));
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.payload() == "live"; }));

    const qsizetype screens = screen.isEmpty() ? 0 : 1;
    // Five is the list, the three replayed events and the live one.
    QCOMPARE(phone.events.size(), 5 + screens);
    const SessionEvent &list = phone.events.at(0);
    QCOMPARE(list.type(), EventType::SessionList);
    QCOMPARE(list.id(), quint64(3));
    // The list belongs to no tab and carries no session id.
    QVERIFY(!list.sessionID());
    QCOMPARE(SessionListPayload::decode(list.payload())->sessions, f.sessions);
    // Replayed events keep the ids and times they were logged with.
    const QList<SessionEvent> logged = f.log.allEvents();
    // Whole events are compared, so replay must keep each logged id, timestamp and session id.
    QCOMPARE(phone.events.mid(1, 3), logged);
    if (screens) {
        const SessionEvent &shown = phone.events.at(4);
        QCOMPARE(shown.type(), EventType::TerminalScreen);
        QCOMPARE(shown.payload(), screen);
        QCOMPARE(shown.sessionID(), std::optional<QString>(f.sessions.at(active).id));
    }
    QCOMPARE(phone.events.last().payload(), QByteArray("live"));
    QCOMPARE(phone.events.last().id(), quint64(4 + screens));
}

// Each row is one message from a phone: what reached the callbacks, and whether an answer and a
// screen came back before the marker's pong.
void tst_RemoteServer::incomingEvents_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<bool>("createGivesNothing");
    QTest::addColumn<QByteArrayList>("calls");
    // The answer before the marker's pong: its type and payload, or an empty type for none.
    QTest::addColumn<QString>("answerType");
    QTest::addColumn<QByteArray>("answerPayload");
    // Whether the screen of the tab the answer names follows it.
    QTest::addColumn<bool>("screenFollows");

    // Builds the phone's JSON envelope with a base64 payload; a null sessionID means the active
    // tab.
    const auto event = [](const char *type, const QByteArray &payload, const char *sessionID) {
        return QByteArray("{\"id\":1700000000000,\"type\":\"") + type + "\",\"payload\":\""
             + payload.toBase64() + "\",\"timestamp\":7.25e8,\"sessionID\":"
             + (sessionID ? QByteArray("\"") + sessionID + "\"" : QByteArray("null")) + "}";
    };
    // A named id is passed through unchanged, even one unknown to the fixture, to the per-tab
    // input callback.
    QTest::newRow("input to a named tab")
        << event("terminalInput", "ls\r", "b-id") << false << false
        << QByteArrayList{"input-to:b-id:ls\r"} << QString() << QByteArray() << false;
    QTest::newRow("input to the active tab")
        << event("terminalInput", "ls\r", nullptr) << false << false << QByteArrayList{"input:ls\r"}
        << QString() << QByteArray() << false;
    QTest::newRow("input in a binary message")
        << event("terminalInput", "pwd\r", nullptr) << true << false << QByteArrayList{"input:pwd\r"}
        << QString() << QByteArray() << false;
    // The resize payload reaches the callback as raw JSON bytes, and the event's session id is
    // dropped.
    QTest::newRow("resize, its session id not passed")
        << event("terminalResize", "{\"cols\":40,\"rows\":20}", "B-ID") << false << false
        << QByteArrayList{"resize:{\"cols\":40,\"rows\":20}"} << QString() << QByteArray() << false;
    // The answer's payload is the encoded SessionCreatedPayload that the callback returned.
    QTest::newRow("create") << event("createSession", "", nullptr) << false << false
                            << QByteArrayList{"create"} << QStringLiteral("sessionCreated")
                            << SessionCreatedPayload{"NEW-ID", "Terminal 3"}.encode() << false;
    QTest::newRow("create that gives nothing")
        << event("createSession", "", nullptr) << false << true << QByteArrayList{"create"} << QString()
        << QByteArray() << false;
    // The answer carries the tab id as both payload and session id, and the tab's screen follows
    // it.
    QTest::newRow("switch") << event("switchSession", "", "A-ID") << false << false
                            << QByteArrayList{"switch:A-ID"} << QStringLiteral("sessionSwitched")
                            << QByteArray("A-ID") << true;
    // The state ignores the switch; the answer still goes, with no screen to show.
    QTest::newRow("switch to no tab")
        << event("switchSession", "", "Z-ID") << false << false << QByteArrayList{"switch:Z-ID"}
        << QStringLiteral("sessionSwitched") << QByteArray("Z-ID") << false;
    // A switch without a session id neither reaches the callback nor gets an answer.
    QTest::newRow("switch without a session") << event("switchSession", "", nullptr) << false << false
                                              << QByteArrayList{} << QString() << QByteArray() << false;
    // These rows are all ignored silently: no callback, no answer, and the connection stays open
    // for the following pong.
    QTest::newRow("kind nothing consumes") << event("terminalBell", "", nullptr) << false << false
                                           << QByteArrayList{} << QString() << QByteArray() << false;
    QTest::newRow("plain words") << QByteArray("hello there") << false << false << QByteArrayList{}
                                 << QString() << QByteArray() << false;
    QTest::newRow("JSON without type")
        << QByteArray("{\"id\":1,\"payload\":\"\",\"timestamp\":1}") << false << false
        << QByteArrayList{} << QString() << QByteArray() << false;
    QTest::newRow("unknown type") << event("explode", "", nullptr) << false << false << QByteArrayList{}
                                  << QString() << QByteArray() << false;
    QTest::newRow("payload not base64")
        << QByteArray("{\"id\":1,\"type\":\"terminalInput\",\"payload\":\"%%%\",\"timestamp\":1}")
        << false << false << QByteArrayList{} << QString() << QByteArray() << false;
}

// A roundTrip after opening makes sure the connect-time events have all arrived before the counts
// start.
void tst_RemoteServer::incomingEvents()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, binary);
    QFETCH(bool, createGivesNothing);
    QFETCH(QByteArrayList, calls);
    QFETCH(QString, answerType);
    QFETCH(QByteArray, answerPayload);
    QFETCH(bool, screenFollows);
    Fixture f;
    if (createGivesNothing)
        f.created.reset();
    Phone phone;
    QVERIFY(phone.open(f.url()));
    QVERIFY(phone.roundTrip());
    const qsizetype before = phone.events.size();
    // The answer must take the very next id after the last event this phone saw, so nothing may
    // draw an id from the log in between.
    const quint64 lastID = phone.events.last().id();

    if (binary)
        phone.socket.sendBinaryMessage(message);
    else
        phone.socket.sendTextMessage(QString::fromUtf8(message));
    // Still open and served: the marker is answered after the message was handled.
    QVERIFY(phone.roundTrip());

    QCOMPARE(f.calls, calls);
    const QList<SessionEvent> after = phone.events.mid(before);
    // after holds the answer if any, then the screen if any, then the pong; for example, a switch
    // to A-ID gives three events.
    QCOMPARE(after.size(), (answerType.isEmpty() ? 1 : 2) + (screenFollows ? 1 : 0));
    if (!answerType.isEmpty()) {
        const SessionEvent &answer = after.first();
        QCOMPARE(QString(rawValue(answer.type())), answerType);
        QCOMPARE(answer.payload(), answerPayload);
        QCOMPARE(answer.id(), lastID + 1);
        // Only sessionSwitched names a tab; sessionCreated carries no session id.
        if (answer.type() == EventType::SessionSwitched)
            QCOMPARE(answer.sessionID(), std::optional<QString>(QString::fromUtf8(answerPayload)));
        else
            QVERIFY(!answer.sessionID());
    }
    if (screenFollows) {
        const SessionEvent &screen = after.at(1);
        QCOMPARE(screen.type(), EventType::TerminalScreen);
        QCOMPARE(screen.sessionID(), std::optional<QString>(QString::fromUtf8(answerPayload)));
        QCOMPARE(screen.payload(), f.screens.value(QString::fromUtf8(answerPayload)));
    }
    // The empty Pong answering the marker comes last, so the message was handled before the
    // marker.
    QCOMPARE(after.last().type(), EventType::Pong);
    QVERIFY(after.last().payload().isEmpty());
}

// Broadcasts reach every connected phone, while answers and connect-time lists go only to the
// phone they belong to. Closing one phone leaves the other served.
void tst_RemoteServer::everyPhoneReceivesAndAnswersGoToTheAsker()
{
    Fixture f;
    Phone a;
    QVERIFY(a.open(f.url()));
    QVERIFY(a.roundTrip());
    const qsizetype aBefore = a.events.size();

    Phone b;
    QVERIFY(b.open(f.url()));
    QVERIFY(b.roundTrip());
    QCOMPARE(b.events.first().type(), EventType::SessionList);
    const qsizetype bBefore = b.events.size();

    // The newer phone does not take the older one's events: both get every broadcast.
    f.server->broadcast(SessionEvent(f.log.nextEventID(), EventType::TerminalOutput, "for-all", 1));
    QVERIFY(a.waitFor([](const SessionEvent &e) { return e.payload() == "for-all"; }));
    QVERIFY(b.waitFor([](const SessionEvent &e) { return e.payload() == "for-all"; }));
    // A types and is answered; B hears neither the answer nor A's list.
    a.send(EventType::TerminalInput, "from-a");
    QVERIFY(a.roundTrip());
    // Two more events: the for-all broadcast and the pong. Input itself is not answered.
    QCOMPARE(a.events.size(), aBefore + 2);
    QCOMPARE(a.events.last().type(), EventType::Pong);
    QCOMPARE(f.calls, QByteArrayList{"input:from-a"});
    QVERIFY(b.roundTrip());
    // B gets only the broadcast and its own pong, nothing caused by A.
    QCOMPARE(b.events.size(), bBefore + 2);
    // B's only list is the one from its own connection, not A's.
    QCOMPARE(b.count(EventType::SessionList), 1);

    // Typing for a tab that is no more is refused to the phone that typed, by the tab's id.
    b.send(EventType::TerminalInput, "lost", QStringLiteral("GONE-ID"));
    QVERIFY(b.roundTrip());
    // InputRefused sits just before the pong and names the tab that was typed to.
    const SessionEvent &refused = b.events.at(b.events.size() - 2);
    QCOMPARE(refused.type(), EventType::InputRefused);
    QCOMPARE(refused.sessionID(), std::optional<QString>(QStringLiteral("GONE-ID")));
    QVERIFY(a.roundTrip());
    QCOMPARE(a.count(EventType::InputRefused), 0);

    // Either phone's end leaves the other served.
    a.socket.close();
    QVERIFY(test::serveUntil([&] { return a.closed; }));
    QVERIFY(b.roundTrip());
    f.server->broadcast(SessionEvent(f.log.nextEventID(), EventType::TerminalOutput, "still-b", 1));
    QVERIFY(b.waitFor([](const SessionEvent &e) { return e.payload() == "still-b"; }));
    // One closed phone must not make the server think it has no clients.
    QVERIFY(f.server->hasClients());

    b.socket.close();
    // After the last phone leaves, hasClients turns false.
    QVERIFY(test::serveUntil([&] { return b.closed && !f.server->hasClients(); }));
}

// screens=1 in the address stops both the replay and live raw output. A ScreensOnly event sent
// after connecting stops only live output, since the replay has already gone. Any other screens
// value is treated like none.
void tst_RemoteServer::pageThatDrawsScreensOnlyGetsNoRawOutput_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("says");
    // Raw output caught up at the connection, and sent live.
    QTest::addColumn<int>("replayed");
    QTest::addColumn<int>("live");
    QTest::newRow("a phone that draws the output") << QString() << false << 2 << 1;
    QTest::newRow("in its address") << QStringLiteral("&screens=1") << false << 0 << 0;
    // Said once connected, the catch-up has gone already.
    QTest::newRow("by an event") << QString() << true << 2 << 0;
    QTest::newRow("another value in the address") << QStringLiteral("&screens=0") << false << 2 << 1;
}

void tst_RemoteServer::pageThatDrawsScreensOnlyGetsNoRawOutput()
{
    QFETCH(QString, query);
    QFETCH(bool, says);
    QFETCH(int, replayed);
    QFETCH(int, live);
    Fixture f;
    for (const char *bytes : {"one", "two"})
        f.log.append(output(f.log, bytes));
    Phone phone;
    QVERIFY(phone.open(f.url(kToken, query)));
    if (says)
        phone.send(EventType::ScreensOnly);
    QVERIFY(phone.roundTrip());
    QCOMPARE(phone.count(EventType::TerminalOutput), replayed);
    // anyWantsOutput is true only while a connected phone still takes raw output, which here is
    // exactly when a live output is expected.
    QCOMPARE(f.server->anyWantsOutput(), live == 1);

    // The output event is built and encoded only; encode's result is dereferenced, so it is
    // assumed to hold a value.
    f.server->broadcastOutput(*output(f.log, "live").encode(), QStringLiteral("A-ID"));
    // Screens still go to it.
    f.server->broadcastEncoded(
        *SessionEvent(f.log.nextEventID(), EventType::TerminalScreen, "shown", 1, QStringLiteral("A-ID"))
             .encode(),
        QStringLiteral("screen:A-ID"), QStringLiteral("A-ID"));
    // Screens go to the phone whatever its raw-output choice.
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.payload() == "shown"; }));
    // The extra roundTrip lets any stray raw output arrive before the count is taken.
    QVERIFY(phone.roundTrip());
    QCOMPARE(phone.count(EventType::TerminalOutput), replayed + live);
}

// Lines of history go to the phone that asked, for the tab it names; a request without a tab
// reaches nobody.
void tst_RemoteServer::historyIsAnsweredToTheAsker()
{
    // Two phones are connected so the test can check that history answers are never broadcast to
    // the other one.
    Fixture f;
    Phone asker;
    QVERIFY(asker.open(f.url()));
    QVERIFY(asker.roundTrip());
    Phone current;
    QVERIFY(current.open(f.url()));
    QVERIFY(current.roundTrip());
    const qsizetype before = current.events.size();

    // Three requests are sent. The named A-ID request is answered. The one without a tab never
    // reaches the callback. Z-ID reaches the callback, which gives nothing, so nothing is sent
    // back.
    asker.send(EventType::TerminalHistory, R"({"layout":1,"end":50,"count":20})",
               QStringLiteral("A-ID"));
    asker.send(EventType::TerminalHistory, R"({"layout":1,"end":50,"count":20})");
    asker.send(EventType::TerminalHistory, "{}", QStringLiteral("Z-ID"));
    QVERIFY(asker.roundTrip());
    QCOMPARE(f.calls,
             (QByteArrayList{R"(history:A-ID:{"layout":1,"end":50,"count":20})", "history:Z-ID:{}"}));
    // The only answer sits just before the marker's pong.
    const SessionEvent &answer = asker.events.at(asker.events.size() - 2);
    QCOMPARE(answer.type(), EventType::TerminalHistory);
    QCOMPARE(answer.payload(), QByteArray("history of A-ID"));
    QCOMPARE(answer.sessionID(), std::optional<QString>(QStringLiteral("A-ID")));
    QCOMPARE(asker.count(EventType::TerminalHistory), 1);
    QVERIFY(current.roundTrip());
    // The other phone receives only its own pong.
    QCOMPARE(current.events.size(), before + 1);
}

namespace {

// The filter that was in place before showServerDebug, kept so it can be chained to and restored
// afterwards.
QLoggingCategory::CategoryFilter previousFilter = nullptr;

// The tests' environment turns the product's debug lines off; this one is looked for.
void showServerDebug(QLoggingCategory *category)
{
    // The previous filter runs first, so other categories keep their settings, and only the
    // server's category is then switched on for debug.
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "com.wendlark.RemoteServer") == 0)
        category->setEnabled(QtDebugMsg, true);
}

} // namespace

// The bound itself is not shown. 700 KiB of input becomes 955736 bytes of base64, leaving 92840
// bytes for the envelope under the 1 MiB the row's name gives. 2 MiB of input is already past that
// before encoding.
void tst_RemoteServer::messageSizeBound_data()
{
    QTest::addColumn<qsizetype>("inputBytes");
    QTest::addColumn<bool>("served");
    // Base64 and the envelope around it make the message larger than its input.
    QTest::newRow("long paste within 1 MiB") << qsizetype(700 * 1024) << true;
    QTest::newRow("2 MiB") << qsizetype(2 * 1024 * 1024) << false;
}

void tst_RemoteServer::messageSizeBound()
{
    QFETCH(qsizetype, inputBytes);
    QFETCH(bool, served);
    Fixture f;
    Phone phone;
    QVERIFY(phone.open(f.url()));
    if (!served) {
        // The end of an oversized message is told apart from a phone that just left.
        previousFilter = QLoggingCategory::installFilter(showServerDebug);
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^WebSocket read error: .+")));
    }
    phone.send(EventType::TerminalInput, QByteArray(inputBytes, 'x'));
    if (served) {
        QVERIFY(phone.roundTrip());
        QCOMPARE(f.calls.size(), 1);
        // The recorded call is "input:" plus the whole payload, for example 6 + 716800 bytes, so
        // the paste arrived undivided.
        QCOMPARE(f.calls.first().size(), qsizetype(strlen("input:")) + inputBytes);
    } else {
        // The oversized message must end the connection without any input reaching the callback.
        QVERIFY(test::serveUntil([&] { return phone.closed; }));
        QVERIFY(f.calls.isEmpty());
    }
    // The server goes on serving new phones either way.
    Phone next;
    QVERIFY(next.open(f.url()));
    QVERIFY(next.roundTrip());
    // The previous filter is put back so later tests see debug output filtered as before.
    if (previousFilter) {
        QLoggingCategory::installFilter(previousFilter);
        previousFilter = nullptr;
    }
}

// The farewell row passes a PhoneAccessOff event to stop; the other row stops without one.
void tst_RemoteServer::stopEndsConnectionsAndKeepsThePort_data()
{
    QTest::addColumn<bool>("farewell");
    QTest::newRow("quit") << false;
    QTest::newRow("phone access switched off") << true;
}

// Switched off, every phone reads why before its connection ends, even with screens waiting.
void tst_RemoteServer::stopEndsConnectionsAndKeepsThePort()
{
    QFETCH(bool, farewell);
    Fixture f;
    Phone phone, other;
    QVERIFY(phone.open(f.url()));
    QVERIFY(other.open(f.url()));
    QVERIFY(phone.roundTrip() && other.roundTrip());
    // A screen is queued just before stopping, so the farewell must be delivered after the pending
    // screens, not dropped or sent ahead of them.
    f.server->broadcastEncoded(*SessionEvent(f.log.nextEventID(), EventType::TerminalScreen, "waiting",
                                             1, QStringLiteral("A-ID"))
                                    .encode(),
                               QStringLiteral("screen:A-ID"), QStringLiteral("A-ID"));
    if (farewell)
        f.server->stop(SessionEvent(f.log.nextEventID(), EventType::PhoneAccessOff, QByteArray(), 1));
    else
        f.server->stop();
    // stop must close every connection from the server side.
    QVERIFY(test::serveUntil([&] { return phone.closed && other.closed; }));
    for (const Phone *p : {&phone, &other}) {
        // With a farewell, each phone gets exactly one PhoneAccessOff, and it is the last event it
        // sees.
        QCOMPARE(p->count(EventType::PhoneAccessOff), farewell ? 1 : 0);
        if (farewell)
            QCOMPARE(p->events.last().type(), EventType::PhoneAccessOff);
    }
    QVERIFY(!f.server->hasClients());
    // port still reports the number it was started on, yet a new phone can no longer connect.
    QCOMPARE(f.server->port(), f.port);
    Phone late;
    QVERIFY(!late.open(f.url()));
}

// Runs the tests under a QCoreApplication, without a GUI. The moc include is needed because the
// Q_OBJECT class is defined in this file.
QTEST_GUILESS_MAIN(tst_RemoteServer)
#include "tst_RemoteServer.moc"
