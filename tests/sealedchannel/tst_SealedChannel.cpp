/*
 * Drives two SealedChannel ends, a host and a phone, through the handshake and then through sealed
 * traffic, including texts that were altered or sent at the wrong time. Pair connects the two ends
 * directly and runs the four-step handshake: each side sends a hello, the phone sends a proof, and
 * the host answers. The tests then check the sealed size, that both directions round-trip, and
 * that every refusal leaves the channel closed, so later takes return Refusal::closed and seal
 * returns nullopt.
 */
#include "net/SealedChannel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

using namespace wendlark;

using Refusal = SealedChannel::Refusal;
using Kind = SealedChannel::Step::Kind;

// Given the phone's first two sealed texts, the texts the host receives.
using Delivery = std::function<QStringList(const QString &, const QString &)>;

// These types are registered so that QTest data columns can carry a Refusal and a Delivery
// callback.
Q_DECLARE_METATYPE(SealedChannel::Refusal)
Q_DECLARE_METATYPE(Delivery)

namespace {

// A host and a phone joined as the relay joins them: texts pass unchanged, in order. The host's
// proof is kept, so a test can play it to another phone.
struct Pair {
    // A new secret is made for each Pair, so separate tests never share key material.
    QByteArray hostSecret = SealedChannel::makeSecret();
    // This starts as a copy of the host's secret so the handshake succeeds; a test assigns a
    // different one to produce a mismatch.
    QByteArray phoneSecret = hostSecret;
    SealedChannel host{SealedChannel::Role::host};
    SealedChannel phone{SealedChannel::Role::phone};
    // This stays empty unless the host accepts the phone's proof, which lets a refused handshake
    // be recognised afterwards.
    QString hostProof;

    // Runs the handshake; gives the host's refusal of the phone, if any.
    std::optional<Refusal> handshake()
    {
        // Both ends start before any text crosses; a secret of the wrong length makes start return
        // nullopt.
        const auto hostHello = host.start(hostSecret);
        const auto phoneHello = phone.start(phoneSecret);
        if (!hostHello || !phoneHello)
            return Refusal::notStarted;
        // The phone takes the host's hello first, and its reply is the proof the host checks next.
        // The host's own step for the phone's hello only has to be a handshake step; its reply is
        // not used.
        const auto phoneProof = phone.take(*hostHello);
        if (host.take(*phoneHello).kind != Kind::handshake || phoneProof.kind != Kind::handshake)
            return Refusal::notOurs;
        // The host checks the phone's proof; a wrong secret is refused here, before the host
        // reveals any proof.
        const auto hostAnswer = host.take(phoneProof.reply);
        if (hostAnswer.kind == Kind::refused)
            return hostAnswer.refusal;
        hostProof = hostAnswer.reply;
        // The phone opens only once the host's proof matches the handshake it took part in.
        const auto phoneOpened = phone.take(hostProof);
        if (phoneOpened.kind == Kind::refused)
            return phoneOpened.refusal;
        return std::nullopt;
    }
};

// Decodes the "s" field, flips the lowest bit of one byte, and re-encodes it as compact JSON. The
// index must fall inside the decoded bytes. For "echo one", 8 ciphertext bytes and a 16-byte tag
// make 24 bytes, so index 0 lands in the ciphertext and index 20 in the tag.
QString flipByteOfSealed(const QString &text, int index)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    QByteArray sealed = QByteArray::fromBase64(object.value("s").toString().toLatin1());
    sealed[index] = char(sealed.at(index) ^ 0x01);
    const QJsonObject flipped{{"s", QString::fromLatin1(sealed.toBase64())}};
    return QString::fromUtf8(QJsonDocument(flipped).toJson(QJsonDocument::Compact));
}

} // namespace

