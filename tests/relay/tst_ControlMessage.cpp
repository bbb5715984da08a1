/*
 * Checks the relay's control texts and ControlMessage::decode with QtTest data-driven slots. Each
 * *_data slot fills a table of named columns, and QtTest then runs the matching slot once per row,
 * reading that row through QFETCH. relayTextsAreExact compares each relay text with an exact byte
 * string and a counted length. decode feeds raw bytes to the decoder and checks one of two
 * outcomes: a failure with a reason, or the decoded kind and code.
 */
#include "relayserver/ControlMessage.h"

#include <QTest>

using namespace wendlark;

// The relay's own texts byte for byte, and how a text from a connection without a role is read.
class tst_ControlMessage : public QObject {
    Q_OBJECT

private slots:
    // Rows pair each relay text with its expected bytes and byte count, for example
    // {"type":"paired"} with 17.
    void relayTextsAreExact_data();
    void relayTextsAreExact();
    // Rows give input bytes, the expected outcome, the expected code, and, where the reason is
    // fixed, the failure text.
    void decode_data();
    void decode();
};

// Each length is counted from its literal. For register_host, the 13-character name in quotes
// takes 15 bytes, {"type": adds 8 and the closing brace 1, which gives 24.
void tst_ControlMessage::relayTextsAreExact_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("length");
    QTest::newRow("register_host") << relaytext::registerHost.toByteArray()
                                   << QByteArray(R"({"type":"register_host"})") << 24;
    QTest::newRow("host_registered")
        << relaytext::hostRegistered(QStringLiteral("K7MZ2Q"))
        << QByteArray(R"({"type":"host_registered","code":"K7MZ2Q"})") << 42;
    QTest::newRow("paired") << relaytext::paired.toByteArray() << QByteArray(R"({"type":"paired"})")
                            << 17;
    QTest::newRow("invalid_code") << relaytext::invalidCode.toByteArray()
                                  << QByteArray(R"({"type":"error","reason":"invalid_code"})") << 40;
    QTest::newRow("already_paired") << relaytext::alreadyPaired.toByteArray()
                                    << QByteArray(R"({"type":"error","reason":"already_paired"})") << 42;
    QTest::newRow("peer_disconnected") << relaytext::peerDisconnected.toByteArray()
                                       << QByteArray(R"({"type":"peer_disconnected"})") << 28;
    // The route is 43 base64url characters, which decode to 32 bytes. The same string serves the
    // route rows and, once decoded, as the proof bytes.
    const QString route = QStringLiteral("7rtW6kxICcSB5AREc81n8ihDKsg1n84RvYqqKotarv0");
    QTest::newRow("register_route")
        << relaytext::registerRoute(route)
        << QByteArray(
               R"({"type":"register_route","route":"7rtW6kxICcSB5AREc81n8ihDKsg1n84RvYqqKotarv0"})")
        << 79;
    QTest::newRow("join_route")
        << relaytext::joinRoute(route)
        << QByteArray(R"({"type":"join_route","route":"7rtW6kxICcSB5AREc81n8ihDKsg1n84RvYqqKotarv0"})")
        << 75;
    // The phone_forgotten row expects the proof bytes written back as unpadded base64url, matching
    // the original 43 characters.
    const QByteArray proof = QByteArray::fromBase64(route.toLatin1(), QByteArray::Base64UrlEncoding);
    QTest::newRow("phone_forgotten")
        << relaytext::phoneForgotten(proof)
        << QByteArray(
               R"({"type":"phone_forgotten","proof":"7rtW6kxICcSB5AREc81n8ihDKsg1n84RvYqqKotarv0"})")
        << 80;
    QTest::newRow("route_registered") << relaytext::routeRegistered.toByteArray()
                                      << QByteArray(R"({"type":"route_registered"})") << 27;
    QTest::newRow("route_waiting") << relaytext::routeWaiting.toByteArray()
                                   << QByteArray(R"({"type":"route_waiting"})") << 24;
    QTest::newRow("refuse_phone") << relaytext::refusePhone.toByteArray()
                                  << QByteArray(R"({"type":"refuse_phone"})") << 23;
    QTest::newRow("refused") << relaytext::refused.toByteArray()
                             << QByteArray(R"({"type":"error","reason":"refused"})") << 35;
    QTest::newRow("unknown_route") << relaytext::unknownRoute.toByteArray()
                                   << QByteArray(R"({"type":"error","reason":"unknown_route"})") << 41;
    QTest::newRow("route_busy") << relaytext::routeBusy.toByteArray()
                                << QByteArray(R"({"type":"error","reason":"route_busy"})") << 38;
}

