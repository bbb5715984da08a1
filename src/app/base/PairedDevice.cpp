/*
 * Converts the list of paired devices to the stored JSON text and back. encodeList writes one
 * object per device, in list order. decodeList accepts the text only whole: at the first entry it
 * cannot use, it returns nothing for the entire list. Secrets are unpadded base64url and times are
 * ISO 8601 UTC with milliseconds.
 */
#include "base/PairedDevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wendlark {

namespace {

// 256 bits, which is 43 characters as unpadded base64url.
constexpr int secretBytes = 32;
constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QString timeText(const QDateTime &time)
{
    // An invalid time is written as an empty string, which reads back as an invalid QDateTime, so
    // a device never seen stays never seen.
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

} // namespace

QByteArray PairedDevice::encodeList(const QList<PairedDevice> &devices)
{
    QJsonArray array;
    for (const PairedDevice &device : devices) {
        array.append(QJsonObject{
            {QStringLiteral("id"), device.id},
            {QStringLiteral("name"), device.name},
            {QStringLiteral("secret"), QString::fromLatin1(device.secret.toBase64(base64url))},
            {QStringLiteral("paired"), timeText(device.pairedAt)},
            {QStringLiteral("seen"), timeText(device.lastSeen)},
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<PairedDevice>> PairedDevice::decodeList(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<PairedDevice> devices;
    for (const QJsonValue &value : document.array()) {
        // A value that is not an object becomes an empty object here, which has no id and so
        // rejects the whole list.
        const QJsonObject object = value.toObject();
        const auto secret = QByteArray::fromBase64Encoding(
            object.value(u"secret").toString().toLatin1(),
            QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        PairedDevice device;
        device.id = object.value(u"id").toString();
        if (device.id.isEmpty() || !secret || secret.decoded.size() != secretBytes)
            return std::nullopt;
        device.secret = *secret;
        device.name = object.value(u"name").toString().left(maxNameLength);
        device.pairedAt = QDateTime::fromString(object.value(u"paired").toString(), Qt::ISODateWithMs);
        device.lastSeen = QDateTime::fromString(object.value(u"seen").toString(), Qt::ISODateWithMs);
        devices.append(device);
    }
    return devices;
}

} // namespace wendlark
