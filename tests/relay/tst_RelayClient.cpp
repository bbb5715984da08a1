/*
 * Tests the relay client end to end against scripted, stalling and real relay servers on the
 * loopback address, checking the order of its status reports, what the relay receives and what the
 * client logs. A message handler and a category filter, installed once for the whole run, copy
 * every line of the client's logging category, debug included, into a list that init empties
 * before each test. The Reports helper records each status change with the time it came, so tests
 * can check both the order of reports and the gaps between attempts against the reconnect
 * schedule. Many tests end by waiting on a timer marker as long as the schedule's longest delay,
 * so that any attempt the client had scheduled would already have been reported.
 */
#include "NetPeers.h"
#include "net/SealedChannel.h"
#include "relayserver/ControlMessage.h"
#include "relay/RelayClient.h"
#include "relayserver/RelayServer.h"
#include "RelayClientPeers.h"
#include "TestDirs.h"
#include "TimerMarker.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using namespace wendlark;
using namespace wendlark::test;
using namespace std::chrono_literals;

namespace {

// captureLine compares each message's category with this name: lines that match are kept for the
// test, and all others go on to the handler that was installed before.
const char kCategory[] = "com.wendlark.RelayClient";

// One captured line of the client's category and its level, so that linesAt can pick out one level
// at a time.
struct LogLine {
    QtMsgType type;
    QString text;
};

// Every line of the client's category, debug included, so a test can see at which level a code
// would have shown up.
QList<LogLine> *g_lines = nullptr;
// The handler that qInstallMessageHandler returned. captureLine forwards to it every line it does
// not keep, and cleanupTestCase puts it back.
QtMessageHandler g_previousHandler = nullptr;
// The filter that was active before enableClientDebug. It is chained so that the other categories
// keep the rules they had.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// Keeps a line only while g_lines points at the test's list and the line belongs to kCategory.
// Everything else, including lines with no category name, is passed on unchanged.
void captureLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The category is checked for null before qstrcmp reads it.
    if (g_lines && context.category && qstrcmp(context.category, kCategory) == 0) {
        g_lines->append({type, text});
        return;
    }
    // Forwarding keeps the output of every other category visible in the test log.
    g_previousHandler(type, context, text);
}

// Runs the previous filter first and only then enables debug for the client's category. Because of
// that order, the earlier rules cannot switch the client's debug level back off, while every other
// category keeps what those rules decided.
void enableClientDebug(QLoggingCategory *category)
{
    // Installing runs the filter once before the previous one is known.
    if (g_previousFilter)
        g_previousFilter(category);
    // Only the client's category is changed here.
    if (qstrcmp(category->categoryName(), kCategory) == 0)
        category->setEnabled(QtDebugMsg, true);
}

// The relay's first answer to a phone that presents `code`: "paired" or why not.
QString answerToPhone(int port, const QString &code)
{
    // Stands in for a phone: it connects over plain ws to the loopback port and sends a
    // pair_client message carrying `code`.
    QWebSocket phone;
    QString answer;
    // The pairing request goes out only after the handshake has completed, because the connected
    // signal fires only then.
    QObject::connect(&phone, &QWebSocket::connected, &phone, [&] {
        phone.sendTextMessage(QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(code));
    });
    // Keeps the first text only. A later message cannot overwrite it, so the function returns what
    // the relay said first.
    QObject::connect(&phone, &QWebSocket::textMessageReceived, &phone,
                     [&](const QString &text) { answer = answer.isEmpty() ? text : answer; });
    phone.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    (void)netpeers::waitUntil([&] { return !answer.isEmpty(); });
    return answer;
}

// Turns a status into the short text the tests compare. Only registered carries its code after a
// colon, for example "registered:K7M2QX", so tests can match the kind alone with startsWith.
QString statusText(const RelayClientStatus &status)
{
    switch (status.kind()) {
    case RelayClientStatus::Kind::registered: return QStringLiteral("registered:") + status.code();
    case RelayClientStatus::Kind::disconnected: return QStringLiteral("disconnected");
    case RelayClientStatus::Kind::connecting: return QStringLiteral("connecting");
    case RelayClientStatus::Kind::paired: return QStringLiteral("paired");
    }
    // Reached only for a kind outside the four cases above, and gives empty text.
    return {};
}

// What a test needs of one client: its reports in order, with when each came.
struct Reports {
    // The clock starts before the connection is made, so each time in atMs counts from when the
    // helper was built.
    explicit Reports(RelayClient &client)
    {
        clock.start();
        // The client is the context object, so the connection ends when the client is destroyed.
        QObject::connect(&client, &RelayClient::onStatusChange, &client,
                         [this](const RelayClientStatus &status) {
            texts.append(statusText(status));
            // atMs runs parallel to texts: the entry at index i is the elapsed time of report i.
            atMs.append(clock.elapsed());
        });
    }
    // Counts exact matches only. "registered" therefore never matches "registered:K7M2QX"; tests
    // that want any registration use filter or startsWith instead.
    qsizetype count(const QString &text) const { return texts.count(text); }

    // Runs from construction, so differences between atMs entries are the gaps between reports.
    QElapsedTimer clock;
    QStringList texts;
    QList<qint64> atMs;
};

// Every option other than the delays keeps the value that Options gives by default.
RelayClient::Options optionsWithDelays(std::vector<std::chrono::milliseconds> delays)
{
    RelayClient::Options options;
    options.reconnectDelays = std::move(delays);
    return options;
}

// Short enough to run the whole schedule in a test, long enough that an attempt made at the
// wrong moment stands out.
RelayClient::Options quickOptions()
{
    // Each delay is double the one before, so an attempt made with the wrong delay misses its
    // window by a clear margin.
    return optionsWithDelays({40ms, 80ms, 160ms, 320ms, 640ms, 1280ms});
}

// The longest wait of the client's schedule: a marker timer of it, started after the client's
// last report, fires after any attempt the client had scheduled (an attempt is reported as it
// starts, before any network traffic).
int longestDelayMs(const RelayClient::Options &options)
{
    // Takes the last entry of reconnectDelays, so the schedule must not be empty. With
    // quickOptions this gives 1280.
    return int(options.reconnectDelays.back().count());
}

QByteArray eventText(EventType type, const QByteArray &payload,
                     const std::optional<QString> &sessionID = std::nullopt)
{
    // Dereferences the optional result of encode. Every event built here has the id 7 and a
    // timestamp from the moment of the call.
    return *SessionEvent(7, type, payload, SessionEvent::timestampNow(), sessionID).encode();
}

// The marker of the dispatch tests: a switch the client always answers, after everything it did
// for what came before it.
const QString kMarkerSession = QStringLiteral("MARKER");

// The client answers a switch to kMarkerSession with SessionSwitched carrying that same ID. Since
// messages are handled in order, seeing this answer means everything sent before the marker has
// been handled.
bool isMarkerAnswer(const QByteArray &text)
{
    // Text that does not decode as an event is not a marker answer.
    const auto event = SessionEvent::decode(text);
    return event && event->type() == EventType::SessionSwitched && event->sessionID() == kMarkerSession;
}

} // namespace

// Each private slot is one test; the ones ending in _data supply the rows for the test of the same
// name.
class tst_RelayClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void normalizedAddress_data();
    void normalizedAddress();
    void hostTokenRidesInTheQueryAndNeverInTheLog_data();
    void hostTokenRidesInTheQueryAndNeverInTheLog();
    void linkOutcomes_data();
    void linkOutcomes();
    void usedPairingIsFollowedAtOnceAndShortOnesThroughTheSchedule();
    void secondConnectChangesNothing();
    void manualDisconnect_data();
    void manualDisconnect();
    void unreachableRelayIsTriedOnUntilSwitchedOff();
    void fullRelayIsTriedUntilASlotFrees();
    void expiredCodeIsFollowedByANewOne();
    void registeredLinkThatFailsStartsAFreshSchedule();
    void registrationTimeOutIsAConnectionError();
    void phoneEvents_data();
    void phoneEvents();
    void phoneThatDrawsScreensOnlyGetsNoRawOutput();
    void sealedPhone_data();
    void sealedPhone();
    void broadcastWaitsForThePhone();
    void staleScreensGiveWayToTheNewestBehindAStalledPhone();
    void aTabsScreenPassesAnotherTabsBacklog();
    void backlogPastTheCapDropsTheLink();
    void untrustedCertificateNeverRegisters();

