/*
 * Tests the line protocol in which each message is one line of compact JSON ending in LF.
 * ServerMessage::decode is fed tables of accepted and rejected lines. The encoders are checked by
 * decoding what they write back, and the fast output line writer must decode to the same message
 * as the general encoder. json's Base64 routines are compared with Qt's encoding and strict
 * decoding. LineBuffer is checked splitting a byte stream into lines and flagging a line that
 * outgrows its limit.
 */
#include "protocol/ClientMessage.h"
#include "protocol/JsonFields.h"
#include "protocol/LineBuffer.h"
#include "protocol/ServerMessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

using namespace wendlark;

// Each private slot is one test. For a slot X with an X_data slot, QTest runs X once per row that
// X_data adds.
class tst_Protocol : public QObject {
    Q_OBJECT

private slots:
    void serverDecode_data();
    void serverDecode();
    void serverRoundTrip();
    void foregroundFields_data();
    void foregroundFields();
    void outputLineMatchesEncoder();
    void clientEncode_data();
    void clientEncode();
    void clientDecodeRejects_data();
    void clientDecodeRejects();
    void base64();
    void base64DecodesAsQt_data();
    void base64DecodesAsQt();
    void lineBuffer();
    void lineBufferOverflow();
};

void tst_Protocol::serverDecode_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("exitCode"); // -1: absent
    QTest::addColumn<int>("sessionCount"); // -1: absent

    // Rows that must decode. Type, id, data, exit code and session count are compared as listed.
    auto good = [](const char *name, const char *line, const char *type, const char *id, QByteArray data,
                   qint64 exit, int sessions) {
        QTest::newRow(name) << QByteArray(line) << true << QString(type) << QString(id) << data << exit
                            << sessions;
    };
    // Rows that must fail to decode; the remaining columns are filler.
    auto bad = [](const char *name, const char *line) {
        QTest::newRow(name) << QByteArray(line) << false << QString() << QString() << QByteArray()
                            << qint64(-1) << -1;
    };
    good("output", R"({"type":"session_output","id":"A","data":"aGkK"})", "session_output", "A", "hi\n",
         -1, -1);
    // Key order does not matter, and unknown keys are skipped.
    good("output, keys reordered and unknown key",
         R"({"data":"","zzz":[1,2],"id":"A","type":"session_output"})", "session_output", "A", "", -1,
         -1);
    // The daemon's own layout is read without a JSON document; what it cannot take, the general
    // reader does.
    good("output, id not ASCII", R"({"type":"session_output","id":"été","data":"aGkK"})",
         "session_output", "été", "hi\n", -1, -1);
    good("output, id escaped", R"({"type":"session_output","id":"a\"b","data":"aGkK"})",
         "session_output", "a\"b", "hi\n", -1, -1);
    // JSON allows "\/" for "/", so the data is read as "Pz//" before Base64 decoding.
    good("output, slash escaped in the data", R"({"type":"session_output","id":"A","data":"Pz\/\/"})",
         "session_output", "A", QByteArray("??\xff"), -1, -1);
    good("output, space after the object", R"({"type":"session_output","id":"A","data":"aGkK"} )",
         "session_output", "A", "hi\n", -1, -1);
    good("output, empty id and data", R"({"type":"session_output","id":"","data":""})", "session_output",
         "", "", -1, -1);
    good("closed with exit", R"({"type":"session_closed","id":"A","exitCode":3})", "session_closed", "A",
         {}, 3, -1);
    good("closed without exit", R"({"type":"session_closed","id":"A"})", "session_closed", "A", {}, -1,
         -1);
    good("null counts as absent", R"({"type":"session_closed","id":"A","exitCode":null,"data":null})",
         "session_closed", "A", {}, -1, -1);
    good("empty list", R"({"type":"session_list","sessions":[]})", "session_list", "", {}, -1, 0);
    good(
        "list",
        R"({"type":"session_list","sessions":[{"id":"x","created":"2026-01-01T00:00:00Z","title":"bash","alive":true},{"id":"y","created":"c","title":"t","alive":false,"pid":12}]})",
        "session_list", "", {}, -1, 2);
    good("directory notice", R"({"type":"session_directory","id":"A","directory":"/etc"})",
         "session_directory", "A", {}, -1, -1);
    good(
        "list with a directory",
        R"({"type":"session_list","sessions":[{"id":"x","created":"c","title":"t","alive":true,"directory":"/usr/share/doc"}]})",
        "session_list", "", {}, -1, 1);
    // decode accepts any string type; what the type means is left to the caller.
    good("unknown type still decodes", R"({"type":"hello","message":"m"})", "hello", "", {}, -1, -1);
    bad("not JSON", "session_output A aGk=");
    bad("truncated JSON", R"({"type":"session_output","id":"A")");
    bad("array", R"(["session_output"])");
    bad("missing type", R"({"id":"A"})");
    bad("null type", R"({"type":null,"id":"A"})");
    bad("type is a number", R"({"type":3})");
    // Fields are checked for type: a number in a string, a fraction, or a number for an id each
    // reject the whole line.
    bad("exitCode is a string", R"({"type":"session_closed","id":"A","exitCode":"3"})");
    bad("exitCode is fractional", R"({"type":"session_closed","id":"A","exitCode":1.5})");
    bad("id is a number", R"({"type":"session_output","id":7,"data":"aGk="})");
    bad("data not Base64", R"({"type":"session_output","id":"A","data":"!!!!"})");
    // Base64 must be padded to a multiple of four characters and use the standard alphabet, so
    // "-_-_" fails too.
    bad("data without padding", R"({"type":"session_output","id":"A","data":"aGk"})");
    // These break the layout the fast reader expects and are not valid JSON either, so the line is
    // refused.
    bad("output, data after its quote", R"({"type":"session_output","id":"A","data":"aGkK"x"})");
    bad("output, cut inside the id", R"({"type":"session_output","id":"})");
    bad("output, data unterminated", R"({"type":"session_output","id":"A","data":"aGkK})");
    bad("data URL alphabet", R"({"type":"session_output","id":"A","data":"-_-_"})");
    bad("sessions not an array", R"({"type":"session_list","sessions":{}})");
    // An element without alive is refused, while the foreground fields pid, program, echo and
    // canonical may be absent (see foregroundFields).
    bad("session lacks alive",
        R"({"type":"session_list","sessions":[{"id":"x","created":"c","title":"t"}]})");
    bad("session directory is a number",
        R"({"type":"session_list","sessions":[{"id":"x","created":"c","title":"t","alive":true,"directory":7}]})");
    bad("directory is a number", R"({"type":"session_directory","id":"A","directory":1})");
    bad("foreground pid is text",
        R"({"type":"session_foreground","id":"A","pid":"12","program":"vim","echo":true})");
    bad("foreground echo is a number",
        R"({"type":"session_foreground","id":"A","pid":12,"program":"vim","echo":0})");
    bad("foreground program is a number",
        R"({"type":"session_foreground","id":"A","pid":12,"program":7,"echo":true})");
    bad("foreground canonical is text",
        R"({"type":"session_foreground","id":"A","pid":12,"program":"","echo":true,"canonical":"no"})");
    bad("session echo is text",
        R"({"type":"session_list","sessions":[{"id":"x","created":"c","title":"t","alive":true,"echo":"no"}]})");
    bad("session alive is text",
        R"({"type":"session_list","sessions":[{"id":"x","created":"c","title":"t","alive":"yes"}]})");
}

