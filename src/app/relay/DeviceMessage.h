#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace wendlark {

// The texts about a phone that stays paired, which travel only sealed between the page and the
// host (never to the relay, which forwards them unread): the host gives the phone its device
// credential at its first pairing, the page names itself, and the host says when the user forgot
// the phone. They are not events: the page's resources/mobile.html reads them before events.
namespace devicemessage {

// {"type":"deviceCredential","id":"<id>","secret":"<base64url of 32 bytes>"}
QByteArray credential(const QString &id, const QByteArray &secret);
// {"type":"deviceForgotten"}
QByteArray forgotten();
// The name in {"type":"deviceName","name":"<text>"}, cut to PairedDevice::maxNameLength; nothing
// when the text is not one.
std::optional<QString> nameFrom(const QString &text);

} // namespace devicemessage

} // namespace wendlark
