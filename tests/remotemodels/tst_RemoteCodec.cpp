/*
 * Pins the wire format of session events and their payload records, byte for byte. SessionEvent
 * turns an id, an EventType, raw payload bytes, a timestamp and an optional session id into one
 * JSON object, and decodes that object back. The rows fix the key order and the spelling of
 * numbers and strings on encode, and what decode accepts or refuses. Encode rows also decode their
 * own output, and the round-trip test covers each event type with each byte value, so encode and
 * decode must change together. The session list, created-session and resize records are held to
 * the same rules: exact output, ignored extra keys, and refusal of missing or mistyped ones.
 */
#include "remote/EventType.h"
#include "remote/SessionCreatedPayload.h"
#include "remote/SessionEvent.h"
#include "remote/SessionListPayload.h"
#include "remote/TerminalResizePayload.h"

#include <QTest>

#include <limits>

using namespace wendlark;

using OptionalText = std::optional<QString>;
// QFETCH needs both types registered before they can serve as data columns. OptionalText is how a
// row says whether a session id is present.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(EventType)

class tst_RemoteCodec : public QObject {
    Q_OBJECT

private slots:
    void eventTypesTravelAsTheirNames();
    void encodesExactBytes_data();
    void encodesExactBytes();
    void notFiniteTimestampIsNotEncoded();
    void decodes_data();
    void decodes();
    void undecodableEventsAreRefused_data();
    void undecodableEventsAreRefused();
    void roundTripsEveryTypeAndAnyBytes();
    void timestampsCountFrom2001();
    void sessionListCodec();
    void payloadRecordsRefuseMissingOrMistypedKeys_data();
    void payloadRecordsRefuseMissingOrMistypedKeys();
    void resizePayloadReadsWholeNumbers_data();
    void resizePayloadReadsWholeNumbers();
};

void tst_RemoteCodec::eventTypesTravelAsTheirNames()
{
    // The names are listed in enum order, and EventType(i) must travel as expected[i]. A new type
    // therefore goes at the same place in the enum and in this list, and kEventTypeCount must
    // equal the list's length.
    const QStringList expected = {"terminalOutput", "terminalInput",   "terminalResize",
                                  "terminalBell",   "terminalScreen",  "sessionStart",
                                  "sessionEnd",     "sessionState",    "ping",
                                  "pong",           "createSession",   "sessionCreated",
                                  "switchSession",  "sessionSwitched", "sessionList",
                                  "screensOnly",    "terminalHistory", "phoneAccessOff",
                                  "inputRefused",   "closeSession",    "restartSession"};
    QCOMPARE(kEventTypeCount, expected.size());
    for (int i = 0; i < kEventTypeCount; ++i) {
        QCOMPARE(QString(rawValue(EventType(i))), expected[i]);
        QCOMPARE(eventTypeFromRaw(expected[i]), std::optional(EventType(i)));
    }
    // Names match exactly: there is no case folding and no trimming, and an empty name is no type.
    QCOMPARE(eventTypeFromRaw(u"TerminalOutput"), std::nullopt);
    QCOMPARE(eventTypeFromRaw(u"terminalOutput "), std::nullopt);
    QCOMPARE(eventTypeFromRaw(u""), std::nullopt);
}

void tst_RemoteCodec::encodesExactBytes_data()
{
    QTest::addColumn<quint64>("id");
    QTest::addColumn<EventType>("type");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<double>("timestamp");
    QTest::addColumn<OptionalText>("sessionID");
    QTest::addColumn<QByteArray>("json");

    const QString uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    // Keys come out in a fixed order with no spaces, and the payload bytes are Base64: "hi"
    // becomes "aGk=".
    QTest::newRow("output")
        << quint64(7) << EventType::TerminalOutput << QByteArray("hi") << 1.5 << OptionalText(uuid)
        << QByteArray(R"({"id":7,"type":"terminalOutput","payload":"aGk=",)"
                      R"("timestamp":1.5,"sessionID":"0F8FAD5B-D9CB-469F-A165-70867728950E"})");
    // An absent session id drops the key rather than writing null, and an empty payload is written
    // as an empty string.
    QTest::newRow("no session id leaves the key out")
        << quint64(0) << EventType::Pong << QByteArray() << 760000000.25 << OptionalText()
        << QByteArray(R"({"id":0,"type":"pong","payload":"","timestamp":760000000.25})");
    // The largest quint64 is written in full, all 20 digits, so the id must not pass through a
    // double. A whole timestamp such as -3.0 loses its fraction part.
    QTest::newRow("largest id")
        << std::numeric_limits<quint64>::max() << EventType::SessionList << QByteArray("{}") << -3.0
        << OptionalText()
        << QByteArray(
               R"({"id":18446744073709551615,"type":"sessionList","payload":"e30=","timestamp":-3})");
    QTest::newRow("session id escaped")
        << quint64(1) << EventType::SessionSwitched << QByteArray("x") << 0.0
        << OptionalText(QString::fromUtf8("a\"b\\c\n\x01\xc3\xa9"))
        << QByteArray("{\"id\":1,\"type\":\"sessionSwitched\",\"payload\":\"eA==\",\"timestamp\":0,"
                      "\"sessionID\":\"a\\\"b\\\\c\\n\\u0001\xc3\xa9\"}");
}