void tst_Protocol::serverDecode()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, decodes);
    const auto message = ServerMessage::decode(line);
    QCOMPARE(message.has_value(), decodes);
    if (!decodes)
        return;
    QFETCH(QString, type);
    QFETCH(QString, id);
    QFETCH(QByteArray, data);
    QFETCH(qint64, exitCode);
    QFETCH(int, sessionCount);
    QCOMPARE(message->type, type);
    // id, exitCode and sessions are optional; the table's empty string and -1 stand for their
    // absence.
    QCOMPARE(message->id.value_or(QString()), id);
    // data is only checked for output rows, since value() on an absent optional would throw.
    if (type == QLatin1String("session_output"))
        QCOMPARE(message->data.value(), data);
    QCOMPARE(message->exitCode.value_or(-1), exitCode);
    QCOMPARE(message->sessions ? int(message->sessions->size()) : -1, sessionCount);
}

void tst_Protocol::serverRoundTrip()
{
    // Values chosen to stress the encoder: an id with a quote and a newline, and data with NUL,
    // 0xff, LF and an escape sequence (the explicit length 8 keeps the leading NUL). They also
    // include a directory with both quote kinds, and an absent exit code and program.
    const QList<ServerMessage> messages{
        ServerMessage::sessionOutput(QStringLiteral("S\"1\n"), QByteArray("\x00\xff\n\x1b[0m", 8)),
        ServerMessage::sessionClosed(QStringLiteral("S"), 137),
        ServerMessage::sessionClosed(QStringLiteral("S"), std::nullopt),
        ServerMessage::sessionList(
            {{QStringLiteral("a"), QStringLiteral("2026-12-13T10:00:00Z"), QStringLiteral("vim"), true,
              QString(), QStringLiteral("vim"), 4242, true, false},
             {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("sh"), false,
              QStringLiteral("/tmp/it's \"here\""), QString()},
             {QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("sudo"), true, QString(),
              QStringLiteral("sudo"), 7, false}}),
        ServerMessage::sessionDirectory(QStringLiteral("S"), QStringLiteral("/usr/share/doc")),
        ServerMessage::sessionForeground(QStringLiteral("S"), 4242,
                                         QStringLiteral("a-program-named-past-15-bytes"), true, false),
        ServerMessage::sessionForeground(QStringLiteral("S"), 17, QString(), true, false),
        ServerMessage::sessionForeground(QStringLiteral("S\"1"), 99, QStringLiteral("sudo"), false,
                                         true),
    };
    for (const ServerMessage &m : messages) {
        // Every field must be escaped so that the single LF is the terminator, and decoding the
        // line without it must give back an equal message.
        const QByteArray line = m.encode();
        QVERIFY(line.endsWith('\n'));
        QCOMPARE(line.count('\n'), 1);
        QCOMPARE(ServerMessage::decode(line.chopped(1)).value(), m);
    }
}