void tst_ControlMessage::relayTextsAreExact()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QFETCH(int, length);
    // The content check comes first. The size check then ties each expected literal to a number
    // counted on its own, so an edited literal has to agree with both.
    QCOMPARE(text, expected);
    QCOMPARE(text.size(), length);
}

void tst_ControlMessage::decode_data()
{
    QTest::addColumn<QByteArray>("json");
    // "register", "pair", "route" (register_route), "join", or "fail".
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("code");
    // For failures whose description is fixed; empty where any description will do.
    QTest::addColumn<QString>("error");

    // These names cover the outcomes used in many rows. The "route" and "join" outcomes are
    // written inline at their two rows.
    const QString reg = QStringLiteral("register");
    const QString pair = QStringLiteral("pair");
    const QString fail = QStringLiteral("fail");

    // Registration rows expect no code. They show that register_host ignores any code key, even
    // one that is not text, and that whitespace and key order in the JSON do not matter.
    QTest::newRow("register_host") << QByteArray(R"({"type":"register_host"})") << reg << QString()
                                   << QString();
    QTest::newRow("register_host, spaced")
        << QByteArray(" {\n \"type\" :\t\"register_host\" } ") << reg << QString() << QString();
    QTest::newRow("register_host carrying a code is still a registration")
        << QByteArray(R"({"type":"register_host","code":"ABCDEF"})") << reg << QString() << QString();
    QTest::newRow("register_host with a code that is not text")
        << QByteArray(R"({"code":7,"type":"register_host"})") << reg << QString() << QString();
    // A pair_client code is kept exactly as sent: no trimming, no case change. An empty code still
    // decodes, and the null expected QString compares equal to the empty decoded code.
    QTest::newRow("pair_client") << QByteArray(R"({"type":"pair_client","code":"K7MZ2Q"})") << pair
                                 << QStringLiteral("K7MZ2Q") << QString();
    QTest::newRow("pair_client, code first, spaced, unknown keys")
        << QByteArray(R"({ "code" : "K7MZ2Q", "extra": [1, {"a": null}], "type" : "pair_client" })")
        << pair << QStringLiteral("K7MZ2Q") << QString();
    QTest::newRow("pair_client code taken untrimmed and unfolded")
        << QByteArray(R"({"type":"pair_client","code":" k7mz2q\t"})") << pair
        << QStringLiteral(" k7mz2q\t") << QString();
    QTest::newRow("pair_client with an empty code")
        << QByteArray(R"({"type":"pair_client","code":""})") << pair << QString() << QString();
    // A missing, null or numeric code fails for pair_client. register_host, by contrast, ignores a
    // non-text code.
    QTest::newRow("pair_client without code")
        << QByteArray(R"({"type":"pair_client"})") << fail << QString() << QString();
    QTest::newRow("pair_client with a null code")
        << QByteArray(R"({"type":"pair_client","code":null})") << fail << QString() << QString();
    QTest::newRow("pair_client with a number as code")
        << QByteArray(R"({"type":"pair_client","code":123456})") << fail << QString() << QString();
    QTest::newRow("type not text") << QByteArray(R"({"type":["pair_client"],"code":"K7MZ2Q"})") << fail
                                   << QString() << QString();
    QTest::newRow("type missing") << QByteArray(R"({"code":"K7MZ2Q"})") << fail << QString()
                                  << QString();
    // Unknown types fail with a fixed reason that quotes the type exactly as decoded. Matching is
    // case-sensitive, whitespace is kept, and JSON escapes are resolved, as the ping event and the
    // escaped type show.
    QTest::newRow("unknown type") << QByteArray(R"({"type":"hello","code":"K7MZ2Q"})") << fail
                                  << QString() << QStringLiteral("Unknown control message type: hello");
    QTest::newRow("types are case-sensitive")
        << QByteArray(R"({"type":"Register_Host"})") << fail << QString()
        << QStringLiteral("Unknown control message type: Register_Host");
    QTest::newRow("type with a trailing space")
        << QByteArray(R"({"type":"pair_client ","code":"K7MZ2Q"})") << fail << QString()
        << QStringLiteral("Unknown control message type: pair_client ");
    QTest::newRow("an event is no control text")
        << QByteArray(R"({"id":3,"type":"ping","payload":"","timestamp":1.5})") << fail << QString()
        << QStringLiteral("Unknown control message type: ping");
    QTest::newRow("unknown type named as received")
        << QByteArray(R"({"type":"caf\u00e9 \u2713"})") << fail << QString()
        << QStringLiteral("Unknown control message type: caf\u00e9 \u2713");
    // For the route kinds, the code column holds the route name. A 16-character name, a name
    // containing '+', and a missing route each fail.
    const QString routeName = QStringLiteral("7rtW6kxICcSB5AREc81n8ihDKsg1n84RvYqqKotarv0");
    QTest::newRow("register_route") << QByteArray(
        R"({"type":"register_route","route":"7rtW6kxICcSB5AREc81n8ihDKsg1n84RvYqqKotarv0"})")
                                    << QStringLiteral("route") << routeName << QString();
    QTest::newRow("join_route") << QByteArray(
        R"({"route":"7rtW6kxICcSB5AREc81n8ihDKsg1n84RvYqqKotarv0","type":"join_route"})")
                                << QStringLiteral("join") << routeName << QString();
    QTest::newRow("join_route too short to be a routing name")
        << QByteArray(R"({"type":"join_route","route":"7rtW6kxICcSB5ARE"})") << fail << QString()
        << QString();
    QTest::newRow("join_route outside base64url")
        << QByteArray(R"({"type":"join_route","route":"7rtW6kxICcSB5AREc81n8ihDKsg1n84RvYqqKota+v0"})")
        << fail << QString() << QString();
    QTest::newRow("register_route without a route")
        << QByteArray(R"({"type":"register_route"})") << fail << QString() << QString();
    // Input that is not JSON, truncated, an array, a bare string or empty must fail. With the
    // error column empty, any non-empty reason passes.
    QTest::newRow("not JSON") << QByteArray("register_host") << fail << QString() << QString();
    QTest::newRow("truncated JSON") << QByteArray(R"({"type":"register_host")") << fail << QString()
                                    << QString();
    QTest::newRow("an array") << QByteArray(R"(["register_host"])") << fail << QString() << QString();
    QTest::newRow("a bare string") << QByteArray(R"("register_host")") << fail << QString() << QString();
    QTest::newRow("empty") << QByteArray() << fail << QString() << QString();
}