private:
    // Filled by captureLine through g_lines and cleared by init, so each test sees only its own
    // lines.
    QList<LogLine> m_lines;

    // Returns the texts of one level in the order they were logged.
    QStringList linesAt(QtMsgType type) const
    {
        QStringList out;
        for (const LogLine &line : m_lines) {
            if (line.type == type)
                out.append(line.text);
        }
        return out;
    }
    // Pairs the client with `relay` as a plain phone and waits until it reports paired.
    bool pair(RelayClient &client, ScriptedRelay &relay, Reports &reports)
    {
        // Plain phones must be allowed before the phone's plain text arrives, or the client would
        // not pair with it.
        client.setAllowPlainPhones(true);
        // After register_host the relay announces the pairing and then speaks for a phone in plain
        // text.
        relay.afterRegistration = {relaytext::paired.toByteArray(), plainPhoneText()};
        client.connectTo(relay.address());
        // Waits for any "paired" report, however many reports came before it.
        return netpeers::waitUntil([&] { return reports.texts.contains(u"paired"); });
    }
};

// The handler goes in before the filter. Rerunning the filter enables the client's debug lines,
// and those lines then reach a handler that is already capturing.
void tst_RelayClient::initTestCase()
{
    // Set before the handler is installed, so captureLine keeps lines from its very first call.
    g_lines = &m_lines;
    g_previousHandler = qInstallMessageHandler(captureLine);
    g_previousFilter = QLoggingCategory::installFilter(enableClientDebug);
    // Runs the filter again over every category, now with the previous one behind it.
    QLoggingCategory::setFilterRules(QString());
}

void tst_RelayClient::init()
{
    m_lines.clear();
}

// Undoes initTestCase in reverse order. g_lines is cleared last, after captureLine has been
// removed.
void tst_RelayClient::cleanupTestCase()
{
    QLoggingCategory::installFilter(g_previousFilter);
    qInstallMessageHandler(g_previousHandler);
    g_lines = nullptr;
}

void tst_RelayClient::normalizedAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("http becomes ws") << "http://relay.example:8080"
                                     << "ws://relay.example:8080/";
    QTest::newRow("https becomes wss") << "https://relay.example"
                                       << "wss://relay.example/";
    QTest::newRow("bare host and port") << "relay.example:443"
                                        << "wss://relay.example:443/";
    QTest::newRow("ws with slash unchanged") << "ws://localhost:5000/"
                                             << "ws://localhost:5000/";
    QTest::newRow("wss gets its slash") << "wss://relay.example/path"
                                        << "wss://relay.example/path/";
    QTest::newRow("capital scheme not recognised") << "HTTPS://relay.example"
                                                   << "wss://HTTPS://relay.example/";
    // Only a prefix counts. Here the text already ends with a slash, so nothing is appended.
    QTest::newRow("prefix in the middle") << "relay.example/http://"
                                          << "wss://relay.example/http://";
    QTest::newRow("nothing trimmed") << " ws://a "
                                     << "wss:// ws://a /";
    QTest::newRow("empty") << ""
                           << "wss://";
}

// Compares whole strings, so even a single extra slash fails the row.
void tst_RelayClient::normalizedAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(RelayClient::normalizedAddress(address), expected);
}

// Columns: text appended to the relay's address, the host token, the path the relay should see,
// and a query item that should survive beside the token ("name=value", or empty).
void tst_RelayClient::hostTokenRidesInTheQueryAndNeverInTheLog_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("otherQuery");
    QTest::newRow("no token") << ""
                              << ""
                              << "/"
                              << "";
    QTest::newRow("base64url token") << ""
                                     << "q9X-_fN3bC0aZ1kLmP4rTw"
                                     << "/"
                                     << "";
    // A token full of URL delimiters, percent signs and non-ASCII text, to show it is escaped on
    // the way in and decodes back to exactly what was given.
    QTest::newRow("delimiters and escapes in the token") << ""
                                                         << "a+b&c=d%41 e#f?é"
                                                         << "/"
                                                         << "";
    // The path gets its slash before the token is added as a query item, so "/relay" arrives as
    // "/relay/".
    QTest::newRow("after the slash is added") << "/relay"
                                              << "tok"
                                              << "/relay/"
                                              << "";
    // The text already ends with a slash, so none is added. The query stays "room=7/" and the path
    // stays "/".
    QTest::newRow("beside a query of its own") << "/?room=7/"
                                               << "tok"
                                               << "/"
                                               << "room=7/";
}

// Connects with each suffix and token, then checks the URL the relay was asked for and what the
// client logged at each level.
void tst_RelayClient::hostTokenRidesInTheQueryAndNeverInTheLog()
{
    QFETCH(QString, suffix);
    QFETCH(QString, token);
    QFETCH(QString, path);
    QFETCH(QString, otherQuery);

    ScriptedRelay relay;
    QVERIFY(relay.listen());
    RelayClient client(quickOptions());
    Reports reports(client);
    // The token is passed separately from the address, and the client places it in the query.
    client.connectTo(relay.address() + suffix, token);
    QVERIFY(netpeers::waitUntil(
        [&] { return client.status().kind() == RelayClientStatus::Kind::registered; }));

    // The URL the relay saw on its first connection.
    const QUrl asked = relay.requestUrl(0);
    QCOMPARE(asked.path(), path);
    const QUrlQuery query(asked);
    const QString parameter = QString::fromLatin1(relaytext::hostTokenParameter);
    // The parameter is present exactly when a token was given; an empty token adds no parameter at
    // all.
    QCOMPARE(query.hasQueryItem(parameter), !token.isEmpty());
    if (!token.isEmpty())
        QCOMPARE(query.queryItemValue(parameter, QUrl::FullyDecoded), token);
    if (!otherQuery.isEmpty())
        QCOMPARE(query.queryItemValue(otherQuery.section(u'=', 0, 0)), otherQuery.section(u'=', 1));

    // Exactly one info line. It holds the address and path but not the query, which is how the
    // token stays out of the log.
    QCOMPARE(linesAt(QtInfoMsg),
             QStringList{QStringLiteral("Connecting to relay at ") + relay.address() + path});
    // Debug lines may show the code; no line at any level may show the token.
    for (const LogLine &line : std::as_const(m_lines)) {
        if (!token.isEmpty())
            QVERIFY2(!line.text.contains(token), qPrintable(line.text));
        if (line.type != QtDebugMsg)
            QVERIFY2(!line.text.contains(relay.code), qPrintable(line.text));
    }
    // The code does appear, but only at debug level.
    QVERIFY(linesAt(QtDebugMsg).contains(QStringLiteral("Registered as host with code ") + relay.code));
}