void tst_RemoteCodec::encodesExactBytes()
{
    QFETCH(quint64, id);
    QFETCH(EventType, type);
    QFETCH(QByteArray, payload);
    QFETCH(double, timestamp);
    QFETCH(OptionalText, sessionID);
    QFETCH(QByteArray, json);

    const SessionEvent event(id, type, payload, timestamp, sessionID);
    const std::optional<QByteArray> encoded = event.encode();
    QVERIFY(encoded);
    QCOMPARE(*encoded, json);
    // Decoding each exact encoding must give back an equal event.
    QCOMPARE(SessionEvent::decode(*encoded), std::optional(event));
}

void tst_RemoteCodec::notFiniteTimestampIsNotEncoded()
{
    // Infinity and NaN have no JSON spelling, so encode returns nothing rather than writing an
    // invalid number.
    for (double t : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        QCOMPARE(SessionEvent(1, EventType::TerminalOutput, "x", t).encode(), std::nullopt);
}

void tst_RemoteCodec::decodes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<quint64>("id");
    QTest::addColumn<EventType>("type");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<double>("timestamp");
    QTest::addColumn<OptionalText>("sessionID");

    // A null sessionID reads the same as an absent one, and an id past 2^32 keeps every digit.
    QTest::newRow("from the page, null session id") << QByteArray(
        R"({"id":1718000000123,"type":"terminalInput","payload":"bHMK","timestamp":739000000.123,"sessionID":null})")
                                                    << quint64(1718000000123) << EventType::TerminalInput
                                                    << QByteArray("ls\n") << 739000000.123
                                                    << OptionalText();
    QTest::newRow("without session id")
        << QByteArray(R"({"id":2,"type":"createSession","payload":"","timestamp":1})") << quint64(2)
        << EventType::CreateSession << QByteArray() << 1.0 << OptionalText();
    // The nested "id" inside extra, and the brace inside the string in more, must not be taken for
    // the event's own. Key order and whitespace around tokens do not matter.
    QTest::newRow("unknown keys ignored, any order, spaces")
        << QByteArray(" {\"extra\":{\"id\":\"no\"},\"sessionID\":\"S\", \"timestamp\" : 5 ,"
                      "\"payload\":\"QUJD\",\"type\":\"switchSession\",\"id\":3,\"more\":[1,\"}\"]}\n")
        << quint64(3) << EventType::SwitchSession << QByteArray("ABC") << 5.0 << OptionalText("S");
    QTest::newRow("largest id") << QByteArray(
        R"({"id":18446744073709551615,"type":"ping","payload":"","timestamp":0})")
                                << std::numeric_limits<quint64>::max() << EventType::Ping << QByteArray()
                                << 0.0 << OptionalText();
    // A whole value written with an exponent or a fraction still counts: 1.5e1 is 15, and the next
    // row reads 1.0 as 1.
    QTest::newRow("whole number written with a fraction or exponent")
        << QByteArray(R"({"id":1.5e1,"type":"ping","payload":"","timestamp":0})") << quint64(15)
        << EventType::Ping << QByteArray() << 0.0 << OptionalText();
    QTest::newRow("id 1.0") << QByteArray(R"({"id":1.0,"type":"ping","payload":"","timestamp":0})")
                            << quint64(1) << EventType::Ping << QByteArray() << 0.0 << OptionalText();
    // -0 is the id 0, while a negative timestamp such as -1e-3 is kept as it is.
    QTest::newRow("negative zero id")
        << QByteArray(R"({"id":-0,"type":"ping","payload":"","timestamp":-1e-3})") << quint64(0)
        << EventType::Ping << QByteArray() << -0.001 << OptionalText();
    // When a key repeats, the value read last wins.
    QTest::newRow("repeated id: the last counts")
        << QByteArray(R"({"id":1,"type":"ping","payload":"","timestamp":0,"id":9})") << quint64(9)
        << EventType::Ping << QByteArray() << 0.0 << OptionalText();
    // Keys are compared after unescaping, so this escaped spelling still fills the id, with 4.
    QTest::newRow("escaped key") << QByteArray(
        R"({"\u0069d":4,"type":"ping","payload":"","timestamp":0})")
                                 << quint64(4) << EventType::Ping << QByteArray() << 0.0
                                 << OptionalText();
}

