/*
 * Tests the JSON codecs for saved settings and saved tab sessions through table-driven cases.
 * Decoding returns an empty optional when the input is rejected as a whole; otherwise absent or
 * null keys leave the matching field unset. The tables pin down which bad values reject everything
 * and which only drop one detail. Encoding is checked for compact single-line output and for key
 * sets that leave out absent fields, and each encoder's output is decoded back to an equal value.
 */
#include "models/SettingsSnapshot.h"
#include "state/SessionSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace wendlark;

class tst_Snapshots : public QObject {
    Q_OBJECT

private slots:
    void settingsDecode_data();
    void settingsDecode();
    void settingsEncodeWritesSixCompactKeys();
    void sessionsDecode_data();
    void sessionsDecode();
    void sessionsRoundTrip();
};

void tst_Snapshots::settingsDecode_data()
{
    // Sentinels stand for absent fields: an empty appearance, a font size of 0 and an invalid size
    // are what the test expects when the decoded field is unset.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("appearance"); // empty: absent
    QTest::addColumn<double>("fontSize"); // 0: absent
    QTest::addColumn<QSizeF>("expandedSize"); // invalid: absent

    QTest::newRow("empty object") << QByteArray("{}") << true << QString() << 0.0 << QSizeF();
    QTest::newRow("light and 50") << QByteArray(R"({"appearance":"light","fontSize":50})") << true
                                  << "light" << 50.0 << QSizeF();
    // Key order does not matter, unknown keys are skipped and a null is read as absent, so this
    // object still decodes.
    QTest::newRow("any order, unknown key, nulls")
        << QByteArray(R"({"expandedSize":[2000,100],"zz":1,"fontName":null,"appearance":"dark"})")
        << true << "dark" << 0.0 << QSizeF(2000, 100);
    // Keys with no field in the checked columns must still parse, since the rows below show a bad
    // value in them rejects the whole object.
    QTest::newRow("ignored fields still read") << QByteArray(
        R"({"panelPosition":[1,2],"pillEdgeOffset":3,"dockedEdge":"right","isPinned":true})")
                                               << true << QString() << 0.0 << QSizeF();
    // An unknown enumeration name rejects the whole snapshot, even with a valid appearance beside
    // it.
    QTest::newRow("edge names no case") << QByteArray(R"({"appearance":"light","dockedEdge":"middle"})")
                                        << false << QString() << 0.0 << QSizeF();
    QTest::newRow("appearance names no case")
        << QByteArray(R"({"appearance":"blue"})") << false << QString() << 0.0 << QSizeF();
    QTest::newRow("capitalised layout")
        << QByteArray(R"({"tabLayout":"TopBar"})") << false << QString() << 0.0 << QSizeF();
    // Types are strict: a numeric string is not accepted where a number is expected.
    QTest::newRow("font size as text")
        << QByteArray(R"({"fontSize":"13"})") << false << QString() << 0.0 << QSizeF();
    // A number of the wrong size spoils only itself: restoring judges it, not the decoder.
    QTest::newRow("font size zero") << QByteArray(R"({"appearance":"light","fontSize":0})") << true
                                    << "light" << 0.0 << QSizeF();
    // A negative size comes through unchanged, so -4 decodes as -4.0.
    QTest::newRow("font size negative")
        << QByteArray(R"({"appearance":"light","fontSize":-4})") << true << "light" << -4.0 << QSizeF();
    QTest::newRow("size of three numbers")
        << QByteArray(R"({"expandedSize":[1,2,3]})") << false << QString() << 0.0 << QSizeF();
    QTest::newRow("pinned as number")
        << QByteArray(R"({"isPinned":1})") << false << QString() << 0.0 << QSizeF();
    QTest::newRow("not JSON") << QByteArray("appearance=dark") << false << QString() << 0.0 << QSizeF();
    QTest::newRow("array") << QByteArray("[]") << false << QString() << 0.0 << QSizeF();
}

