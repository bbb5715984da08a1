/*
 * Checks the application's state value types. It covers text decoding and encoding of ScreenEdge,
 * Appearance and TabLayout, equality of UpdateState and RelayStatus, and their use with QVariant,
 * QMetaEnum and QSet. Decoding goes through decodeAs, which turns fromString's optional result
 * into the enumerator's integer or -1, so one table can mix all three types. Encoding is checked
 * as a round trip over allScreenEdges, and equality is checked in both argument orders.
 */
#include "base/LarkStateTypes.h"

#include <QMetaEnum>
#include <QSet>
#include <QTest>
#include <QVariant>

using namespace wendlark;

class tst_StateTypes : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void encodeEveryCase();
    void updateStateEquality_data();
    void updateStateEquality();
    void relayStatusEquality_data();
    void relayStatusEquality();
    void usableAsPropertiesAndKeys();
};

namespace {

// -1: the text names no case.
int decodeAs(const QString &type, const QString &text)
{
    // An empty result maps to -1, a decoded one to its enumerator's integer value.
    auto index = [](auto decoded) { return decoded ? int(*decoded) : -1; };
    if (type == u"ScreenEdge")
        return index(fromString<ScreenEdge>(text));
    if (type == u"Appearance")
        return index(fromString<Appearance>(text));
    if (type == u"TabLayout")
        return index(fromString<TabLayout>(text));
    // A type name other than these three is a mistake in the data table, so the run aborts instead
    // of comparing.
    qFatal("unknown type");
}

} // namespace

void tst_StateTypes::decode_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    auto row = [](const char *type, const QString &text, int expected) {
        QTest::addRow("%s \"%s\"", type, qPrintable(text))
            << QString::fromLatin1(type) << text << expected;
    };
    row("ScreenEdge", "left", int(ScreenEdge::left));
    row("ScreenEdge", "right", int(ScreenEdge::right));
    row("ScreenEdge", "top", int(ScreenEdge::top));
    row("ScreenEdge", "bottom", int(ScreenEdge::bottom));
    // Decoding is exact. Capitalised forms, surrounding whitespace, a trailing newline, the empty
    // text, an unknown word and a numeric index all fail.
    row("ScreenEdge", "Left", -1);
    row("ScreenEdge", "Right", -1);
    row("ScreenEdge", "Top", -1);
    row("ScreenEdge", "Bottom", -1);
    row("ScreenEdge", "BOTTOM", -1);
    row("ScreenEdge", " left", -1);
    row("ScreenEdge", "left\n", -1);
    row("ScreenEdge", "", -1);
    row("ScreenEdge", "center", -1);
    row("ScreenEdge", "0", -1);
    row("Appearance", "dark", int(Appearance::dark));
    row("Appearance", "light", int(Appearance::light));
    row("Appearance", "Dark", -1);
    row("Appearance", "system", -1);
    // TabLayout keys are camelCase, and case matters inside the word too: "topbar" fails, and
    // "left" does not match leftSidebar as a prefix.
    row("TabLayout", "topBar", int(TabLayout::topBar));
    row("TabLayout", "leftSidebar", int(TabLayout::leftSidebar));
    row("TabLayout", "topbar", -1);
    row("TabLayout", "LeftSidebar", -1);
    row("TabLayout", "left", -1);
}

void tst_StateTypes::decode()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(decodeAs(type, text), expected);
}

void tst_StateTypes::encodeEveryCase()
{
    // allScreenEdges fixes the order left, right, top, bottom, and each edge's text must decode
    // back to the same edge.
    const QList<ScreenEdge> edges(allScreenEdges.begin(), allScreenEdges.end());
    QCOMPARE(edges, (QList<ScreenEdge>{ScreenEdge::left, ScreenEdge::right, ScreenEdge::top,
                                       ScreenEdge::bottom}));
    QStringList texts;
    for (ScreenEdge edge : allScreenEdges) {
        texts << toString(edge);
        QCOMPARE(fromString<ScreenEdge>(toString(edge)), edge);
    }
    QCOMPARE(texts, (QStringList{"left", "right", "top", "bottom"}));

    QCOMPARE(toString(Appearance::dark), u"dark");
    QCOMPARE(toString(Appearance::light), u"light");
    QCOMPARE(toString(TabLayout::topBar), u"topBar");
    QCOMPARE(toString(TabLayout::leftSidebar), u"leftSidebar");
}

