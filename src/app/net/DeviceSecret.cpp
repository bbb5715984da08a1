/*
 * Makes device secrets, writes and reads them as unpadded base64url, and derives the routing name,
 * link secret and forgotten proof from one secret.
 */
#include "net/DeviceSecret.h"

#include "net/SealCrypto.h"

namespace wendlark::devicesecret {

QByteArray make()
{
    return SealCrypto::randomBytes(secretBytes);
}

QString toText(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray fromText(const QString &text)
{
    // Any character outside the base64url alphabet makes decoding fail, so such text yields empty.
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // Padding is never written, so a text that carries it is not one of ours.
    if (!decoded || text.contains(u'='))
        return {};
    return *decoded;
}

QString routingName(const QByteArray &secret)
{
    // Each derivation feeds the same secret with its own label, so the three outputs differ from
    // each other.
    return toText(SealCrypto::hkdfSha256(secret, {}, QByteArray(routeLabel), routeBytes));
}

QByteArray linkSecret(const QByteArray &secret)
{
    return SealCrypto::hkdfSha256(secret, {}, QByteArray(linkLabel), linkBytes);
}

QByteArray forgottenProof(const QByteArray &secret)
{
    return SealCrypto::hkdfSha256(secret, {}, QByteArray(forgottenLabel), forgottenProofBytes);
}

} // namespace wendlark::devicesecret