void tst_RemoteCodec::decodes()
{
    QFETCH(QByteArray, json);
    QFETCH(quint64, id);
    QFETCH(EventType, type);
    QFETCH(QByteArray, payload);
    QFETCH(double, timestamp);
    QFETCH(OptionalText, sessionID);

    const std::optional<SessionEvent> event = SessionEvent::decode(json);
    QVERIFY(event);
    QCOMPARE(event->id(), id);
    QCOMPARE(event->type(), type);
    QCOMPARE(event->payload(), payload);
    QCOMPARE(event->timestamp(), timestamp);
    QCOMPARE(event->sessionID(), sessionID);
}

void tst_RemoteCodec::undecodableEventsAreRefused_data()
{
    QTest::addColumn<QByteArray>("json");

    auto row = [](const char *name, const char *json) { QTest::newRow(name) << QByteArray(json); };
    row("not JSON", "hello");
    // Only a single top-level object is an event, and nothing may follow it.
    row("array", R"([{"id":1,"type":"ping","payload":"","timestamp":0}])");
    row("two objects", R"({"id":1,"type":"ping","payload":"","timestamp":0}{})");
    // Each of id, type, payload and timestamp is required, and null does not stand in for any of
    // them.
    row("no id", R"({"type":"ping","payload":"","timestamp":0})");
    row("no type", R"({"id":1,"payload":"","timestamp":0})");
    row("no payload", R"({"id":1,"type":"ping","timestamp":0})");
    row("no timestamp", R"({"id":1,"type":"ping","payload":""})");
    row("null id", R"({"id":null,"type":"ping","payload":"","timestamp":0})");
    row("null payload", R"({"id":1,"type":"ping","payload":null,"timestamp":0})");
    row("null timestamp", R"({"id":1,"type":"ping","payload":"","timestamp":null})");
    // An id must be a JSON number with a whole value from 0 to 2^64 - 1. Text, booleans,
    // negatives, fractions and 2^64 itself are refused.
    row("id as text", R"({"id":"1","type":"ping","payload":"","timestamp":0})");
    row("negative id", R"({"id":-1,"type":"ping","payload":"","timestamp":0})");
    row("id with a fraction", R"({"id":1.5,"type":"ping","payload":"","timestamp":0})");
    row("id 2^64", R"({"id":18446744073709551616,"type":"ping","payload":"","timestamp":0})");
    row("id 1e20", R"({"id":1e20,"type":"ping","payload":"","timestamp":0})");
    row("id true", R"({"id":true,"type":"ping","payload":"","timestamp":0})");
    // Type names match exactly, in their own case, and only as strings.
    row("unknown type", R"({"id":1,"type":"resize","payload":"","timestamp":0})");
    row("type in other case", R"({"id":1,"type":"Ping","payload":"","timestamp":0})");
    row("type as number", R"({"id":1,"type":8,"payload":"","timestamp":0})");
    row("payload as number", R"({"id":1,"type":"ping","payload":5,"timestamp":0})");
    // Payload Base64 is strict: only the standard alphabet is accepted, padding is required, and
    // line breaks are refused.
    row("payload not Base64", R"({"id":1,"type":"ping","payload":"a*b=","timestamp":0})");
    row("payload unpadded", R"({"id":1,"type":"ping","payload":"QQ","timestamp":0})");
    row("payload with line break", R"({"id":1,"type":"ping","payload":"QUJ\nREVG","timestamp":0})");
    row("payload URL alphabet", R"({"id":1,"type":"ping","payload":"-_-_","timestamp":0})");
    row("timestamp as text", R"({"id":1,"type":"ping","payload":"","timestamp":"0"})");
    // A sessionID that is present must be a string or null.
    row("session id as number", R"({"id":1,"type":"ping","payload":"","timestamp":0,"sessionID":5})");
    // Bytes that are not valid UTF-8 refuse the whole event.
    row("invalid UTF-8",
        "{\"id\":1,\"type\":\"ping\",\"payload\":\"\",\"timestamp\":0,\"sessionID\":\"\xff\"}");
}

void tst_RemoteCodec::undecodableEventsAreRefused()
{
    QFETCH(QByteArray, json);
    QCOMPARE(SessionEvent::decode(json), std::nullopt);
}

