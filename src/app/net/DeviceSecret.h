#pragma once

#include <QByteArray>
#include <QString>

namespace wendlark {

// A phone that stays paired holds a device secret of 256 random bits, given inside the sealed
// channel at its first pairing. Neither side ever sends it again: from it each derives, with
// HKDF-SHA256 (no salt), the name under which the host waits on the relay and the secret that
// the sealed handshake proves, so the relay learns a name that tells it nothing of the secret.
// The page's side is DeviceKeys in resources/sealed-channel.js, with the same labels.
namespace devicesecret {

inline constexpr int secretBytes = 32;
inline constexpr int routeBytes = 32;
inline constexpr int linkBytes = 32;
inline constexpr char routeLabel[] = "wendlark route v1";
inline constexpr char linkLabel[] = "wendlark link v1";
inline constexpr int forgottenProofBytes = 32;
inline constexpr char forgottenLabel[] = "wendlark forgotten v1";

// A new device secret from OpenSSL's CSPRNG; empty only when it cannot be seeded.
QByteArray make();
// base64url without padding: the routing name, and the secret's form inside the sealed channel.
QString routingName(const QByteArray &secret);
QByteArray linkSecret(const QByteArray &secret);
// What the host shows a phone it forgot, when that phone comes back on its route: only a holder
// of the secret can have made it, so the page believes it, and it opens nothing, so the host
// keeps it after letting go of the secret and the relay may read it once it is shown.
QByteArray forgottenProof(const QByteArray &secret);
QString toText(const QByteArray &bytes);
// The bytes of a base64url text without padding, or empty when it is not one.
QByteArray fromText(const QString &text);

} // namespace devicesecret

} // namespace wendlark
