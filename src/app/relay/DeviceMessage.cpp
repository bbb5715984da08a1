/*
 * Writes and reads the sealed device texts: credential and forgotten build fixed, compact JSON,
 * and nameFrom takes a name only from a text whose type is deviceName and whose name is text.
 */
#include "relay/DeviceMessage.h"

#include "base/PairedDevice.h"
#include "net/DeviceSecret.h"
#include "net/JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace wendlark::devicemessage {

QByteArray credential(const QString &id, const QByteArray &secret)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("deviceCredential")},
                                     {QStringLiteral("id"), id},
                                     {QStringLiteral("secret"), devicesecret::toText(secret)}})
        .toJson(QJsonDocument::Compact);
}

QByteArray forgotten()
{
    return QByteArrayLiteral(R"({"type":"deviceForgotten"})");
}

std::optional<QString> nameFrom(const QString &text)
{
    // Events are far more common and never carry this type.
    if (!text.contains(u"deviceName"))
        return std::nullopt;
    const auto object = jsontext::parseObject(text.toUtf8());
    if (!object || object->value(u"type").toString() != u"deviceName"
        || !object->value(u"name").isString())
        return std::nullopt;
    // simplified trims both ends and folds inner whitespace runs to one space before the cut, so "
    // a \n b " gives "a b".
    return object->value(u"name").toString().simplified().left(PairedDevice::maxNameLength);
}

} // namespace wendlark::devicemessage
