#pragma once

#include "net/SealCrypto.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace wendlark {

// The end-to-end channel between a phone's page and this host across a relay that only forwards.
//
// The link in the QR code carries a secret of 128 random bits in its fragment, new for each
// pairing code; the relay never sees it. Right after "paired" each side sends its hello, a fresh
// P-256 public key: {"type":"seal_hello","key":"<base64 of the 65-byte point>"}. From the ECDH
// shared secret, HKDF-SHA256 (the link secret as salt, "wendlark seal v1" and both public keys,
// the host's first, as info) gives four 32-byte keys: a sealing key each way and a proof key each
// way. The phone proves first, {"type":"seal_proof","mac":"<base64>"}, an HMAC-SHA256 under its
// proof key over the same info; the host checks it and only then answers with its own proof, so
// a phone without the secret learns nothing from the host. Each side is open once it has checked
// the other's proof. Both public keys go into every derived key, so a relay that puts keys of its
// own in the middle, without the secret, makes proofs that fail.
//
// After that every text is {"s":"<base64 of AES-256-GCM ciphertext and tag>"}: a plaintext of n
// bytes travels in sealedTextBytes(n) = 8 + 4*ceil((n+16)/3) bytes. The 96-bit nonce is the count of
// texts sent that way so far and is not sent: the reader opens only with the count it expects next, so a
// replayed, dropped, reordered or altered text fails to open. Any failure closes the channel for
// good; the caller then drops the phone and registers anew.
//
// The types are ones the relay does not interpret, and its own control texts are untouched; the
// caller keeps taking those ("peer_disconnected", "error") before it hands texts to the channel.
// The page's side is resources/sealed-channel.js, the same protocol over WebCrypto.
class SealedChannel {
public:
    enum class Role { host, phone };
    enum class State { idle, greeting, proving, open, closed };

    // Why a text was refused. Every refusal closes the channel.
    enum class Refusal { notStarted, notOurs, wrongSecret, doesNotOpen, closed };
    static QString describe(Refusal refusal);

    // What a taken text meant: a handshake step (with a text to send back, or none), an opened
    // message, or a refusal.
    struct Step {
        enum class Kind { handshake, message, refused };
        Kind kind = Kind::refused;
        QString reply;
        QString message;
        Refusal refusal = Refusal::notOurs;
    };

    static constexpr int secretBytes = 16;
    // The length of the text that carries `plaintextBytes` bytes sealed: the ciphertext and its
    // tag in base64 (padded), inside {"s":"..."}.
    static constexpr qint64 sealedTextBytes(qint64 plaintextBytes)
    {
        constexpr qint64 envelopeBytes = 8;
        return envelopeBytes + 4 * ((plaintextBytes + SealCrypto::tagBytes + 2) / 3);
    }
    // A phone that pairs and never proves must not hold the host: the caller ends the handshake
    // after this long.
    static constexpr int handshakeLimitMs = 15000;

    // A new link secret from OpenSSL's CSPRNG, and its base64url form without padding for the
    // link's fragment ("k=").
    static QByteArray makeSecret();
    static QString secretForLink(const QByteArray &secret);
    static std::optional<QByteArray> secretFromLink(const QString &text);

    explicit SealedChannel(Role role);

    // Begins the handshake with the link's secret; gives the hello to send, or nothing (and the
    // channel closed) when the secret is too short or no key can be made.
    std::optional<QString> start(const QByteArray &secret);
    Step take(const QString &text);
    // The sealed form of `plaintext`, or nothing unless the channel is open.
    std::optional<QString> seal(const QString &plaintext);

    State state() const { return m_state; }
    bool isOpen() const { return m_state == State::open; }

private:
    Step takeHello(const QJsonObject &object);
    Step takeProof(const QJsonObject &object);
    Step takeSealed(const QJsonObject &object);
    Step refuse(Refusal refusal);
    QString proofText() const;
    static QByteArray nonceFor(quint64 counter);

    Role m_role;
    State m_state = State::idle;
    QByteArray m_secret;
    QByteArray m_privateDer;
    QByteArray m_publicRaw;
    QByteArray m_info;
    QByteArray m_sendKey;
    QByteArray m_receiveKey;
    QByteArray m_ownProofKey;
    QByteArray m_peerProofKey;
    quint64 m_sent = 0;
    quint64 m_received = 0;
};

} // namespace wendlark