// What a client reads from a foreground notice and from a list element, an older daemon's (without
// pid, echo or canonical) included: the terminal then counts as handing over whole lines.
void tst_Protocol::foregroundFields_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<bool>("canonical");

    // clang-format off
    QTest::newRow("notice, a program reading a secret")
        << QByteArray(R"({"type":"session_foreground","id":"A","pid":4242,"program":"sudo","echo":false,"canonical":true})")
        << qint64(4242) << "sudo" << false << true;
    QTest::newRow("notice, the shell at its line editor")
        << QByteArray(R"({"type":"session_foreground","id":"A","pid":17,"program":"","echo":true,"canonical":false})")
        << qint64(17) << "" << true << false;
    // No canonical key, so the expected canonical is true.
    QTest::newRow("notice of an older daemon")
        << QByteArray(R"({"type":"session_foreground","id":"A","pid":17,"program":"","echo":true})")
        << qint64(17) << "" << true << true;
    QTest::newRow("notice, a name longer than the kernel's short one")
        << QByteArray(R"({"type":"session_foreground","id":"A","pid":5,"program":"sleep-with-a-long-name","echo":true,"canonical":true})")
        << qint64(5) << "sleep-with-a-long-name" << true << true;
    QTest::newRow("list element")
        << QByteArray(R"({"type":"session_list","sessions":[{"id":"x","created":"c","title":"t","alive":true,"program":"vim","pid":9,"echo":true,"canonical":false}]})")
        << qint64(9) << "vim" << true << false;
    QTest::newRow("list element reading a secret")
        << QByteArray(R"({"type":"session_list","sessions":[{"id":"x","created":"c","title":"t","alive":true,"pid":9,"echo":false,"canonical":true}]})")
        << qint64(9) << "" << false << true;
    // Without pid, echo or canonical, the element reads as pid 0 with both flags true.
    QTest::newRow("list element of an older daemon")
        << QByteArray(R"({"type":"session_list","sessions":[{"id":"x","created":"c","title":"t","alive":true,"program":"top"}]})")
        << qint64(0) << "top" << true << true;
    // clang-format on
}

void tst_Protocol::foregroundFields()
{
    QFETCH(QByteArray, line);
    QFETCH(qint64, pid);
    QFETCH(QString, program);
    QFETCH(bool, echo);
    QFETCH(bool, canonical);
    const auto message = ServerMessage::decode(line);
    QVERIFY(message);
    // List rows hold one element whose fields decode fills in; a notice keeps each field optional.
    if (message->sessions) {
        QCOMPARE(message->sessions->size(), 1);
        const DaemonSessionInfo &info = message->sessions->first();
        QCOMPARE(info.pid, pid);
        QCOMPARE(info.program, program);
        QCOMPARE(info.echo, echo);
        QCOMPARE(info.canonical, canonical);
    } else {
        QCOMPARE(message->type, QStringLiteral("session_foreground"));
        // Each value_or default is one the row never expects, such as -1 or !echo, so an absent
        // field fails the comparison and presence is checked too.
        QCOMPARE(message->pid.value_or(-1), pid);
        QCOMPARE(message->program.value_or(QStringLiteral("(absent)")), program);
        QCOMPARE(message->echo.value_or(!echo), echo);
        // The notice keeps what the wire said; the client reads an absent field as true.
        QCOMPARE(message->canonical.value_or(true), canonical);
    }
}