// The sealed channel between two of its own ends: the handshake, both directions of sealed texts,
// and every text that must be refused (wrong secret, replay, reordering, tampering, a plain peer),
// each refusal closing the channel for good.
class tst_SealedChannel : public QObject {
    Q_OBJECT

private slots:
    void secretsAreFreshAndFitTheLink();
    void handshakeOpensBothEndsAndTextsCrossBothWays();
    void wrongSecretIsRefusedByTheHostWhichProvesNothing();
    void aHostProofFromAnotherHandshakeIsRefusedByThePhone();
    void handshakeStepsOutOfTurnAreRefused_data();
    void handshakeStepsOutOfTurnAreRefused();
    void badSealedTextsAreRefusedAndCloseTheChannel_data();
    void badSealedTextsAreRefusedAndCloseTheChannel();
};

// A 16-byte secret becomes 22 link characters, since base64 without padding uses ceil(16*8/6) =
// 22. A 20-character prefix is too short to decode, and '*' lies outside the alphabet. A 15-byte
// secret makes start fail and close the channel at once.
void tst_SealedChannel::secretsAreFreshAndFitTheLink()
{
    const QByteArray a = SealedChannel::makeSecret(), b = SealedChannel::makeSecret();
    QCOMPARE(a.size(), 16);
    QVERIFY(a != b);
    const QString link = SealedChannel::secretForLink(a);
    QCOMPARE(link.size(), 22);
    QVERIFY(!link.contains(QLatin1Char('+')) && !link.contains(QLatin1Char('/'))
            && !link.contains(QLatin1Char('=')));
    QCOMPARE(SealedChannel::secretFromLink(link), std::optional<QByteArray>(a));
    QCOMPARE(SealedChannel::secretFromLink(link.left(20)), std::nullopt);
    QCOMPARE(SealedChannel::secretFromLink(link.left(21) + QLatin1Char('*')), std::nullopt);
    SealedChannel tooShort(SealedChannel::Role::host);
    QCOMPARE(tooShort.start(a.left(15)), std::nullopt);
    QCOMPARE(tooShort.state(), SealedChannel::State::closed);
}

void tst_SealedChannel::handshakeOpensBothEndsAndTextsCrossBothWays()
{
    Pair pair;
    QCOMPARE(pair.handshake(), std::nullopt);
    QVERIFY(pair.host.isOpen() && pair.phone.isOpen());
    const QString event = QStringLiteral(R"({"type":"terminalInput","payload":"ZWNobyA0Mg0="})");
    // The loop covers an event, the empty text and non-ASCII text. By the size rule below, the
    // empty text seals to 8 + 4*6 = 32 characters, and the 10 UTF-8 bytes of "√ 42 ✓" seal to 8 +
    // 4*9 = 44.
    for (const QString &text : {event, QString(), QStringLiteral("√ 42 ✓"), event}) {
        const auto up = pair.phone.seal(text);
        QVERIFY(up);
        // The sealed text must not contain the plaintext; the empty text skips this check because
        // every string contains it.
        QVERIFY(!text.isEmpty() ? !up->contains(text) : true);
        // The overhead stays small: the tag, base64 and the JSON around it.
        QCOMPARE(int(up->size()), 8 + 4 * ((int(text.toUtf8().size()) + 16 + 2) / 3));
        const auto atHost = pair.host.take(*up);
        QCOMPARE(atHost.kind, Kind::message);
        QCOMPARE(atHost.message, text);
        // The host answers with a different text so the downward direction is checked on its own
        // terms.
        const auto down = pair.host.seal(text + QLatin1Char('!'));
        QVERIFY(down);
        const auto atPhone = pair.phone.take(*down);
        QCOMPARE(atPhone.kind, Kind::message);
        QCOMPARE(atPhone.message, text + QLatin1Char('!'));
    }
    // The same plaintext twice seals differently: the counter moved on.
    QVERIFY(pair.phone.seal(event) != pair.phone.seal(event));
}