void tst_ControlMessage::decode()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, result);
    QFETCH(QString, code);
    QFETCH(QString, error);

    // decode writes its failure reason through this pointer, and it stays empty when decoding
    // succeeds.
    QString why;
    const auto message = ControlMessage::decode(json, &why);
    // On expected failure, the decoder must return nothing and give a reason. The exact text is
    // checked only where the row fixes one.
    if (result == u"fail") {
        QVERIFY(!message);
        QVERIFY(!why.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(why, error);
        return;
    }
    // If decoding fails unexpectedly, the decoder's own reason is printed as the test message.
    QVERIFY2(message, qPrintable(why));
    // Any outcome other than register, route or join falls through to pairClient, so this chain
    // relies on fail rows having already returned above.
    const ControlMessage::Kind kind = result == u"register" ? ControlMessage::Kind::registerHost
                                    : result == u"route"    ? ControlMessage::Kind::registerRoute
                                    : result == u"join"     ? ControlMessage::Kind::joinRoute
                                                            : ControlMessage::Kind::pairClient;
    QCOMPARE(message->kind(), kind);
    // The code is checked for every kind: empty for register_host, the route name for both route
    // kinds, and the raw code for pair_client.
    QCOMPARE(message->code(), code);
}

// Builds a main without a GUI application. The .moc include follows because the Q_OBJECT test
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_ControlMessage)
#include "tst_ControlMessage.moc"