void tst_Protocol::outputLineMatchesEncoder()
{
    // 5000 random bytes. The lengths cover every remainder modulo 3 (0, 1, 2) of Base64's
    // three-byte groups, as well as the empty and the full input.
    QByteArray bytes;
    for (int i = 0; i < 5000; ++i)
        bytes.append(char(QRandomGenerator::global()->bounded(256)));
    for (int length : {0, 1, 2, 3, 4, 4999, 5000}) {
        QByteArray fast;
        // The id needs its quotes and newline escaped; json::quoted does this once, before the
        // fast writer copies it in.
        const QString id = QStringLiteral("id \"with\" quotes\n");
        ServerMessage::appendOutputLine(fast, json::quoted(id), bytes.left(length));
        QVERIFY(fast.endsWith('\n'));
        QCOMPARE(fast.count('\n'), 1);
        // Compared through decode, so the fast writer's line only has to read back as the same
        // message that sessionOutput builds.
        QCOMPARE(ServerMessage::decode(fast.chopped(1)).value(),
                 ServerMessage::sessionOutput(id, bytes.left(length)));
    }
}

void tst_Protocol::clientEncode_data()
{
    QTest::addColumn<ClientMessage>("message");
    QTest::addColumn<QJsonObject>("expected");
    // The env value "a\nb" must be escaped for the line to stay single.
    QTest::newRow("create") << ClientMessage::createSession("A",
                                                            {{"TERM", "xterm-256color"}, {"X", "a\nb"}})
                            << QJsonObject{
                                   {"type", "create_session"},
                                   {"id", "A"},
                                   {"env", QJsonObject{{"TERM", "xterm-256color"}, {"X", "a\nb"}}}};
    QTest::newRow("resize") << ClientMessage::resize(
        "A", 80, 24) << QJsonObject{{"type", "resize_session"}, {"id", "A"}, {"cols", 80}, {"rows", 24}};
    // Input is carried as Base64: "bHMN" is the encoding of "ls\r".
    QTest::newRow("input") << ClientMessage::input("A", "ls\r")
                           << QJsonObject{{"type", "session_input"}, {"id", "A"}, {"data", "bHMN"}};
    QTest::newRow("close") << ClientMessage::close("A")
                           << QJsonObject{{"type", "close_session"}, {"id", "A"}};
    QTest::newRow("list") << ClientMessage::listSessions() << QJsonObject{{"type", "list_sessions"}};
}

void tst_Protocol::clientEncode()
{
    QFETCH(ClientMessage, message);
    QFETCH(QJsonObject, expected);
    const QByteArray line = message.encode();
    // Compact, exactly one LF at the end, nothing written for absent fields.
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    // A loose compactness check: a separator with a space, or a written null, would show up as one
    // of these substrings, and none of the rows' values contain them.
    QVERIFY(!line.contains(": ") && !line.contains(", ") && !line.contains("null"));
    // Parsed with QJsonDocument so that key order does not matter.
    QCOMPARE(QJsonDocument::fromJson(line).object(), expected);
    QCOMPARE(ClientMessage::decode(line.chopped(1)).value(), message);
}

void tst_Protocol::clientDecodeRejects_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("env value not text")
        << QByteArray(R"({"type":"create_session","id":"A","env":{"X":1}})");
    QTest::newRow("env not an object")
        << QByteArray(R"({"type":"create_session","id":"A","env":["X=1"]})");
    QTest::newRow("cols as text") << QByteArray(
        R"({"type":"resize_session","id":"A","cols":"80","rows":24})");
    // A space is not in the Base64 alphabet.
    QTest::newRow("data invalid") << QByteArray(R"({"type":"session_input","id":"A","data":"a b="})");
    // An empty line is not a message.
    QTest::newRow("empty line") << QByteArray();
}

void tst_Protocol::clientDecodeRejects()
{
    QFETCH(QByteArray, line);
    QVERIFY(!ClientMessage::decode(line));
}

