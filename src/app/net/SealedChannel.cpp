/*
 * Implements SealedChannel as a state machine driven by take. The channel is idle until start
 * makes the hello, greeting until the peer's hello yields keys, proving until the peer's proof
 * checks out, and then open for sealed texts. All cryptography goes through SealCrypto; the code
 * here chooses keys and nonces and shapes the JSON texts. Every refusal goes through refuse, which
 * closes the channel and wipes the keys. The counters m_sent and m_received pick the nonce on each
 * side, so both ends must seal and open in the same order.
 */
#include "net/SealedChannel.h"

#include "net/SealCrypto.h"

#include <QJsonDocument>
#include <QtEndian>

namespace wendlark {

namespace {

constexpr char helloType[] = "seal_hello";
constexpr char proofType[] = "seal_proof";
constexpr char label[] = "wendlark seal v1";
constexpr int keyBytes = SealCrypto::aesKeyBytes;

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Gives the decoded bytes of a string field, or nothing when the field is missing, is not a
// string, or is not strict base64.
std::optional<QByteArray> base64Field(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

} // namespace

QString SealedChannel::describe(Refusal refusal)
{
    switch (refusal) {
    case Refusal::notStarted: return QStringLiteral("The handshake has not started");
    case Refusal::notOurs: return QStringLiteral("Not the step the handshake expects");
    case Refusal::wrongSecret: return QStringLiteral("The peer did not prove the link's secret");
    case Refusal::doesNotOpen:
        return QStringLiteral("A sealed text does not open (altered, replayed or out of order)");
    case Refusal::closed: return QStringLiteral("The channel is closed");
    }
    // Reached only for a value outside the enum's named cases.
    return {};
}

QByteArray SealedChannel::makeSecret()
{
    return SealCrypto::randomBytes(secretBytes);
}

QString SealedChannel::secretForLink(const QByteArray &secret)
{
    // Uses base64url without trailing '=' so the secret can sit in a link fragment without
    // escaping.
    return QString::fromLatin1(
        secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Refuses text that is not strict base64url and secrets shorter than secretBytes; longer secrets
// are kept whole.
std::optional<QByteArray> SealedChannel::secretFromLink(const QString &text)
{
    auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < secretBytes)
        return std::nullopt;
    return *decoded;
}

SealedChannel::SealedChannel(Role role) : m_role(role)
{
}

std::optional<QString> SealedChannel::start(const QByteArray &secret)
{
    // Only an idle channel may start. A second start or a short secret closes the channel instead
    // of leaving it idle.
    if (m_state != State::idle || secret.size() < secretBytes) {
        m_state = State::closed;
        return std::nullopt;
    }
    const auto pair = SealCrypto::makeEcdhPair();
    if (!pair) {
        m_state = State::closed;
        return std::nullopt;
    }
    m_secret = secret;
    m_privateDer = pair->privateDer;
    m_publicRaw = pair->publicRaw;
    m_state = State::greeting;
    // The hello carries the public point in standard base64, not the url form used for the link.
    return compact({{QStringLiteral("type"), QLatin1String(helloType)},
                    {QStringLiteral("key"), QString::fromLatin1(m_publicRaw.toBase64())}});
}

// Dispatch depends on state and type together. A hello is taken only while greeting, a proof only
// while proving, and a text without a type field only when open. Anything else closes the channel,
// including valid JSON that arrives in the wrong state.
SealedChannel::Step SealedChannel::take(const QString &text)
{
    if (m_state == State::closed)
        return refuse(Refusal::closed);
    if (m_state == State::idle)
        return refuse(Refusal::notStarted);
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return refuse(Refusal::notOurs);
    const QJsonObject object = document.object();
    const QString type = object.value(QStringLiteral("type")).toString();
    if (m_state == State::greeting && type == QLatin1String(helloType))
        return takeHello(object);
    if (m_state == State::proving && type == QLatin1String(proofType))
        return takeProof(object);
    if (m_state == State::open && !object.contains(QStringLiteral("type")))
        return takeSealed(object);
    return refuse(Refusal::notOurs);
}

SealedChannel::Step SealedChannel::takeHello(const QJsonObject &object)
{
    const auto peerPublic = base64Field(object, "key");
    // A peer key equal to our own is refused, so our own hello echoed back is never taken as the
    // peer's.
    if (!peerPublic || *peerPublic == m_publicRaw)
        return refuse(Refusal::notOurs);
    const auto shared = SealCrypto::ecdh(m_privateDer, *peerPublic);
    if (!shared)
        return refuse(Refusal::notOurs);
    const bool host = m_role == Role::host;
    // The info is always the label, then the host's key, then the phone's, whatever the role, so
    // both sides hash the same bytes. For example, the 16-byte label and two 65-byte points make
    // 146 bytes.
    m_info = QByteArray(label) + (host ? m_publicRaw : *peerPublic) + (host ? *peerPublic : m_publicRaw);
    // 128 bytes are derived in one call and cut into four 32-byte keys below. The private key is
    // cleared right after, before the length check can return.
    const QByteArray keys = SealCrypto::hkdfSha256(*shared, m_secret, m_info, 4 * keyBytes);
    m_privateDer.clear();
    if (keys.size() != 4 * keyBytes)
        return refuse(Refusal::notOurs);
    // Host to phone, phone to host, then the host's proof key and the phone's.
    const QByteArray toPhone = keys.mid(0, keyBytes), toHost = keys.mid(keyBytes, keyBytes);
    const QByteArray hostProof = keys.mid(2 * keyBytes, keyBytes),
                     phoneProof = keys.mid(3 * keyBytes, keyBytes);
    m_sendKey = host ? toPhone : toHost;
    m_receiveKey = host ? toHost : toPhone;
    m_ownProofKey = host ? hostProof : phoneProof;
    m_peerProofKey = host ? phoneProof : hostProof;
    m_state = State::proving;
    Step step;
    step.kind = Step::Kind::handshake;
    // Only the phone proves first; the host sends nothing yet and waits for the phone's proof.
    if (!host)
        step.reply = proofText();
    return step;
}

SealedChannel::Step SealedChannel::takeProof(const QJsonObject &object)
{
    const auto mac = base64Field(object, "mac");
    // The expected proof is recomputed from the peer's proof key and the shared info and compared
    // in constant time. Only a side that used the same link secret as salt derives that key.
    if (!mac || !SealCrypto::sameBytes(*mac, SealCrypto::hmacSha256(m_peerProofKey, m_info)))
        return refuse(Refusal::wrongSecret);
    m_state = State::open;
    Step step;
    step.kind = Step::Kind::handshake;
    // The host sends its proof only now, after the phone's proof has checked out. The phone sends
    // nothing more, because receiving the host's proof is what opens it.
    if (m_role == Role::host)
        step.reply = proofText();
    return step;
}

SealedChannel::Step SealedChannel::takeSealed(const QJsonObject &object)
{
    const auto sealed = base64Field(object, "s");
    // The envelope must hold exactly the "s" field; any extra field is refused.
    if (!sealed || object.size() != 1)
        return refuse(Refusal::doesNotOpen);
    // Opens only with the nonce for the count expected next. The count advances only on success,
    // and any failure closes the channel, so the two sides either stay in step or end.
    const auto plain = SealCrypto::aesGcmOpen(m_receiveKey, nonceFor(m_received), *sealed);
    if (!plain)
        return refuse(Refusal::doesNotOpen);
    ++m_received;
    Step step;
    step.kind = Step::Kind::message;
    step.message = QString::fromUtf8(*plain);
    return step;
}

std::optional<QString> SealedChannel::seal(const QString &plaintext)
{
    if (m_state != State::open)
        return std::nullopt;
    const QByteArray sealed = SealCrypto::aesGcmSeal(m_sendKey, nonceFor(m_sent), plaintext.toUtf8());
    // Even an empty plaintext seals to a 16-byte tag, so an empty result means sealing failed. The
    // channel then closes and the send counter does not advance.
    if (sealed.isEmpty()) {
        m_state = State::closed;
        return std::nullopt;
    }
    ++m_sent;
    return compact({{QStringLiteral("s"), QString::fromLatin1(sealed.toBase64())}});
}

SealedChannel::Step SealedChannel::refuse(Refusal refusal)
{
    // Closes first, then overwrites each secret array with zero bytes in place. m_publicRaw and
    // m_info are left, since both hold only the label and public points.
    m_state = State::closed;
    for (QByteArray *key :
         {&m_secret, &m_privateDer, &m_sendKey, &m_receiveKey, &m_ownProofKey, &m_peerProofKey})
        key->fill('\0');
    Step step;
    step.kind = Step::Kind::refused;
    step.refusal = refusal;
    return step;
}

QString SealedChannel::proofText() const
{
    const QByteArray mac = SealCrypto::hmacSha256(m_ownProofKey, m_info);
    return compact({{QStringLiteral("type"), QLatin1String(proofType)},
                    {QStringLiteral("mac"), QString::fromLatin1(mac.toBase64())}});
}

QByteArray SealedChannel::nonceFor(quint64 counter)
{
    // Four zero bytes, then the count big-endian: the page builds the same twelve bytes.
    QByteArray nonce(SealCrypto::nonceBytes, '\0');
    // The 8-byte count fills bytes 4 to 11. For example, counter 1 gives eleven zero bytes
    // followed by 01.
    qToBigEndian(counter, nonce.data() + 4);
    return nonce;
}

} // namespace wendlark