// The phone gets a fresh secret, so its proof cannot match. The host refuses it, sends no proof,
// and closes; the phone never receives a proof and stays unopened.
void tst_SealedChannel::wrongSecretIsRefusedByTheHostWhichProvesNothing()
{
    Pair pair;
    pair.phoneSecret = SealedChannel::makeSecret();
    QCOMPARE(pair.handshake(), std::optional<Refusal>(Refusal::wrongSecret));
    QVERIFY(pair.hostProof.isEmpty());
    QCOMPARE(pair.host.state(), SealedChannel::State::closed);
    QVERIFY(!pair.phone.isOpen());
    QCOMPARE(pair.host.seal(QStringLiteral("screen")), std::nullopt);
}

// The phone starts with the first pair's real secret but takes a hello from an impostor host whose
// secret is unrelated. The recorded host proof fails because it is bound to a different handshake,
// not only to the secret.
void tst_SealedChannel::aHostProofFromAnotherHandshakeIsRefusedByThePhone()
{
    // A relay that kept a host's proof and plays it to a phone in a handshake of its own making.
    Pair first;
    QCOMPARE(first.handshake(), std::nullopt);
    SealedChannel impostor(SealedChannel::Role::host);
    SealedChannel phone(SealedChannel::Role::phone);
    const auto phoneHello = phone.start(first.hostSecret);
    const auto proof = phone.take(*impostor.start(SealedChannel::makeSecret()));
    QCOMPARE(proof.kind, Kind::handshake);
    QVERIFY(phoneHello && !proof.reply.isEmpty());
    const auto refused = phone.take(first.hostProof);
    QCOMPARE(refused.kind, Kind::refused);
    QCOMPARE(refused.refusal, Refusal::wrongSecret);
    QVERIFY(!phone.isOpen());
    QCOMPARE(phone.seal(QStringLiteral("keys")), std::nullopt);
}

void tst_SealedChannel::handshakeStepsOutOfTurnAreRefused_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Refusal>("refusal");
    // 65 bytes that begin like a point but lie off the curve.
    const QString offCurve = QString::fromLatin1(
        (QByteArray(1, '\x04') + QByteArray(64, '\x01')).toBase64());
    // Without start, even a well-formed hello is refused as notStarted; every other row starts
    // first and expects notOurs.
    QTest::newRow("before start") << false << R"({"type":"seal_hello","key":"AAAA"})"
                                  << Refusal::notStarted;
    QTest::newRow("a proof before the hello")
        << true << R"({"type":"seal_proof","mac":"AAAA"})" << Refusal::notOurs;
    QTest::newRow("a sealed text before the hello") << true << R"({"s":"AAAA"})" << Refusal::notOurs;
    QTest::newRow("a plain peer's event")
        << true << R"({"type":"terminalInput","payload":""})" << Refusal::notOurs;
    QTest::newRow("not JSON") << true << "seal_hello" << Refusal::notOurs;
    QTest::newRow("a key off the curve")
        << true << QStringLiteral(R"({"type":"seal_hello","key":"%1"})").arg(offCurve)
        << Refusal::notOurs;
    QTest::newRow("a key that is not base64")
        << true << R"({"type":"seal_hello","key":"B*"})" << Refusal::notOurs;
}

void tst_SealedChannel::handshakeStepsOutOfTurnAreRefused()
{
    QFETCH(bool, started);
    QFETCH(QString, text);
    QFETCH(Refusal, refusal);
    // Each row runs once for each role, paired with a peer of the opposite role that can produce a
    // genuine hello.
    for (const auto role : {SealedChannel::Role::host, SealedChannel::Role::phone}) {
        SealedChannel channel(role);
        SealedChannel peer(role == SealedChannel::Role::host ? SealedChannel::Role::phone
                                                             : SealedChannel::Role::host);
        const QByteArray secret = SealedChannel::makeSecret();
        // QVERIFY sits inside the if, so a failed start ends the test function.
        if (started)
            QVERIFY(channel.start(secret));
        const auto step = channel.take(text);
        QCOMPARE(step.kind, Kind::refused);
        QCOMPARE(step.refusal, refusal);
        // Refused for good: even the peer's real hello is not taken now.
        const auto after = channel.take(*peer.start(secret));
        QCOMPARE(after.kind, Kind::refused);
        QCOMPARE(after.refusal, Refusal::closed);
    }
}