void tst_StateTypes::updateStateEquality_data()
{
    QTest::addColumn<UpdateState>("a");
    QTest::addColumn<UpdateState>("b");
    QTest::addColumn<bool>("equal");

    const QUrl url("https://example.org/wendlark-1.2.tar.gz");
    const QUrl otherUrl("https://example.org/wendlark-1.2-b.tar.gz");
    // Two available states are equal only when both version and download address match. States of
    // different kinds are never equal, and a default-constructed state equals notChecked.
    QTest::newRow("same version and address")
        << UpdateState::available("1.2", url) << UpdateState::available("1.2", url) << true;
    QTest::newRow("same version, different address")
        << UpdateState::available("1.2", url) << UpdateState::available("1.2", otherUrl) << false;
    QTest::newRow("different version, same address")
        << UpdateState::available("1.2", url) << UpdateState::available("1.3", url) << false;
    QTest::newRow("available vs checking")
        << UpdateState::available("1.2", url) << UpdateState::checking() << false;
    QTest::newRow("checking") << UpdateState::checking() << UpdateState::checking() << true;
    QTest::newRow("error vs upToDate") << UpdateState::error() << UpdateState::upToDate() << false;
    QTest::newRow("starts not checked") << UpdateState() << UpdateState::notChecked() << true;
    QTest::newRow("not checked vs upToDate")
        << UpdateState::notChecked() << UpdateState::upToDate() << false;
}

void tst_StateTypes::updateStateEquality()
{
    QFETCH(UpdateState, a);
    QFETCH(UpdateState, b);
    QFETCH(bool, equal);
    // Both orders and != are compared, so equality must be symmetric and != must be its exact
    // negation.
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

void tst_StateTypes::relayStatusEquality_data()
{
    QTest::addColumn<RelayStatus>("a");
    QTest::addColumn<RelayStatus>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same code") << RelayStatus::waitingForCode("ABC123")
                               << RelayStatus::waitingForCode("ABC123") << true;
    QTest::newRow("different codes")
        << RelayStatus::waitingForCode("ABC123") << RelayStatus::waitingForCode("ABC124") << false;
    // A waiting status with an empty code is still not disconnected: the kind is compared as well
    // as the code.
    QTest::newRow("empty code is still waiting")
        << RelayStatus::waitingForCode("") << RelayStatus::disconnected() << false;
    QTest::newRow("paired") << RelayStatus::paired() << RelayStatus::paired() << true;
    QTest::newRow("connecting vs paired") << RelayStatus::connecting() << RelayStatus::paired() << false;
    // Default construction gives the disconnected status.
    QTest::newRow("starts disconnected") << RelayStatus() << RelayStatus::disconnected() << true;
}

void tst_StateTypes::relayStatusEquality()
{
    QFETCH(RelayStatus, a);
    QFETCH(RelayStatus, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
}

void tst_StateTypes::usableAsPropertiesAndKeys()
{
    // What a Q_PROPERTY needs: the value survives a QVariant, and enum names are known.
    const UpdateState available = UpdateState::available("2.0", QUrl("https://example.org/d"));
    const QVariant variant = QVariant::fromValue(available);
    // The payload survives the QVariant round trip as well as the kind: the download address and
    // the pairing code read back unchanged.
    QCOMPARE(variant.value<UpdateState>(), available);
    QCOMPARE(variant.value<UpdateState>().downloadURL(), QUrl("https://example.org/d"));
    QCOMPARE(QVariant::fromValue(RelayStatus::waitingForCode("XY12Z9")).value<RelayStatus>().code(),
             u"XY12Z9");
    // valueToKey resolves only because these enums are registered with Qt's meta-object system,
    // which a Q_PROPERTY of that type needs.
    QCOMPARE(QMetaEnum::fromType<SessionStatus>().valueToKey(int(SessionStatus::attn)), "attn");
    QCOMPARE(QMetaEnum::fromType<TabLayout>().valueToKey(int(TabLayout::leftSidebar)), "leftSidebar");

    // The repeated live collapses, leaving four distinct statuses. Building this QSet needs a
    // qHash for SessionStatus.
    const QSet<SessionStatus> statuses{SessionStatus::idle, SessionStatus::live, SessionStatus::attn,
                                       SessionStatus::dead, SessionStatus::live};
    QCOMPARE(statuses.size(), 4);
    QVERIFY(QSet<ScreenEdge>{ScreenEdge::top}.contains(ScreenEdge::top));
}

QTEST_GUILESS_MAIN(tst_StateTypes)
#include "tst_StateTypes.moc"