// Unreadable rows return before fetching the value columns, which carry only placeholders for
// them.
void tst_Snapshots::settingsDecode()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    const auto snapshot = SettingsSnapshot::decode(json);
    QCOMPARE(snapshot.has_value(), readable);
    if (!readable)
        return;
    QFETCH(QString, appearance);
    QFETCH(double, fontSize);
    QFETCH(QSizeF, expandedSize);
    // Each optional is mapped onto its column's sentinel, so an unset fontSize becomes 0 and
    // compares equal to the table's 0.0.
    QCOMPARE(snapshot->appearance ? toString(*snapshot->appearance) : QString(), appearance);
    QCOMPARE(snapshot->fontSize.value_or(0), fontSize);
    QCOMPARE(snapshot->expandedSize.value_or(QSizeF()), expandedSize);
}

// Sets all six fields so the encoder has a value to write for each one.
void tst_Snapshots::settingsEncodeWritesSixCompactKeys()
{
    SettingsSnapshot s;
    s.appearance = Appearance::dark;
    s.tabLayout = TabLayout::leftSidebar;
    s.accentHex = QStringLiteral("#35d07f");
    s.fontSize = 13;
    s.fontName = QStringLiteral("SF Mono");
    s.expandedSize = QSizeF(450, 600);
    const QByteArray json = s.encode();
    // Compact output has no space after colons or commas and no line breaks; these substring
    // checks would trip on indented output.
    QVERIFY(!json.contains(": ") && !json.contains(", "));
    QVERIFY(!json.contains('\n'));
    // QJsonObject equality ignores key order, so this checks the set of keys and their values, not
    // their order in the text.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    QCOMPARE(object, (QJsonObject{{"appearance", "dark"},
                                  {"tabLayout", "leftSidebar"},
                                  {"accentHex", "#35d07f"},
                                  {"fontSize", 13},
                                  {"fontName", "SF Mono"},
                                  {"expandedSize", QJsonArray{450, 600}}}));
    // Decoding the encoded bytes must give back an equal snapshot.
    QCOMPARE(SettingsSnapshot::decode(json).value(), s);
}

void tst_Snapshots::sessionsDecode_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    // The expected lists use designated initializers, which must follow SessionSnapshot's member
    // order; members left unnamed keep their defaults.
    QTest::addColumn<QList<SessionSnapshot>>("expected");
    QTest::newRow("two tabs")
        << QByteArray(R"([{"title":"src","directory":"/home/u/src"},{"title":"Terminal 2"}])") << true
        << QList<SessionSnapshot>{{.title = "src", .directory = "/home/u/src"}, {.title = "Terminal 2"}};
    QTest::newRow("empty") << QByteArray("[]") << true << QList<SessionSnapshot>{};
    QTest::newRow("null directory, unknown key")
        << QByteArray(R"([{"title":"a","directory":null,"x":1}])") << true
        << QList<SessionSnapshot>{{.title = "a"}};
    QTest::newRow("daemon session, custom title, active") << QByteArray(
        R"([{"title":"a"},{"title":"b","directory":"/","daemonSessionID":"S-2","isCustomTitle":true,"isActive":true}])")
                                                          << true
                                                          << QList<SessionSnapshot>{
                                                                 {.title = "a"},
                                                                 {.title = "b",
                                                                  .directory = "/",
                                                                  .daemonSessionID = "S-2",
                                                                  .isCustomTitle = true,
                                                                  .isActive = true}};
    // The later keys only refine a tab: one of the wrong type costs that detail, not the tabs.
    QTest::newRow("later keys of the wrong type")
        << QByteArray(R"([{"title":"a","daemonSessionID":7,"isCustomTitle":"yes","isActive":1}])")
        << true << QList<SessionSnapshot>{{.title = "a"}};
    // Files of earlier builds have no id (the tab gets a new one) and no seen state (seen).
    QTest::newRow("the tab's id and an unseen question")
        << QByteArray(
               R"([{"title":"a","id":"6F1C9A3E-0B2D-4C5E-8F70-1A2B3C4D5E6F","questionUnseen":true}])")
        << true
        << QList<SessionSnapshot>{{.id = QUuid::fromString(u"6F1C9A3E-0B2D-4C5E-8F70-1A2B3C4D5E6F"),
                                   .title = "a",
                                   .questionsSeen = false}};
    // Each of these id values still decodes the tab but leaves its id at the default, as each row
    // expects; addRow formats the tag with %s.
    for (const char *id : {R"("{6F1C9A3E-0B2D-4C5E-8F70-1A2B3C4D5E6F}")",
                           R"("6F1C9A3E-0B2D-4C5E-8F70-1A2B3C4D5E6F trailing")", R"("not an id")",
                           R"("00000000-0000-0000-0000-000000000000")", "12"})
        QTest::addRow("id %s", id) << QByteArray(R"([{"title":"a","id":)") + id + "}]" << true
                                   << QList<SessionSnapshot>{{.title = "a"}};
    // Columns and rows together fill gridSize.
    QTest::newRow("size the tab had")
        << QByteArray(R"([{"title":"a","columns":132,"rows":43}])") << true
        << QList<SessionSnapshot>{{.title = "a", .gridSize = TerminalGridSize{132, 43}}};
    // A size no tab could have had costs the size, not the tab: it starts at the panel's size.
    for (const char *size :
         {R"("columns":0,"rows":24)", R"("columns":80)", R"("columns":80.5,"rows":24)",
          R"("columns":"80","rows":24)", R"("columns":80,"rows":1e9)"})
        QTest::addRow("size %s", size) << QByteArray(R"([{"title":"a",)") + size + "}]" << true
                                       << QList<SessionSnapshot>{{.title = "a"}};
    // Unlike bad detail keys, these rows reject the entire list: a non-array top level, an element
    // without a string title, or an element that is not an object.
    QTest::newRow("not an array") << QByteArray(R"({"title":"a"})") << false << QList<SessionSnapshot>{};
    QTest::newRow("element without title")
        << QByteArray(R"([{"title":"a"},{"directory":"/"}])") << false << QList<SessionSnapshot>{};
    QTest::newRow("title a number") << QByteArray(R"([{"title":1}])") << false
                                    << QList<SessionSnapshot>{};
    QTest::newRow("element not an object")
        << QByteArray(R"(["a"])") << false << QList<SessionSnapshot>{};
}