void tst_Protocol::base64()
{
    QByteArray bytes;
    // char(i * 37 + 11) wraps modulo 256, and since 37 is odd the 64 bytes are all distinct.
    for (int i = 0; i < 64; ++i)
        bytes.append(char(i * 37 + 11));
    // Lengths 0 to 64 cover every padding case against QByteArray::toBase64, and each result must
    // decode back to its input.
    for (int n = 0; n <= bytes.size(); ++n) {
        QByteArray ours;
        json::appendBase64(ours, bytes.left(n));
        QCOMPARE(ours, bytes.left(n).toBase64());
        QCOMPARE(json::decodeBase64(ours).value(), bytes.left(n));
    }
    // Every 12-bit group in either half of a triple, which the encoder looks up whole.
    QByteArray every;
    // Triples (a, b, a) over all a and b. The first 12 bits are a plus b's high nibble, and the
    // last 12 are b's low nibble plus a, so across the 65536 triples each half takes all 4096
    // values.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const char triple[] = {char(a), char(b), char(a)};
            every.append(triple, 3);
        }
    }
    QByteArray ours;
    json::appendBase64(ours, every);
    QCOMPARE(ours, every.toBase64());
}

void tst_Protocol::base64DecodesAsQt_data()
{
    QTest::addColumn<QByteArray>("text");
    for (const char *text :
         {"", "aGk=", "aGkK", "aGl=", "aa==", "aaa=", "a===", "====", "a=a=", "aa=a", "=aaa",
          "aGkKaGk=", "aG k", "aGk\n", "-_-_", "aGk=aGk=", "Pz//", "YQ==YQ=="})
        QTest::newRow(text) << QByteArray(text);
    // A byte outside ASCII and an embedded NUL; the NUL row needs the explicit length 4.
    QTest::newRow("not ASCII") << QByteArray("aG\xe9=");
    QTest::newRow("NUL") << QByteArray("aG\0=", 4);
}

// Qt's strict decoder is the reference: the app reads every line the same way as before.
void tst_Protocol::base64DecodesAsQt()
{
    QFETCH(QByteArray, text);
    // Strict decoding: with AbortOnBase64DecodingErrors, Qt reports failure instead of skipping
    // bad characters.
    const auto qt = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding
                                                             | QByteArray::AbortOnBase64DecodingErrors);
    const std::optional<QByteArray> ours = json::decodeBase64(text);
    // Ours accepts only text whose length is a multiple of four and which Qt also accepts, so
    // unpadded text Qt may take is refused. When both accept, the bytes must match.
    QCOMPARE(ours.has_value(), text.size() % 4 == 0 && bool(qt));
    if (ours)
        QCOMPARE(*ours, qt.decoded);
}

void tst_Protocol::lineBuffer()
{
    LineBuffer buffer;
    buffer.append("{\"a\":");
    // There is no LF yet, so no line is returned and the partial object stays buffered.
    QVERIFY(!buffer.takeLine());
    buffer.append("1}\n{\"b\":2}\n\npartial");
    QCOMPARE(buffer.takeLine().value(), QByteArray("{\"a\":1}"));
    QCOMPARE(buffer.takeLine().value(), QByteArray("{\"b\":2}"));
    // An empty line between two LFs comes back as an empty array, not as no line.
    QCOMPARE(buffer.takeLine().value(), QByteArray());
    QVERIFY(!buffer.takeLine());
    // Holds the bytes after the last LF, waiting for their terminator.
    QCOMPARE(buffer.pending(), QByteArray("partial"));
    buffer.append(" end\n");
    QCOMPARE(buffer.takeLine().value(), QByteArray("partial end"));
    QVERIFY(buffer.isEmpty());
}

void tst_Protocol::lineBufferOverflow()
{
    // A limit of 16 bytes for a line that is still being collected.
    LineBuffer buffer(16);
    buffer.append(QByteArray(16, 'x'));
    // Sixteen bytes without an LF fill the limit exactly and are not an overflow.
    QVERIFY(!buffer.takeLine());
    QVERIFY(!buffer.overflowed());
    // One byte more exceeds the limit: overflowed is set and no line is returned.
    buffer.append("y");
    QVERIFY(!buffer.takeLine());
    QVERIFY(buffer.overflowed());
}

QTEST_GUILESS_MAIN(tst_Protocol)
#include "tst_Protocol.moc"