// A Delivery receives the phone's first two sealed texts and returns what the host sees; opened is
// the number of messages expected before the refusal. A replay opens the first copy and then
// refuses the second, giving 1. Swapping, dropping, flipping, truncating or adding a key refuses
// at the first text, giving 0.
void tst_SealedChannel::badSealedTextsAreRefusedAndCloseTheChannel_data()
{
    QTest::addColumn<Delivery>("delivery");
    QTest::addColumn<int>("opened");
    QTest::newRow("replayed") << Delivery([](auto a, auto) { return QStringList{a, a}; }) << 1;
    QTest::newRow("reordered") << Delivery([](auto a, auto b) { return QStringList{b, a}; }) << 0;
    QTest::newRow("one dropped") << Delivery([](auto, auto b) { return QStringList{b}; }) << 0;
    QTest::newRow("a ciphertext byte flipped")
        << Delivery([](auto a, auto) { return QStringList{flipByteOfSealed(a, 0)}; }) << 0;
    QTest::newRow("a tag byte flipped")
        << Delivery([](auto a, auto) { return QStringList{flipByteOfSealed(a, 20)}; }) << 0;
    QTest::newRow("the tag cut off") << Delivery([](auto a, auto) {
        QString cut = a;
        return QStringList{cut.replace(QStringLiteral("\"}"), QString()).chopped(4)
                           + QStringLiteral("\"}")};
    }) << 0;
    QTest::newRow("an extra key") << Delivery([](auto a, auto) {
        QString extra = a;
        return QStringList{extra.replace(QStringLiteral("{\"s\""), QStringLiteral("{\"n\":0,\"s\""))};
    }) << 0;
    QTest::newRow("the host's own text sent back")
        << Delivery([](auto, auto) { return QStringList(); }) << 0;
    QTest::newRow("a plain peer's event") << Delivery([](auto, auto) {
        return QStringList{QStringLiteral(R"({"type":"terminalInput","payload":"ZWNobyA0Mg0="})")};
    }) << 0;
}

void tst_SealedChannel::badSealedTextsAreRefusedAndCloseTheChannel()
{
    QFETCH(Delivery, delivery);
    QFETCH(int, opened);
    Pair pair;
    QCOMPARE(pair.handshake(), std::nullopt);
    const QString first = *pair.phone.seal(QStringLiteral("echo one"));
    const QString second = *pair.phone.seal(QStringLiteral("echo two"));
    QStringList texts = delivery(first, second);
    // An empty list stands for the host receiving a text it sealed itself, which it must refuse.
    if (texts.isEmpty())
        texts << *pair.host.seal(QStringLiteral("screen"));
    int messages = 0;
    // Counts the messages that open, stops at the first refusal, and accepts either doesNotOpen or
    // notOurs as the reason.
    for (const QString &text : texts) {
        const auto step = pair.host.take(text);
        if (step.kind == Kind::message) {
            ++messages;
            continue;
        }
        QCOMPARE(step.kind, Kind::refused);
        QVERIFY(step.refusal == Refusal::doesNotOpen || step.refusal == Refusal::notOurs);
        break;
    }
    QCOMPARE(messages, opened);
    QCOMPARE(pair.host.state(), SealedChannel::State::closed);
    // A text that would have opened in turn is refused now, and nothing more is sealed.
    const auto after = pair.host.take(opened == 1 ? second : first);
    QCOMPARE(after.kind, Kind::refused);
    QCOMPARE(after.refusal, Refusal::closed);
    QCOMPARE(pair.host.seal(QStringLiteral("screen")), std::nullopt);
}

QTEST_GUILESS_MAIN(tst_SealedChannel)
#include "tst_SealedChannel.moc"