void tst_Snapshots::sessionsDecode()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QFETCH(QList<SessionSnapshot>, expected);
    const auto list = SessionSnapshot::decodeList(json);
    // The expected list is compared only for readable rows; the others carry an empty placeholder.
    QCOMPARE(list.has_value(), readable);
    if (readable)
        QCOMPARE(*list, expected);
}

void tst_Snapshots::sessionsRoundTrip()
{
    // The quotes and the newline exercise string escaping; the encoded text must still be a single
    // line, so the newline has to be written as an escape.
    const QList<SessionSnapshot> list{{.title = "a \"quoted\" title",
                                       .directory = "/tmp/with\nline",
                                       .daemonSessionID = "0A1B-C",
                                       .isCustomTitle = true},
                                      {.title = "b", .isActive = true},
                                      {.id = QUuid::fromString(u"6F1C9A3E-0B2D-4C5E-8F70-1A2B3C4D5E6F"),
                                       .title = "c",
                                       .questionsSeen = false}};
    const QByteArray json = SessionSnapshot::encodeList(list);
    QVERIFY(!json.contains('\n'));
    // Absent details are left out, so a reader of the first format sees only what it knows.
    const QJsonArray expected{QJsonObject{{"title", "a \"quoted\" title"},
                                          {"directory", "/tmp/with\nline"},
                                          {"daemonSessionID", "0A1B-C"},
                                          {"isCustomTitle", true}},
                              QJsonObject{{"title", "b"}, {"isActive", true}},
                              QJsonObject{{"id", "6F1C9A3E-0B2D-4C5E-8F70-1A2B3C4D5E6F"},
                                          {"title", "c"},
                                          {"questionUnseen", true}}};
    // The second tab's default fields are left out, and questionsSeen false is written as
    // questionUnseen true, the key inverting the field.
    QCOMPARE(QJsonDocument::fromJson(json).array(), expected);
    // The round trip must restore every field, including the id and the unseen state.
    QCOMPARE(SessionSnapshot::decodeList(json).value(), list);
}

QTEST_GUILESS_MAIN(tst_Snapshots)
#include "tst_Snapshots.moc"
