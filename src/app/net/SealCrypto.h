#pragma once

#include <QByteArray>

#include <optional>

namespace wendlark {

// The primitives of the sealed channel, from OpenSSL: nothing else in the application includes
// its headers, and nothing here is written by hand. Keys and texts travel as plain bytes, so the
// channel above stays a state machine over value types.
class SealCrypto {
public:
    // An ephemeral P-256 key pair: the private half as PKCS#8 DER (it never leaves the process),
    // the public half as the 65-byte uncompressed point that WebCrypto's "raw" format also uses.
    struct EcdhPair {
        QByteArray privateDer;
        QByteArray publicRaw;
    };

    static constexpr int aesKeyBytes = 32;
    static constexpr int nonceBytes = 12;
    static constexpr int tagBytes = 16;

    // Bytes from OpenSSL's CSPRNG; empty only when it cannot be seeded.
    static QByteArray randomBytes(int count);

    static std::optional<EcdhPair> makeEcdhPair();
    // The shared x coordinate, or nothing when the peer's point is not a valid P-256 point.
    static std::optional<QByteArray> ecdh(const QByteArray &privateDer, const QByteArray &peerPublicRaw);

    static QByteArray hkdfSha256(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info,
                                 int length);
    static QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
    // Compares in time independent of where the two differ, so a proof cannot be guessed bytewise.
    static bool sameBytes(const QByteArray &a, const QByteArray &b);

    // AES-256-GCM: ciphertext followed by the tag; opening gives nothing when the tag fails.
    static QByteArray aesGcmSeal(const QByteArray &key, const QByteArray &nonce,
                                 const QByteArray &plaintext);
    static std::optional<QByteArray> aesGcmOpen(const QByteArray &key, const QByteArray &nonce,
                                                const QByteArray &sealed);
};

} // namespace wendlark