// Columns: an address to use instead of the relay's own (empty for the relay's), how the relay
// answers register_host, the text it answers with, the texts it sends after registering, the
// reports expected in order, whether another attempt follows, and the start of the first error
// line (empty for none).
void tst_RelayClient::linkOutcomes_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("answerText");
    QTest::addColumn<QList<QByteArray>>("afterRegistration");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("retried");
    QTest::addColumn<QString>("errorLog");

    // The Answer values are stored as int so that the row can carry them.
    const int code = int(ScriptedRelay::Answer::code);
    const int text = int(ScriptedRelay::Answer::text);
    const QByteArray paired = relaytext::paired.toByteArray();
    const QByteArray peerLeft = relaytext::peerDisconnected.toByteArray();
    const QStringList connectingThenDown{"connecting", "disconnected"};

    QTest::newRow("registered") << "" << code << QByteArray() << QList<QByteArray>{}
                                << QStringList{"connecting", "registered:K7M2QX"} << false << "";
    // plainPhoneText is what a plain phone sends; the client reports paired only after hearing it.
    const QByteArray plain = plainPhoneText();
    // The relay's paired message alone does not lead to a paired report.
    QTest::newRow("paired, the phone not yet heard")
        << "" << code << QByteArray() << QList<QByteArray>{paired}
        << QStringList{"connecting", "registered:K7M2QX"} << false << "";
    QTest::newRow("paired plainly") << "" << code << QByteArray() << QList<QByteArray>{paired, plain}
                                    << QStringList{"connecting", "registered:K7M2QX", "paired"} << false
                                    << "";
    QTest::newRow("a second paired changes nothing")
        << "" << code << QByteArray() << QList<QByteArray>{paired, plain, paired}
        << QStringList{"connecting", "registered:K7M2QX", "paired"} << false << "";
    // An error from the relay while paired is logged but does not end the link or the pairing.
    QTest::newRow("relay error keeps the pairing")
        << "" << code << QByteArray()
        << QList<QByteArray>{paired, plain, relaytext::alreadyPaired.toByteArray()}
        << QStringList{"connecting", "registered:K7M2QX", "paired"} << false
        << R"(Relay error: {"type":"error","reason":"already_paired"})";
    // A new connection and a new code, so the phone that left cannot come back with the old one:
    // at once after a pairing that was used, through the schedule after one that ended at once.
    QTest::newRow("phone leaves") << "" << code << QByteArray()
                                  << QList<QByteArray>{paired, plain, peerLeft}
                                  << QStringList{"connecting", "registered:K7M2QX",
                                                 "paired",     "disconnected",
                                                 "connecting", "registered:K7M2QX"}
                                  << false << "";

    // A well-formed error in place of a code ends the link, and no attempt follows.
    QTest::newRow("error text instead of a code")
        << "" << text << relaytext::invalidCode.toByteArray() << QList<QByteArray>{}
        << connectingThenDown << false
        << R"(Unexpected response after register_host: {"type":"error","reason":"invalid_code"})";
    QTest::newRow("host_registered without a code")
        << "" << text << QByteArray(R"({"type":"host_registered"})") << QList<QByteArray>{}
        << connectingThenDown << false
        << R"(Unexpected response after register_host: {"type":"host_registered"})";
    // A number among the fields makes the answer unexpected. Only the prefix of the error line is
    // checked here.
    QTest::newRow("a value that is not text")
        << "" << text << QByteArray(R"({"type":"host_registered","code":"K7M2QX","n":1})")
        << QList<QByteArray>{} << connectingThenDown << false
        << "Unexpected response after register_host: ";
    QTest::newRow("JSON that is no object")
        << "" << text << QByteArray("[1,2]") << QList<QByteArray>{} << connectingThenDown << false
        << "Unexpected response after register_host: [1,2]";
    // A text that is not JSON counts as a connection error, so the schedule tries again.
    QTest::newRow("not JSON") << "" << text << QByteArray("hello") << QList<QByteArray>{}
                              << connectingThenDown << true << "Relay connection error: ";
    // No connection is made. The logged URL stops before the query, so "secret" never reaches the
    // log.
    QTest::newRow("invalid address")
        << "ws://:1/?secret=1" << code << QByteArray() << QList<QByteArray>{} << connectingThenDown
        << false << "Invalid relay URL: ws://:1/";
    QTest::newRow("space in the host")
        << "wss://relay example" << code << QByteArray() << QList<QByteArray>{} << connectingThenDown
        << false << "Invalid relay URL: wss://relay example";
}

// What each first answer and each later control text leads to: the reports in order, whether a
// further attempt follows, and what is logged at error level.
void tst_RelayClient::linkOutcomes()
{
    // Runs one row and checks the reports, the number of connections, the code still held and the
    // error lines.
    QFETCH(QString, address);
    QFETCH(int, answer);
    QFETCH(QByteArray, answerText);
    QFETCH(QList<QByteArray>, afterRegistration);
    QFETCH(QStringList, expected);
    QFETCH(bool, retried);
    QFETCH(QString, errorLog);

    ScriptedRelay relay;
    QVERIFY(relay.listen());
    relay.answer = ScriptedRelay::Answer(answer);
    relay.answerText = answerText;
    relay.afterRegistration = afterRegistration;
    // Only the first connection follows the row's script; later connections just register, so the
    // retry in "phone leaves" ends registered.
    relay.scriptFirstConnectionOnly = true;
    const RelayClient::Options options = quickOptions();
    RelayClient client(options);
    client.setAllowPlainPhones(true);
    Reports reports(client);
    client.connectTo(address.isEmpty() ? relay.address() : address);

    // Waits until at least as many reports as expected have come.
    QVERIFY(netpeers::waitUntil([&] { return reports.texts.size() >= expected.size(); }));
    if (retried) {
        QVERIFY(netpeers::waitUntil([&] { return relay.connections() >= 2; }));
        // A retried row must show exactly the expected reports followed by the next attempt's
        // "connecting".
        QCOMPARE(reports.texts.mid(0, expected.size() + 1), expected + QStringList{"connecting"});
    } else {
        // Any attempt the schedule could have started would have been reported before this marker
        // fires.
        QVERIFY(test::waitForTimerMarker(longestDelayMs(options)));
        QCOMPARE(reports.texts, expected);
        // One relay connection per "connecting" report when the relay's own address was used; none
        // for the invalid addresses.
        QCOMPARE(relay.connections(), address.isEmpty() ? expected.count(u"connecting"_qs) : 0);
    }
    const bool registered = expected.contains(u"registered:K7M2QX");
    // The code is held only while the last report is a registration. After paired or disconnected,
    // the status carries no code.
    const bool stillRegistered = expected.last().startsWith(u"registered");
    QCOMPARE(client.status().code(), stillRegistered ? relay.code : QString());
    // When the link is meant to be up, the relay's side of the socket must still be connected.
    if (registered && expected.last() != u"disconnected")
        QVERIFY(relay.last() && relay.last()->state() == QAbstractSocket::ConnectedState);

    const QStringList errors = linesAt(QtCriticalMsg);
    if (errorLog.isEmpty()) {
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    } else {
        // Only the start of the first error line is compared, so rows can check a prefix such as
        // "Relay connection error: ".
        QVERIFY2(!errors.isEmpty() && errors.first().startsWith(errorLog),
                 qPrintable(errors.join(u'\n')));
    }
    // No error line may carry the query's secret or the relay's code.
    for (const QString &line : errors)
        QVERIFY2(!line.contains(u"secret") && !line.contains(u"K7M2QX"), qPrintable(line));
}

// A phone that used its pairing and left is followed by a new code at once; pairings that end at
// once, one after another, wait ever longer in the schedule.
void tst_RelayClient::usedPairingIsFollowedAtOnceAndShortOnesThroughTheSchedule()
{
    // Runs the same script twice: once with every pairing counting as used, and once with the
    // default shortPairing, under which this script's pairing is short.
    for (const bool used : {true, false}) {
        ScriptedRelay relay;
        QVERIFY(relay.listen());
        relay.afterRegistration = {relaytext::paired.toByteArray(), plainPhoneText(),
                                   relaytext::peerDisconnected.toByteArray()};
        RelayClient::Options options = quickOptions();
        // With shortPairing at 0 ms, no pairing is short enough to be sent through the schedule.
        if (used)
            options.shortPairing = 0ms;
        RelayClient client(options);
        client.setAllowPlainPhones(true);
        Reports reports(client);
        client.connectTo(relay.address());
        // Four connections mean at least three full cycles have been reported.
        QVERIFY(netpeers::waitUntil([&] { return relay.connections() >= 4; }));
        client.disconnectFromRelay();

        // A used pairing goes straight to the next attempt without a "disconnected" report in
        // between; a short one reports "disconnected" first.
        const QStringList once{"connecting", "registered:K7M2QX", "paired"};
        const QStringList cycle = used ? once : once + QStringList{"disconnected"};
        // The first three cycles must repeat exactly, with the same code each time from the
        // scripted relay.
        QCOMPARE(reports.texts.mid(0, cycle.size() * 3), cycle + cycle + cycle);
        if (used)
            continue;
        // Each wait is the schedule's next one, counted from the report of the link's end.
        for (int i = 0; i < 2; ++i) {
            // Index of cycle i's "disconnected": the cycle has 4 entries, so i=0 gives 3 and i=1
            // gives 7. The next report is that cycle's following "connecting".
            const qsizetype down = cycle.size() * i + 3;
            // The first gap must be at least 40 ms and the second at least 80 ms; the waits grow.
            QVERIFY(reports.atMs[down + 1] - reports.atMs[down]
                    >= options.reconnectDelays[size_t(i)].count());
        }
    }
}

// A connection that exists, made or being made, keeps the client where it is: no report, no
// second connection.
void tst_RelayClient::secondConnectChangesNothing()
{
    // A second relay is there only to prove that it is never contacted.
    ScriptedRelay relay;
    QVERIFY(relay.listen());
    ScriptedRelay other;
    QVERIFY(other.listen());
    RelayClient client(quickOptions());
    Reports reports(client);
    client.connectTo(relay.address());
    // Made while the first connection is still being set up; it is ignored.
    client.connectTo(other.address());
    // "connecting" is already in the list right after connectTo, so that report is made during the
    // call itself.
    QCOMPARE(reports.texts, QStringList{"connecting"});
    QVERIFY(netpeers::waitUntil([&] { return reports.texts.size() == 2; }));
    // Made while registered, with a different address and a token, and still ignored.
    client.connectTo(other.address(), u"token"_qs);

    QCOMPARE(reports.texts, (QStringList{"connecting", "registered:K7M2QX"}));
    QCOMPARE(client.status().code(), relay.code);
    // Each ignored call logs this line at debug level, once per call.
    QCOMPARE(linesAt(QtDebugMsg).count(u"Already connected or connecting"_qs), 2);
    QCOMPARE(other.connections(), 0);
}