void tst_RemoteCodec::roundTripsEveryTypeAndAnyBytes()
{
    QByteArray bytes;
    // All 256 byte values go in, so the payload cannot lose or change any byte, including zero and
    // those above 127.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    // Characters outside ASCII, including one that needs four UTF-8 bytes, must survive in the
    // session id.
    const QString sessionID = QString::fromUtf8("\xf0\x9f\x98\x80 tab \xe4\xb8\xad");
    for (int i = 0; i < kEventTypeCount; ++i) {
        // Lengths 0 to 3 cover each Base64 ending: 1 byte pads with two '=', 2 bytes pad with one,
        // and 0 and 3 need none.
        for (qsizetype length : {0, 1, 2, 3, 256}) {
            // i << 40 gives large ids. Odd types carry a session id and even ones do not.
            const SessionEvent event(quint64(i) << 40, EventType(i), bytes.left(length),
                                     739000000.123456, i % 2 ? OptionalText(sessionID) : OptionalText());
            const std::optional<QByteArray> encoded = event.encode();
            QVERIFY(encoded);
            // The encoding stays on one line whatever the payload holds: Base64 has no newline,
            // and string escapes replace one.
            QVERIFY2(!encoded->contains('\n'), encoded->constData());
            QCOMPARE(SessionEvent::decode(*encoded), std::optional(event));
        }
    }
}

void tst_RemoteCodec::timestampsCountFrom2001()
{
    // Timestamps are seconds since 2001-01-01 00:00 UTC, held as a double, so milliseconds show up
    // as a fraction: 1.5.
    QCOMPARE(SessionEvent::timestampOf(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0.0);
    QCOMPARE(SessionEvent::timestampOf(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC)), 1.5);
    // From 1970 to 2001 is 31 years with 8 leap days, which is 11323 days of 86400 s each, hence
    // -978307200.
    QCOMPARE(SessionEvent::timestampOf(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), -978307200.0);
}

void tst_RemoteCodec::sessionListCodec()
{
    // A row is written as id, title, isActive, and a quote in a title is escaped.
    const SessionListPayload list{{{"A", "zsh", false}, {"B", QString::fromUtf8("vim \"x\""), true}}};
    const QByteArray listJson = R"({"sessions":[{"id":"A","title":"zsh","isActive":false},)"
                                R"({"id":"B","title":"vim \"x\"","isActive":true}]})";
    QCOMPARE(list.encode(), listJson);
    QCOMPARE(SessionListPayload::decode(list.encode()), std::optional(list));
    // An empty list still writes the sessions key, with an empty array. An extra key is ignored
    // when the list is read.
    const QByteArray emptyJson = R"({"sessions":[]})";
    const QByteArray extraKey = R"({"sessions":[],"x":1})";
    QCOMPARE(SessionListPayload{}.encode(), emptyJson);
    QCOMPARE(SessionListPayload::decode(extraKey), std::optional(SessionListPayload{}));

    // A row with its status, and one that waits with what it asks; the same row alone is a
    // change's payload.
    SessionInfo waiting{
        "D", "make", false, "waiting",
        WaitingPrompt{"Go on? \"now\"", false, {{"1", "Yes", "1"}, {"Esc", "", "\x1b"}}}};
    const SessionListPayload withStatus{{{"A", "zsh", true, "busy", std::nullopt}, waiting}};
    const QByteArray withStatusJson =
        R"({"sessions":[{"id":"A","title":"zsh","isActive":true,"status":"busy"},)"
        R"({"id":"D","title":"make","isActive":false,"status":"waiting","prompt":{"line":"Go on? \"now\"",)"
        R"("lineOnLockScreen":false,"answers":[{"label":"1","detail":"Yes","keys":"1"},)"
        R"({"label":"Esc","detail":"","keys":"\u001b"}]}}]})";
    QCOMPARE(withStatus.encode(), withStatusJson);
    QCOMPARE(SessionListPayload::decode(withStatusJson), std::optional(withStatus));
    // SessionInfo reads and writes a lone row by the same rules as a row inside a list.
    QCOMPARE(SessionInfo::decode(waiting.encode()), std::optional(waiting));
    // A tab whose terminal does not echo says so; one that echoes says nothing.
    const SessionInfo secret{"E", "sudo", true, "busy", std::nullopt, true};
    QCOMPARE(secret.encode(),
             QByteArray(R"({"id":"E","title":"sudo","isActive":true,"status":"busy","echoOff":true})"));
    QCOMPARE(SessionInfo::decode(secret.encode()), std::optional(secret));

    // A created session is only its id and its title.
    const SessionCreatedPayload created{"C", "bash"};
    const QByteArray createdJson = R"({"id":"C","title":"bash"})";
    QCOMPARE(created.encode(), createdJson);
    QCOMPARE(SessionCreatedPayload::decode(created.encode()), std::optional(created));
}

