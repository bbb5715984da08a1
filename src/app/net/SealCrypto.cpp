/*
 * Wraps OpenSSL's EVP interfaces in static functions that take and give QByteArray, and report
 * failure as an empty array or an empty optional instead of an error code. Each OpenSSL object is
 * held in a unique_ptr with a matching deleter, so every early return frees what was made so far.
 * Key agreement runs makeEcdhPair on each side and then ecdh with the own DER and the peer's raw
 * point. hkdfSha256 and hmacSha256 turn that shared value into keys and proofs, and aesGcmSeal and
 * aesGcmOpen use those keys with a nonce the caller builds.
 */
#include "net/SealCrypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>

namespace wendlark {

namespace {

// Deleters for std::unique_ptr, so each EVP object is released by its own OpenSSL free function on
// every return path.
struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct KdfFree {
    void operator()(EVP_KDF *kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX *ctx) const { EVP_KDF_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Views the array's bytes as the unsigned char pointers OpenSSL takes; this const overload serves
// inputs.
const unsigned char *bytes(const QByteArray &b)
{
    return reinterpret_cast<const unsigned char *>(b.constData());
}

// The non-const overload serves outputs written in place; QByteArray::data() detaches a shared
// array first, so a copy the caller still holds is not overwritten.
unsigned char *bytes(QByteArray &b)
{
    return reinterpret_cast<unsigned char *>(b.data());
}

// Writable because OSSL_PARAM_construct_utf8_string takes a char pointer; it names the same curve
// that makeEcdhPair requests as P-256, and a size of 0 lets OpenSSL take the string's own length.
char groupName[] = "prime256v1";

// Builds a public-only EC key from an uncompressed point by giving OpenSSL the group and the point
// as parameters; any failure yields an empty Pkey, which ecdh treats as an invalid peer.
Pkey publicKeyFromRaw(const QByteArray &raw)
{
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0)
        return {};
    // A copy, because the octet-string parameter takes a non-const pointer and raw is const.
    QByteArray point = raw;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, groupName, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), size_t(point.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY *key = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) <= 0)
        return {};
    return Pkey(key);
}

} // namespace

QByteArray SealCrypto::randomBytes(int count)
{
    // Left uninitialized because RAND_bytes fills every byte; on failure the whole array is
    // dropped, so unfilled bytes are never returned.
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(bytes(out), count) != 1)
        return {};
    return out;
}

std::optional<SealCrypto::EcdhPair> SealCrypto::makeEcdhPair()
{
    // Generates a fresh P-256 key and exports it twice: the public point through a buffer OpenSSL
    // allocates and OPENSSL_free releases, and the private key as DER.
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        return std::nullopt;
    unsigned char *encoded = nullptr;
    const size_t encodedSize = EVP_PKEY_get1_encoded_public_key(key.get(), &encoded);
    if (encodedSize == 0)
        return std::nullopt;
    EcdhPair pair;
    pair.publicRaw = QByteArray(reinterpret_cast<const char *>(encoded), qsizetype(encodedSize));
    OPENSSL_free(encoded);
    // With a null output, i2d_PrivateKey only measures the size. A public point that is not 65
    // bytes is refused here as well, matching the only size ecdh accepts from a peer.
    const int derSize = i2d_PrivateKey(key.get(), nullptr);
    if (derSize <= 0 || pair.publicRaw.size() != 65)
        return std::nullopt;
    pair.privateDer.resize(derSize);
    // i2d_PrivateKey advances the pointer it is given, so a separate cursor is passed and the
    // array's own data pointer stays where it is.
    unsigned char *cursor = bytes(pair.privateDer);
    i2d_PrivateKey(key.get(), &cursor);
    return pair;
}