// The state the client is in when it is switched off.
void tst_RelayClient::manualDisconnect_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("while registered") << "registered";
    QTest::newRow("while paired") << "paired";
    QTest::newRow("while connecting") << "connecting";
    QTest::newRow("during the schedule's wait") << "waiting";
}

// The link ends at once, the report comes after the call has returned, nothing is logged as an
// error and nothing is tried again.
void tst_RelayClient::manualDisconnect()
{
    // Each row prepares the relay so that the client stops in the state the row names.
    QFETCH(QString, when);
    ScriptedRelay relay;
    QVERIFY(relay.listen());
    // Only this row's relay announces a pairing and a plain phone.
    if (when == u"paired")
        relay.afterRegistration = {relaytext::paired.toByteArray(), plainPhoneText()};
    // The relay never answers register_host, so the client stays connecting.
    if (when == u"connecting")
        relay.answer = ScriptedRelay::Answer::nothing;
    // With the relay closed, the first attempt fails and the client waits in the schedule.
    if (when == u"waiting")
        relay.close();
    const RelayClient::Options options = quickOptions();
    RelayClient client(options);
    client.setAllowPlainPhones(true);
    Reports reports(client);
    client.connectTo(relay.address());

    if (when == u"waiting") {
        QVERIFY(netpeers::waitUntil([&] { return reports.count(u"disconnected"_qs) == 1; }));
        // Listening again on the same port means an attempt made after the switch-off would
        // connect and be counted.
        QVERIFY(relay.listen(relay.port()));
    } else if (when == u"connecting") {
        // register_host has arrived and gone unanswered, so the client is still connecting.
        QVERIFY(netpeers::waitUntil([&] { return relay.received(0).size() == 1; }));
    } else {
        QVERIFY(netpeers::waitUntil([&] {
            // The last report must name the state. For registered it carries the code after a
            // colon.
            return reports.texts.last() == when || reports.texts.last().startsWith(when + u':');
        }));
    }
    const QStringList before = reports.texts;
    const int errorsBefore = int(linesAt(QtCriticalMsg).size());
    client.disconnectFromRelay();
    // disconnectFromRelay makes no report while it runs; the report comes later from the event
    // loop.
    QCOMPARE(reports.texts, before);

    QVERIFY(netpeers::waitUntil([&] { return reports.texts.size() == before.size() + 1; }));
    QCOMPARE(reports.texts.last(), QStringLiteral("disconnected"));
    // In the waiting row there was never a relay-side socket to check.
    if (when != u"waiting")
        QVERIFY(netpeers::waitUntil(
            [&] { return relay.last()->state() == QAbstractSocket::UnconnectedState; }));
    QVERIFY(test::waitForTimerMarker(longestDelayMs(options)));
    QCOMPARE(reports.texts.size(), before.size() + 1);
    // No connection in the waiting row, because the relay was closed during the only attempt; one
    // in every other row.
    QCOMPARE(relay.connections(), when == u"waiting" ? 0 : 1);
    // A switch-off logs nothing at error level.
    QCOMPARE(linesAt(QtCriticalMsg).size(), errorsBefore);
}

// A relay that stays unreachable is tried for as long as the link is wanted: after each failure
// one attempt, no sooner than its delay (the last delay repeated), each reported as connecting
// and then disconnected. Switched off, the client tries no more.
void tst_RelayClient::unreachableRelayIsTriedOnUntilSwitchedOff()
{
    ScriptedRelay relay;
    QVERIFY(relay.listen());
    relay.close();
    // Three delays, the last of which repeats for every later attempt.
    const RelayClient::Options options = optionsWithDelays({10ms, 20ms, 40ms});
    // Well past the six attempts a schedule once ended with.
    const qsizetype attempts = 12;
    RelayClient client(options);
    Reports reports(client);
    client.connectTo(relay.address());

    // Waits until twelve failures have been reported.
    QVERIFY(netpeers::waitUntil([&] { return reports.count(u"disconnected"_qs) >= attempts; }));
    for (qsizetype i = 0; i < attempts; ++i) {
        // Each attempt is a "connecting" followed by its "disconnected", with nothing in between.
        QCOMPARE(reports.texts.at(2 * i), QStringLiteral("connecting"));
        QCOMPARE(reports.texts.at(2 * i + 1), QStringLiteral("disconnected"));
    }
    for (qsizetype i = 1; i < attempts; ++i) {
        const auto delay =
            options.reconnectDelays[std::min(std::size_t(i - 1), options.reconnectDelays.size() - 1)];
        // Measured from the report of the failure (2i-1) to the next attempt's report (2i).
        const qint64 gap = reports.atMs[2 * i] - reports.atMs[2 * i - 1];
        QVERIFY2(gap >= delay.count(),
                 qPrintable(QStringLiteral("attempt %1 came %2 ms after the failure").arg(i).arg(gap)));
    }
    // Only connection errors are logged, however many attempts are made.
    for (const QString &line : linesAt(QtCriticalMsg))
        QVERIFY2(line.startsWith(u"Relay connection error: "), qPrintable(line));

    client.disconnectFromRelay();
    // The final report and the status must both be disconnected before counting attempts.
    QVERIFY(netpeers::waitUntil([&] {
        return reports.texts.last() == u"disconnected"
            && client.status().kind() == RelayClientStatus::Kind::disconnected;
    }));
    const qsizetype tried = reports.count(u"connecting"_qs);
    QVERIFY(test::waitForTimerMarker(longestDelayMs(options)));
    // No attempt follows, even after the longest delay has passed.
    QCOMPARE(reports.count(u"connecting"_qs), tried);
}

// The relay's every slot is held by a registered desktop: the client's upgrades are answered 503
// again and again, and it keeps trying until that desktop leaves; then it registers.
void tst_RelayClient::fullRelayIsTriedUntilASlotFrees()
{
    // A real relay server that admits only one connection at a time.
    RelayServer::Options relayOptions;
    relayOptions.limits.http.maxConnections = 1;
    RelayServer server(relayOptions);
    const int port = server.start().value_or(0);
    QVERIFY(port > 0);
    const QString address = QStringLiteral("ws://127.0.0.1:%1").arg(port);

    // Another desktop holds the only slot: registered, it never gives way to a newcomer.
    QWebSocket holder;
    // Every message the holder gets from the relay; its first one shows that it has registered.
    QStringList holderTexts;
    QObject::connect(&holder, &QWebSocket::connected, &holder,
                     [&] { holder.sendTextMessage(QString::fromUtf8(relaytext::registerHost)); });
    QObject::connect(&holder, &QWebSocket::textMessageReceived, &holder,
                     [&](const QString &text) { holderTexts.append(text); });
    // The holder presents the server's host token in the query, as the client does.
    holder.open(
        QUrl(QStringLiteral("%1/?%2=%3")
                 .arg(address, QLatin1String(relaytext::hostTokenParameter), server.hostToken())));
    // Until the holder has an answer, the slot might not be taken yet.
    QVERIFY(netpeers::waitUntil([&] { return !holderTexts.isEmpty(); }));

    RelayClient client(optionsWithDelays({10ms, 20ms, 40ms}));
    Reports reports(client);
    // The client's token goes into the query, so each refused upgrade is a failure of the
    // connection itself.
    client.connectTo(address, server.hostToken());
    // Eight failures and no registration show that the client keeps trying against the full relay.
    QVERIFY(netpeers::waitUntil([&] { return reports.count(u"disconnected"_qs) >= 8; }));
    QVERIFY(reports.texts.filter(u"registered"_qs).isEmpty());

    // Closing the holder frees the slot, and a later attempt of the client registers.
    holder.close();
    QVERIFY(netpeers::waitUntil(
        [&] { return client.status().kind() == RelayClientStatus::Kind::registered; }));
}