void tst_RemoteCodec::payloadRecordsRefuseMissingOrMistypedKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("isList"); // else a created session

    auto list = [](const char *name, const char *json) {
        QTest::newRow(name) << QByteArray(json) << true;
    };
    auto created = [](const char *name, const char *json) {
        QTest::newRow(name) << QByteArray(json) << false;
    };
    // The sessions array is required, and so are each row's id, title and isActive, each with its
    // own type.
    list("list without sessions", R"({})");
    list("sessions not an array", R"({"sessions":{}})");
    list("row not an object", R"({"sessions":["A"]})");
    list("row without isActive", R"({"sessions":[{"id":"A","title":"t"}]})");
    list("isActive as text", R"({"sessions":[{"id":"A","title":"t","isActive":"true"}]})");
    list("title null", R"({"sessions":[{"id":"A","title":null,"isActive":true}]})");
    list("id as number", R"({"sessions":[{"id":1,"title":"t","isActive":true}]})");
    // Optional keys may be left out, but one that is present with the wrong type refuses the whole
    // list.
    list("status as number", R"({"sessions":[{"id":"A","title":"t","isActive":true,"status":2}]})");
    list("echoOff as text", R"({"sessions":[{"id":"A","title":"t","isActive":true,"echoOff":"yes"}]})");
    // A prompt without answers, or an answer without keys, refuses the list too.
    list(
        "prompt without answers",
        R"({"sessions":[{"id":"A","title":"t","isActive":true,"prompt":{"line":"?","lineOnLockScreen":true}}]})");
    list(
        "answer without keys",
        R"({"sessions":[{"id":"A","title":"t","isActive":true,"prompt":{"line":"?","lineOnLockScreen":true,)"
        R"("answers":[{"label":"1","detail":""}]}}]})");
    // A created session must be an object with both id and title as strings.
    created("created without title", R"({"id":"A"})");
    created("created without id", R"({"title":"t"})");
    created("created id null", R"({"id":null,"title":"t"})");
    created("created not an object", R"(["A","t"])");
}

void tst_RemoteCodec::payloadRecordsRefuseMissingOrMistypedKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, isList);
    if (isList)
        QCOMPARE(SessionListPayload::decode(json), std::nullopt);
    else
        QCOMPARE(SessionCreatedPayload::decode(json), std::nullopt);
}

void tst_RemoteCodec::resizePayloadReadsWholeNumbers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<qint64>("cols");
    QTest::addColumn<qint64>("rows");

    // cols and rows are signed whole numbers, read as qint64.
    QTest::newRow("phone size") << QByteArray(R"({"cols":45,"rows":30})") << true << qint64(45)
                                << qint64(30);
    // Decoding does not limit the range: -4 and 100000 read as given.
    QTest::newRow("out of any range still reads")
        << QByteArray(R"({"cols":-4,"rows":100000})") << true << qint64(-4) << qint64(100000);
    // 2.0 counts as whole, just as it does for ids.
    QTest::newRow("2.0 is whole") << QByteArray(R"({"cols":2.0,"rows":3})") << true << qint64(2)
                                  << qint64(3);
    QTest::newRow("fraction") << QByteArray(R"({"cols":45.5,"rows":30})") << false << qint64(0)
                              << qint64(0);
    QTest::newRow("as text") << QByteArray(R"({"cols":"45","rows":30})") << false << qint64(0)
                             << qint64(0);
    QTest::newRow("missing rows") << QByteArray(R"({"cols":45})") << false << qint64(0) << qint64(0);
    // 1e30 is past the range of qint64, so it is refused rather than clamped.
    QTest::newRow("too large") << QByteArray(R"({"cols":1e30,"rows":1})") << false << qint64(0)
                               << qint64(0);
}

void tst_RemoteCodec::resizePayloadReadsWholeNumbers()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QFETCH(qint64, cols);
    QFETCH(qint64, rows);

    const std::optional<TerminalResizePayload> size = TerminalResizePayload::decode(json);
    QCOMPARE(size.has_value(), readable);
    if (size) {
        QCOMPARE(size->cols, cols);
        QCOMPARE(size->rows, rows);
        // Each readable size must read back equal from its own encoding.
        QCOMPARE(TerminalResizePayload::decode(size->encode()), size);
    }
}

QTEST_GUILESS_MAIN(tst_RemoteCodec)
#include "tst_RemoteCodec.moc"