std::optional<QByteArray> SealCrypto::ecdh(const QByteArray &privateDer, const QByteArray &peerPublicRaw)
{
    // Only the uncompressed form is accepted: the prefix byte 0x04, then 32 bytes of x and 32
    // bytes of y.
    if (peerPublicRaw.size() != 65 || peerPublicRaw.at(0) != 0x04)
        return std::nullopt;
    const unsigned char *cursor = bytes(privateDer);
    // d2i_AutoPrivateKey detects the key type from the DER; cursor moves past what was read.
    Pkey own(d2i_AutoPrivateKey(nullptr, &cursor, long(privateDer.size())));
    Pkey peer = publicKeyFromRaw(peerPublicRaw);
    if (!own || !peer)
        return std::nullopt;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    // Derivation runs twice: first with a null buffer to learn the size, then into a buffer of
    // that size. The second call sets size again, so the resize below trims to what was actually
    // written.
    size_t size = 0;
    // The peer is validated on setting (its point must lie on the curve), so no invalid-curve key
    // reaches the multiplication.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0
        || EVP_PKEY_derive_set_peer_ex(ctx.get(), peer.get(), 1) <= 0
        || EVP_PKEY_derive(ctx.get(), nullptr, &size) <= 0)
        return std::nullopt;
    QByteArray shared(qsizetype(size), Qt::Uninitialized);
    if (EVP_PKEY_derive(ctx.get(), bytes(shared), &size) <= 0)
        return std::nullopt;
    shared.resize(qsizetype(size));
    return shared;
}

QByteArray SealCrypto::hkdfSha256(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info,
                                  int length)
{
    // Runs HKDF extract and expand in a single derive. Returns empty when the KDF cannot be
    // fetched or the derive fails, so callers must check the length they get back.
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf)
        return {};
    std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    // Copies, because the OSSL_PARAM constructors take non-const pointers.
    QByteArray key = ikm, saltBytes = salt, infoBytes = info;
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, key.data(), size_t(key.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltBytes.data(),
                                          size_t(saltBytes.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoBytes.data(),
                                          size_t(infoBytes.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(length, Qt::Uninitialized);
    if (!ctx || EVP_KDF_derive(ctx.get(), bytes(out), size_t(length), params) <= 0)
        return {};
    return out;
}

QByteArray SealCrypto::hmacSha256(const QByteArray &key, const QByteArray &data)
{
    // Sized for SHA-256's 32-byte MAC and then trimmed to the length HMAC reports; a null return
    // from HMAC gives an empty array.
    QByteArray out(32, Qt::Uninitialized);
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), bytes(data), size_t(data.size()),
              bytes(out), &size))
        return {};
    out.resize(int(size));
    return out;
}

bool SealCrypto::sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Lengths are compared openly; CRYPTO_memcmp then takes time that depends only on the length,
    // not on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray SealCrypto::aesGcmSeal(const QByteArray &key, const QByteArray &nonce,
                                  const QByteArray &plaintext)
{
    // A key or nonce of the wrong size gives an empty array, which callers read as failure.
    if (key.size() != aesKeyBytes || nonce.size() != nonceBytes)
        return {};
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    // GCM does not pad, so the output is the plaintext's length plus the 16-byte tag. For example,
    // 5 plaintext bytes give 21 bytes out. The count from EncryptFinal is added anyway, so the tag
    // lands right after everything written.
    QByteArray out(plaintext.size() + tagBytes, Qt::Uninitialized);
    int written = 0, last = 0;
    if (!ctx || EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), bytes(key), bytes(nonce), nullptr) != 1
        || EVP_EncryptUpdate(ctx.get(), bytes(out), &written, bytes(plaintext), int(plaintext.size()))
               != 1
        || EVP_EncryptFinal_ex(ctx.get(), bytes(out) + written, &last) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, bytes(out) + written + last)
               != 1)
        return {};
    return out;
}

std::optional<QByteArray> SealCrypto::aesGcmOpen(const QByteArray &key, const QByteArray &nonce,
                                                 const QByteArray &sealed)
{
    // Input shorter than a tag cannot be valid and is refused before any allocation.
    if (key.size() != aesKeyBytes || nonce.size() != nonceBytes || sealed.size() < tagBytes)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    // The body is everything except the last 16 bytes. For example, 21 sealed bytes give a 5-byte
    // body and a 16-byte tag.
    const int bodySize = int(sealed.size()) - tagBytes;
    QByteArray tag = sealed.right(tagBytes);
    QByteArray out(bodySize, Qt::Uninitialized);
    int written = 0, last = 0;
    // The tag must be set before DecryptFinal, where GCM checks it. A mismatch makes Final fail,
    // and the decrypted body is discarded with the nullopt.
    if (!ctx || EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), bytes(key), bytes(nonce), nullptr) != 1
        || EVP_DecryptUpdate(ctx.get(), bytes(out), &written, bytes(sealed), bodySize) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), bytes(out) + written, &last) != 1)
        return std::nullopt;
    out.resize(written + last);
    return out;
}

} // namespace wendlark