// The relay withdraws a code no phone presented and closes the host's connection; the client
// registers again with a new code, each time, until it is switched off.
void tst_RelayClient::expiredCodeIsFollowedByANewOne()
{
    RelayServer::Options relayOptions;
    // A code that no phone presents within 300 ms expires, and the relay closes the host's
    // connection.
    relayOptions.limits.codeLifetime = 300ms;
    RelayServer server(relayOptions);
    const int port = server.start().value_or(0);
    QVERIFY(port > 0);
    const RelayClient::Options options = quickOptions();
    RelayClient client(options);
    Reports reports(client);
    client.connectTo(QStringLiteral("ws://127.0.0.1:%1").arg(port), server.hostToken());

    const auto registrations = [&] { return reports.texts.filter(QStringLiteral("registered:")); };
    // Three lifetimes for three registrations, plus the usual wait to cover the attempts in
    // between.
    const int bound = int(relayOptions.limits.codeLifetime.count()) * 3 + netpeers::kWaitMs;
    QVERIFY(netpeers::waitUntil([&] { return registrations().size() >= 3; }, bound));
    const QStringList codes = registrations();
    // Each expiry ends the link. Two cycles of connecting, registered and disconnected come first.
    QCOMPARE(reports.texts.mid(0, 6), (QStringList{"connecting", codes.at(0), "disconnected",
                                                   "connecting", codes.at(1), "disconnected"}));
    // Each registration brings a code different from the one before it.
    QVERIFY(codes.at(0) != codes.at(1) && codes.at(1) != codes.at(2));
    // An expired code is gone: a phone that presents one is told it is unknown.
    for (const QString &expired : {codes.at(0), codes.at(1)})
        QCOMPARE(answerToPhone(port, expired.section(u':', 1)),
                 QString::fromUtf8(relaytext::invalidCode));

    client.disconnectFromRelay();
    const qsizetype tried = reports.count(u"connecting"_qs);
    // Past the relay's expiry of the code (its timer runs in this thread) and any attempt that
    // would follow it.
    QVERIFY(test::waitForTimerMarker(int(relayOptions.limits.codeLifetime.count())
                                     + longestDelayMs(options)));
    // No attempt follows once the client has been switched off, even after the relay's expiry
    // timer could have fired.
    QCOMPARE(reports.count(u"connecting"_qs), tried);
    QCOMPARE(reports.texts.last(), QStringLiteral("disconnected"));
}

// A link that an attempt of a schedule brought up is an ordinary one: when it fails, a new
// schedule starts from its first delay. The delays after the third are far beyond any wait of
// this test, so an attempt that comes at all proves the fresh start.
void tst_RelayClient::registeredLinkThatFailsStartsAFreshSchedule()
{
    ScriptedRelay relay;
    QVERIFY(relay.listen());
    relay.close();
    // The fourth and later delays are an hour each. Only a schedule that started over could try
    // again within this test.
    RelayClient client(optionsWithDelays({10ms, 20ms, 40ms, 1h, 1h, 1h}));
    Reports reports(client);
    client.connectTo(relay.address());

    // The three failures use up the 10, 20 and 40 ms delays.
    QVERIFY(netpeers::waitUntil([&] { return reports.count(u"disconnected"_qs) == 3; }));
    // Listening again lets the fourth attempt succeed.
    QVERIFY(relay.listen(relay.port()));
    QVERIFY(netpeers::waitUntil(
        [&] { return client.status().kind() == RelayClientStatus::Kind::registered; }));
    // Three failed attempts and the successful fourth.
    QCOMPARE(reports.count(u"connecting"_qs), 4);

    // Aborting the relay's socket ends the registered link without a close handshake.
    relay.last()->abort();
    // Connections counts only attempts that reached the relay: the fourth attempt and the one
    // after the abort.
    QVERIFY(netpeers::waitUntil([&] { return relay.connections() == 2; }));
    QVERIFY(netpeers::waitUntil([&] { return reports.texts.last().startsWith(u"registered"); }));
    // Reports 0 to 5 are the three failures and 6 is the fourth attempt. From 7: registered, the
    // link's end, the next attempt, and a new registration.
    QCOMPARE(reports.texts.mid(7),
             (QStringList{"registered:K7M2QX", "disconnected", "connecting", "registered:K7M2QX"}));
    // The new attempt waits at least the first delay of a fresh schedule (10 ms), not the hour
    // that would be next in the old one.
    QVERIFY(reports.atMs[9] - reports.atMs[8] >= 10);
}

// A relay that stays silent after register_host is treated like a failed connection: the socket is
// closed, an error is logged, and the schedule tries again.
void tst_RelayClient::registrationTimeOutIsAConnectionError()
{
    ScriptedRelay relay;
    QVERIFY(relay.listen());
    // The relay accepts the upgrade but never answers register_host.
    relay.answer = ScriptedRelay::Answer::nothing;
    RelayClient::Options options = quickOptions();
    // Short enough that the second attempt comes well within the test's wait.
    options.registrationTimeout = 100ms;
    RelayClient client(options);
    Reports reports(client);
    client.connectTo(relay.address());

    // A second connection shows that the timeout led to another attempt.
    QVERIFY(netpeers::waitUntil([&] { return relay.connections() == 2; }));
    QCOMPARE(reports.texts.mid(0, 3), (QStringList{"connecting", "disconnected", "connecting"}));
    // register_host was the only text sent on the first connection.
    QCOMPARE(relay.received(0), QList<QByteArray>{relaytext::registerHost.toByteArray()});
    // The client closed the first socket itself.
    QVERIFY(netpeers::waitUntil(
        [&] { return relay.socket(0)->state() == QAbstractSocket::UnconnectedState; }));
    const QStringList errors = linesAt(QtCriticalMsg);
    QVERIFY(!errors.isEmpty());
    // The error names the timeout in milliseconds.
    QCOMPARE(errors.first(),
             QStringLiteral("Relay connection error: No answer to register_host within 100 ms"));
}

// Columns: the message a phone sends, whether it goes as binary, whether callbacks are set, the
// callback calls expected in order, and the one answer expected as "type|payload|session" with "-"
// for no session (empty for no answer).
void tst_RelayClient::phoneEvents_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<bool>("withCallbacks");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("answer");

    const QByteArray resize = R"({"cols":80,"rows":24})";
    // Builds an event for a row; with no id given, the event carries no session.
    const auto ev =
        [](EventType type, const QByteArray &payload, const std::optional<QString> &id = std::nullopt) {
        return eventText(type, payload, id);
    };

    // Input without a session goes to the terminal input callback.
    QTest::newRow("input for the active session")
        << ev(EventType::TerminalInput, "ls\r") << false << true << QStringList{"input:ls\r"} << "";
    // Input with a session goes to the per-session input callback instead.
    QTest::newRow("input for a named session") << ev(EventType::TerminalInput, "ls\r", u"S1"_qs) << false
                                               << true << QStringList{"sessionInput:S1:ls\r"} << "";
    QTest::newRow("input without its callback")
        << ev(EventType::TerminalInput, "ls\r", u"S1"_qs) << false << false << QStringList{} << "";
    // The resize callback is called with the payload only; the session ID is not part of what it
    // records.
    QTest::newRow("resize, its session not passed on")
        << ev(EventType::TerminalResize, resize, u"S1"_qs) << false << true
        << QStringList{u"resize:"_qs + QString::fromUtf8(resize)} << "";
    // Creating a session is answered with the callback's payload as JSON, with no session on the
    // answer.
    QTest::newRow("create with a payload")
        << ev(EventType::CreateSession, {}) << false << true << QStringList{"create"}
        << R"(sessionCreated|{"id":"NEW-1","title":"Tab 2"}|-)";
    QTest::newRow("create without a callback")
        << ev(EventType::CreateSession, {}) << false << false << QStringList{} << "";
    QTest::newRow("switch") << ev(EventType::SwitchSession, {}, u"S2"_qs) << false << true
                            << QStringList{"switch:S2"} << "sessionSwitched|S2|S2";
    // A switch is answered with sessionSwitched for the same session whether or not a callback is
    // set.
    QTest::newRow("switch without a callback is still answered")
        << ev(EventType::SwitchSession, {}, u"S2"_qs) << false << false << QStringList{}
        << "sessionSwitched|S2|S2";
    // A switch that names no session leads to no call and no answer.
    QTest::newRow("switch without a session")
        << ev(EventType::SwitchSession, {}) << false << true << QStringList{} << "";
    // History is answered with the event the callback returns.
    QTest::newRow("history for a named session")
        << ev(EventType::TerminalHistory, R"({"layout":0,"end":9,"count":4})", u"S1"_qs) << false << true
        << QStringList{R"(history:S1:{"layout":0,"end":9,"count":4})"}
        << "terminalHistory|lines of S1|S1";
    QTest::newRow("history without a session")
        << ev(EventType::TerminalHistory, R"({"layout":0,"end":9,"count":4})") << false << true
        << QStringList{} << "";
    // A ping from the phone leads to no call and no answer.
    QTest::newRow("ping gets no answer")
        << ev(EventType::Ping, {}) << false << true << QStringList{} << "";
    QTest::newRow("session list ignored")
        << ev(EventType::SessionList, R"({"sessions":[]})") << false << true << QStringList{} << "";
    // A binary message is read like a text one.
    QTest::newRow("event in a binary message")
        << ev(EventType::TerminalInput, "pwd\r") << true << true << QStringList{"input:pwd\r"} << "";
    // JSON without the fields of an event is ignored.
    QTest::newRow("not an event") << QByteArray(R"({"type":"terminalInput"})") << false << true
                                  << QStringList{} << "";
    QTest::newRow("unknown control type")
        << QByteArray(R"({"type":"hello","code":"X"})") << false << true << QStringList{} << "";
}

// A page that says it draws screens only gets no raw output from then on.
void tst_RelayClient::phoneThatDrawsScreensOnlyGetsNoRawOutput()
{
    // After a ScreensOnly event from the phone, raw terminal output is no longer sent, while other
    // events still are.
    ScriptedRelay relay;
    QVERIFY(relay.listen());
    RelayClient client(quickOptions());
    Reports reports(client);
    QVERIFY(pair(client, relay, reports));
    // Builds raw output for session S1, with id 1 and timestamp 1.
    const auto output = [](const QByteArray &bytes) {
        return *SessionEvent(1, EventType::TerminalOutput, bytes, 1, u"S1"_qs).encode();
    };
    // Counts marker answers among everything the relay has received so far.
    const auto markersAnswered = [&] {
        const QList<QByteArray> got = relay.received(0);
        return std::count_if(got.cbegin(), got.cend(), isMarkerAnswer);
    };
    // Sends one more marker and waits for the n-th answer. Once it comes, everything sent before
    // it has been handled.
    const auto marker = [&](qsizetype n) {
        relay.last()->sendTextMessage(
            QString::fromUtf8(eventText(EventType::SwitchSession, {}, kMarkerSession)));
        return netpeers::waitUntil([&] { return markersAnswered() == n; });
    };
    // A freshly paired phone receives output.
    QVERIFY(client.phoneWantsOutput());
    client.broadcastOutput(output("before"), u"S1"_qs);
    // The phone says it draws screens only.
    relay.last()->sendTextMessage(QString::fromUtf8(eventText(EventType::ScreensOnly, {})));
    // Waiting for the marker makes sure the ScreensOnly event has been handled before output is
    // sent again.
    QVERIFY(marker(1));
    QVERIFY(!client.phoneWantsOutput());
    client.broadcastOutput(output("after"), u"S1"_qs);
    // A second marker makes sure "after" would have arrived if it had been sent at all.
    QVERIFY(marker(2));
    QList<QByteArray> outputs;
    for (const QByteArray &text : relay.received(0)) {
        const auto event = SessionEvent::decode(text);
        if (event && event->type() == EventType::TerminalOutput)
            outputs << event->payload();
    }
    // Only the output sent before ScreensOnly reached the relay.
    QCOMPARE(outputs, QList<QByteArray>{"before"});
}

// A phone's event becomes the matching callback and, where the table says so, one answer, sent
// before the client reads the next message.
void tst_RelayClient::phoneEvents()
{
    // Pairs with a plain phone, sends the row's message followed by a marker switch, and waits for
    // the marker's answer. Any answer to the row's message must come before it.
    QFETCH(QByteArray, message);
    QFETCH(bool, binary);
    QFETCH(bool, withCallbacks);
    QFETCH(QStringList, calls);
    QFETCH(QString, answer);

    ScriptedRelay relay;
    QVERIFY(relay.listen());
    RelayClient client(quickOptions());
    Reports reports(client);
    QStringList seen;
    // Counts calls of the session-list callback. No row may trigger it.
    int listsAsked = 0;
    if (withCallbacks) {
        client.setOnTerminalInput(
            [&](const QByteArray &b) { seen << u"input:"_qs + QString::fromUtf8(b); });
        client.setOnTerminalResize(
            [&](const QObject *, const QByteArray &b) { seen << u"resize:"_qs + QString::fromUtf8(b); });
        client.setOnCreateSession([&]() -> std::optional<SessionCreatedPayload> {
            seen << u"create"_qs;
            return SessionCreatedPayload{u"NEW-1"_qs, u"Tab 2"_qs};
        });
        // The marker switch is answered but is not recorded, so seen holds only the row's calls.
        client.setOnSwitchSession([&](const QString &id) {
            if (id != kMarkerSession)
                seen << u"switch:"_qs + id;
        });
        client.setOnGetSessions([&] {
            ++listsAsked;
            return QList<SessionInfo>{};
        });
        client.setOnSendInputToSession([&](const QString &id, const QByteArray &b) {
            seen << u"sessionInput:"_qs + id + u':' + QString::fromUtf8(b);
            // Reports the input as delivered.
            return true;
        });
        client.setOnGetHistory([&](const QString &id,
                                   const QByteArray &request) -> std::optional<SessionEvent> {
            seen << u"history:"_qs + id + u':' + QString::fromUtf8(request);
            // The id is the current time in milliseconds, like the ids of the client's own
            // answers, so the time window check below holds for every row.
            return SessionEvent(quint64(QDateTime::currentMSecsSinceEpoch()), EventType::TerminalHistory,
                                "lines of " + id.toUtf8(), SessionEvent::timestampNow(), id);
        });
    }
    // Pairs only after the callbacks are set, so none of the row's messages can arrive before
    // them.
    QVERIFY(pair(client, relay, reports));

    const qint64 beforeMs = QDateTime::currentMSecsSinceEpoch();
    if (binary)
        relay.last()->sendBinaryMessage(message);
    else
        relay.last()->sendTextMessage(QString::fromUtf8(message));
    relay.last()->sendTextMessage(
        QString::fromUtf8(eventText(EventType::SwitchSession, {}, kMarkerSession)));
    // The marker's answer is the last text received. Because of in-order handling, any answer to
    // the row's message is already in the list.
    QVERIFY(netpeers::waitUntil([&] {
        const QList<QByteArray> got = relay.received(0);
        return !got.isEmpty() && isMarkerAnswer(got.last());
    }));
    const qint64 afterMs = QDateTime::currentMSecsSinceEpoch();

    QCOMPARE(seen, calls);
    // No row causes the client to ask for the session list.
    QCOMPARE(listsAsked, 0);
    // After register_host and the host's hello.
    QList<QByteArray> answers = relay.received(0).mid(2);
    // Drops the marker's answer, leaving only answers to the row's message.
    answers.removeLast();
    if (answer.isEmpty()) {
        QCOMPARE(answers, QList<QByteArray>{});
        return;
    }
    QCOMPARE(answers.size(), 1);
    const auto event = SessionEvent::decode(answers.first());
    QVERIFY(event);
    const QStringList parts = answer.split(u'|');
    // The type compared as its raw name, for example sessionSwitched.
    QCOMPARE(rawValue(event->type()), parts[0]);
    QCOMPARE(QString::fromUtf8(event->payload()), parts[1]);
    // "-" in the row stands for an answer with no session ID.
    QCOMPARE(event->sessionID(), parts[2] == u"-" ? std::nullopt : std::optional<QString>(parts[2]));
    // The answer's id is a time in milliseconds taken while the exchange ran.
    QVERIFY2(qint64(event->id()) >= beforeMs && qint64(event->id()) <= afterMs,
             qPrintable(QString::number(event->id())));
    const double nowSeconds = SessionEvent::timestampNow();
    // The timestamp is in seconds and must fall within the last minute.
    QVERIFY(event->timestamp() <= nowSeconds && event->timestamp() >= nowSeconds - 60);
}

void tst_RelayClient::sealedPhone_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("opens");
    QTest::newRow("proves the link secret") << "right" << true;
    QTest::newRow("a secret of its own") << "wrong secret" << false;
    QTest::newRow("speaks plainly") << "plain" << false;
    QTest::newRow("stays silent") << "silent" << false;
    // Opens the channel, then sends a sealed text a second time.
    QTest::newRow("replays a sealed text") << "replay" << true;
}

// Only a phone that proves the secret of the code's link is paired, and then everything both ways
// is sealed; any other phone, or a sealed text that does not open, makes the client drop the
// phone and register again with a new code and a new secret.
void tst_RelayClient::sealedPhone()
{
    // Drives a phone-side SealedChannel by hand over the relay's socket and follows the client's
    // statuses and received input.
    QFETCH(QString, phone);
    QFETCH(bool, opens);

    ScriptedRelay relay;
    QVERIFY(relay.listen());
    // The relay announces the pairing but sends no plain phone text; the phone speaks through the
    // socket below.
    relay.afterRegistration = {relaytext::paired.toByteArray()};
    // The second connection after a drop only registers.
    relay.scriptFirstConnectionOnly = true;
    RelayClient::Options options = quickOptions();
    // A phone that stays silent longer than this is dropped.
    options.handshakeLimit = 300ms;
    RelayClient client(options);
    // Whole statuses are kept, since the link secret is needed as well as the kind.
    QList<RelayClientStatus> statuses;
    connect(&client, &RelayClient::onStatusChange, this,
            [&](const RelayClientStatus &status) { statuses.append(status); });
    QStringList typed;
    client.setOnTerminalInput([&](const QByteArray &bytes) { typed << QString::fromUtf8(bytes); });
    client.connectTo(relay.address());
    // register_host and the client's next text must both have arrived; the second is taken below
    // as the host's handshake.
    QVERIFY(netpeers::waitUntil([&] { return relay.received(0).size() >= 2; }));
    QCOMPARE(statuses.last().kind(), RelayClientStatus::Kind::registered);
    // The secret of this code's link, as the registered status reports it.
    const QString firstSecret = statuses.last().linkSecret();
    // The link text must yield a secret, or no phone could ever prove it.
    QVERIFY(SealedChannel::secretFromLink(firstSecret));

    QWebSocket *socket = relay.socket(0);
    const auto send = [&](const QString &text) { socket->sendTextMessage(text); };
    const auto sealedInput = [](SealedChannel &channel, const char *keys) {
        return *channel.seal(QString::fromUtf8(eventText(EventType::TerminalInput, keys)));
    };
    // The phone's side of the channel.
    SealedChannel channel(SealedChannel::Role::phone);
    if (phone == u"plain") {
        send(QString::fromUtf8(eventText(EventType::TerminalInput, "plain keys")));
    } else if (phone != u"silent") {
        // The wrong-secret phone makes a secret of its own, which the client cannot match.
        const QByteArray secret = phone == u"wrong secret" ? SealedChannel::makeSecret()
                                                           : *SealedChannel::secretFromLink(firstSecret);
        // The phone's opening handshake text.
        send(*channel.start(secret));
        // The client's text at index 1 is its handshake, which the phone takes and answers.
        const SealedChannel::Step step = channel.take(QString::fromUtf8(relay.received(0).at(1)));
        QCOMPARE(step.kind, SealedChannel::Step::Kind::handshake);
        send(step.reply);
    }
    if (opens) {
        // The client's third text completes the handshake on the phone's side.
        QVERIFY(netpeers::waitUntil([&] { return relay.received(0).size() >= 3; }));
        QCOMPARE(channel.take(QString::fromUtf8(relay.received(0).at(2))).kind,
                 SealedChannel::Step::Kind::handshake);
        QVERIFY(channel.isOpen());
        QVERIFY(netpeers::waitUntil(
            [&] { return statuses.last().kind() == RelayClientStatus::Kind::paired; }));

        // Kept so that the replay row can send the same sealed text again.
        const QString first = sealedInput(channel, "echo sealed\r");
        send(first);
        QVERIFY(netpeers::waitUntil([&] { return typed.size() == 1; }));
        QCOMPARE(typed.first(), u"echo sealed\r"_qs);
        // Output is sealed on its way to the phone.
        client.broadcast(SessionEvent(2, EventType::TerminalOutput, "sealed output",
                                      SessionEvent::timestampNow(), u"S1"_qs));
        QVERIFY(netpeers::waitUntil([&] { return relay.received(0).size() >= 4; }));
        const SealedChannel::Step output = channel.take(QString::fromUtf8(relay.received(0).at(3)));
        QCOMPARE(output.kind, SealedChannel::Step::Kind::message);
        QCOMPARE(SessionEvent::decode(output.message.toUtf8())->payload(), QByteArray("sealed output"));
        // The sealed text does not show the payload in the clear.
        QVERIFY(!relay.received(0).at(3).contains("output"));
        if (phone == u"right") {
            // Plain texts from the phone are no longer taken; the next sealed one still is.
            send(QString::fromUtf8(eventText(EventType::TerminalInput, "plain keys")));
            send(sealedInput(channel, "after plain"));
            QVERIFY(netpeers::waitUntil([&] { return typed.size() == 2; }));
            QCOMPARE(typed.last(), u"after plain"_qs);
            QCOMPARE(relay.connections(), 1);
            return;
        }
        // The same sealed text a second time does not open, and the client drops the phone.
        send(first);
    }

    // A second connection that has registered means the client dropped the phone and started over.
    QVERIFY(netpeers::waitUntil([&] {
        return relay.connections() == 2 && statuses.last().kind() == RelayClientStatus::Kind::registered;
    }));
    // The first connection is closed.
    QVERIFY(netpeers::waitUntil([&] { return socket->state() != QAbstractSocket::ConnectedState; }));
    // The new registration brings a new secret.
    QVERIFY(statuses.last().linkSecret() != firstSecret);
    // Only the first sealed input, and only when the channel opened, was ever taken as typed.
    QCOMPARE(typed, opens ? QStringList{u"echo sealed\r"_qs} : QStringList{});
    // The new connection carries only register_host.
    QCOMPARE(relay.received(1), QList<QByteArray>{relaytext::registerHost.toByteArray()});
}

// Registered but not yet paired, the client sends nothing to the relay; the first event after the
// pairing is the first thing the relay gets after register_host and the host's hello.
void tst_RelayClient::broadcastWaitsForThePhone()
{
    ScriptedRelay relay;
    QVERIFY(relay.listen());
    RelayClient client(quickOptions());
    Reports reports(client);
    client.connectTo(relay.address());
    QVERIFY(netpeers::waitUntil(
        [&] { return client.status().kind() == RelayClientStatus::Kind::registered; }));

    // Sent while registered but not paired. Neither this nor the encoded screen reaches the relay
    // later.
    client.broadcast(
        SessionEvent(1, EventType::TerminalOutput, "early", SessionEvent::timestampNow(), u"S1"_qs));
    client.broadcastEncoded(eventText(EventType::TerminalScreen, "early screen", u"S1"_qs), u"S1"_qs);
    client.setAllowPlainPhones(true);
    // The pairing comes after the early broadcasts have been made.
    relay.last()->sendTextMessage(QString::fromUtf8(relaytext::paired));
    relay.last()->sendTextMessage(QString::fromUtf8(plainPhoneText()));
    QVERIFY(
        netpeers::waitUntil([&] { return client.status().kind() == RelayClientStatus::Kind::paired; }));
    client.broadcast(
        SessionEvent(2, EventType::TerminalOutput, "late", SessionEvent::timestampNow(), u"S1"_qs));

    // After register_host and the host's hello.
    QVERIFY(netpeers::waitUntil([&] { return relay.received(0).size() >= 3; }));
    // The first text after register_host and hello is "late", so the early events were dropped and
    // not queued.
    const auto first = SessionEvent::decode(relay.received(0).at(2));
    QVERIFY(first);
    QCOMPARE(first->payload(), QByteArray("late"));
}

// Behind a phone that has stopped reading, screens wait in the client's own queue, where a newer
// screen of the same session takes the place of the older one; what carries no key is kept.
void tst_RelayClient::staleScreensGiveWayToTheNewestBehindAStalledPhone()
{
    // A relay that stops reading until resume is called.
    StallingRelay relay;
    RelayClient::Options options = quickOptions();
    // The threshold for the client's queue in this test.
    options.outboundLowWaterBytes = 16 * 1024;
    RelayClient client(options);
    client.setAllowPlainPhones(true);
    Reports reports(client);
    client.connectTo(relay.address());
    QVERIFY(
        netpeers::waitUntil([&] { return client.status().kind() == RelayClientStatus::Kind::paired; }));

    // Raw output of 48 KiB for session S0, sent with no key.
    const QByteArray fill = eventText(EventType::TerminalOutput, QByteArray(48 * 1024, 'x'), u"S0"_qs);
    // Sent until the system's buffers are full and our queue holds what they do not take.
    QVERIFY(netpeers::waitUntil(
        [&] {
        client.broadcastEncoded(fill);
        QCoreApplication::processEvents();
        return client.queuedBytes() >= 4 * fill.size();
        },
        30000));
    const QByteArray marker = eventText(EventType::TerminalOutput, "marker", u"S0"_qs);
    // A screen whose session is the first letter of its name: "A1" belongs to A.
    const auto screen = [](const char *name) {
        return eventText(EventType::TerminalScreen, name, QString::fromLatin1(name).left(1));
    };
    // Queued screens for a key: a newer one drops the older one and takes its own place at the
    // end. A1, B1 and A2 leave B1 then A2.
    client.broadcastEncoded(screen("A1"), u"A"_qs);
    client.broadcastEncoded(screen("B1"), u"B"_qs);
    client.broadcastEncoded(screen("A2"), u"A"_qs);
    QCoreApplication::processEvents();
    // B2 drops B1, leaving A2 then B2; A3 drops A2, leaving B2 then A3.
    client.broadcastEncoded(screen("B2"), u"B"_qs);
    client.broadcastEncoded(screen("A3"), u"A"_qs);
    // A keyless message last, so its arrival shows the whole queue has been delivered.
    client.broadcastEncoded(marker);

    relay.resume();
    QVERIFY(netpeers::waitUntil(
        [&] { return !relay.messages().isEmpty() && relay.messages().last() == marker; }, 30000));
    QStringList screens;
    for (const QByteArray &message : relay.messages()) {
        if (const auto event = SessionEvent::decode(message);
            event && event->type() == EventType::TerminalScreen)
            screens << QString::fromUtf8(event->payload());
    }
    // Only the newest screen of each session arrives, in the order the queue ended with.
    QCOMPARE(screens, (QStringList{"B2", "A3"}));
    // Keyless output is never replaced, so at least the four queued fills arrive.
    QVERIFY(relay.messages().count(fill) >= 4);
    // Backlog below the cap leaves the link up.
    QCOMPARE(client.status().kind(), RelayClientStatus::Kind::paired);
}

// Behind a stalled phone, one tab's flood does not hold up another tab's screen; each tab's own
// messages keep their order.
void tst_RelayClient::aTabsScreenPassesAnotherTabsBacklog()
{
    // A relay that stops reading until resume is called, as in the previous test.
    StallingRelay relay;
    RelayClient::Options options = quickOptions();
    options.outboundLowWaterBytes = 16 * 1024;
    RelayClient client(options);
    client.setAllowPlainPhones(true);
    client.connectTo(relay.address());
    QVERIFY(
        netpeers::waitUntil([&] { return client.status().kind() == RelayClientStatus::Kind::paired; }));

    // Output number n, right-justified with 'x' to 48 KiB, so the number can be read back and its
    // order checked.
    const auto output = [](int n) {
        return eventText(EventType::TerminalOutput, QByteArray::number(n).rightJustified(48 * 1024, 'x'),
                         u"FLOOD"_qs);
    };
    int sent = 0;
    QVERIFY(netpeers::waitUntil(
        [&] {
        // Flood output carries no key and belongs to the FLOOD tab.
        client.broadcastEncoded(output(sent++), {}, u"FLOOD"_qs);
        QCoreApplication::processEvents();
        // Waits until eight outputs' worth is queued behind the stalled phone.
        return client.queuedBytes() >= 8 * 48 * 1024;
        },
        30000));
    const QByteArray screen = eventText(EventType::TerminalScreen, "typed", u"QUIET"_qs);
    // A keyed screen of another tab, sent behind the flood.
    client.broadcastEncoded(screen, u"QUIET"_qs, u"QUIET"_qs);
    // Numbered `sent`, one past the last number used in the loop, so it is the highest.
    const QByteArray last = output(sent);
    client.broadcastEncoded(last, {}, u"FLOOD"_qs);

    relay.resume();
    QVERIFY(netpeers::waitUntil([&] { return relay.messages().contains(last); }, 30000));
    const QList<QByteArray> &got = relay.messages();
    QVERIFY(got.indexOf(screen) >= 0);
    // More than four messages after the screen means it did not wait behind the whole backlog.
    QVERIFY2(got.size() - got.indexOf(screen) > 4, "the screen waited behind the whole flood");
    // The flood's own order: the numbers its outputs carry only grow.
    int previous = -1;
    for (const QByteArray &message : got) {
        const auto event = SessionEvent::decode(message);
        if (!event || event->sessionID() != u"FLOOD"_qs)
            continue;
        QByteArray number = event->payload();
        // Strips the padding to leave the number.
        while (number.startsWith('x'))
            number.remove(0, 1);
        QVERIFY(number.toInt() > previous);
        previous = number.toInt();
    }
    // The flood's last message is the one numbered `sent`.
    QCOMPARE(previous, sent);
}

// A phone that never reads again cannot make the client hold output without bound: past the cap
// the link is a connection error, and the client tries again.
void tst_RelayClient::backlogPastTheCapDropsTheLink()
{
    StallingRelay relay;
    RelayClient::Options options = quickOptions();
    options.outboundLowWaterBytes = 16 * 1024;
    // Queued output must never exceed 1 MiB.
    options.outboundHardCapBytes = 1024 * 1024;
    RelayClient client(options);
    client.setAllowPlainPhones(true);
    Reports reports(client);
    client.connectTo(relay.address());
    QVERIFY(
        netpeers::waitUntil([&] { return client.status().kind() == RelayClientStatus::Kind::paired; }));

    const QByteArray fill = eventText(EventType::TerminalOutput, QByteArray(48 * 1024, 'x'), u"S0"_qs);
    qint64 largestQueue = 0;
    QVERIFY(netpeers::waitUntil(
        [&] {
        client.broadcastEncoded(fill);
        // Measured before processEvents, at the moment the queue is largest.
        largestQueue = std::max(largestQueue, client.queuedBytes());
        QCoreApplication::processEvents();
        return client.status().kind() == RelayClientStatus::Kind::disconnected;
        },
        30000));
    // The queue came to within one fill of the cap without passing it.
    QVERIFY(largestQueue <= options.outboundHardCapBytes);
    QVERIFY(largestQueue > options.outboundHardCapBytes - fill.size());
    // Dropping the link empties the queue.
    QCOMPARE(client.queuedBytes(), 0);
    // The relay learns of the end only when it reads again.
    relay.resume();
    // Once reading again, the relay sees the connection closed.
    QVERIFY(netpeers::waitUntil([&] { return relay.connectionClosed(); }, 30000));
    const QStringList errors = linesAt(QtCriticalMsg);
    QVERIFY(!errors.isEmpty());
    QVERIFY2(errors.first().startsWith(u"Relay connection error: "), qPrintable(errors.first()));
    // The next attempt of the schedule.
    QVERIFY(netpeers::waitUntil([&] { return reports.count(u"connecting"_qs) == 2; }));
}

// A certificate that the system's authorities do not vouch for ends the attempt before anything
// of the relay protocol is exchanged.
void tst_RelayClient::untrustedCertificateNeverRegisters()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("This Qt has no TLS backend");
    // The certificate is made with openssl at run time.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("openssl is not installed");
    TempDir dir;
    QVERIFY(dir.isValid());
    QProcess make;
    // A self-signed certificate for localhost with a matching subject alternative name. Only the
    // authority is missing.
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                         "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout",
                         dir.file("key.pem"), "-out", dir.file("cert.pem")});
    QVERIFY(make.waitForFinished(30000));
    QCOMPARE(make.exitCode(), 0);
    QFile certFile(dir.file("cert.pem"));
    QFile keyFile(dir.file("key.pem"));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    // The relay side presents that certificate and key.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    // The relay does not ask the client for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);

    // The relay serves TLS with the certificate above.
    ScriptedRelay relay(QWebSocketServer::SecureMode);
    relay.setSslConfiguration(tls);
    QVERIFY(relay.listen());
    // Hour-long delays, so any second attempt falls outside the test.
    RelayClient client(optionsWithDelays({1h, 1h, 1h, 1h, 1h, 1h}));
    Reports reports(client);
    client.connectTo(relay.address());

    QVERIFY(netpeers::waitUntil([&] { return reports.texts.size() >= 2; }));
    QCOMPARE(reports.texts, (QStringList{"connecting", "disconnected"}));
    // The relay never counted a connection; the attempt ended during TLS.
    QCOMPARE(relay.connections(), 0);
    const QStringList errors = linesAt(QtCriticalMsg);
    // One error, logged as a connection error.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(u"Relay connection error: "), qPrintable(errors.first()));
}

// Builds the executable's main function, which runs every test slot in declaration order.
QTEST_MAIN(tst_RelayClient)
#include "tst_RelayClient.moc"
