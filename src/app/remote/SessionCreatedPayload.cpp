/*
 * Encodes the id and title of a newly made tab as a two-key JSON object, and decodes it back,
 * refusing text that is not an object or lacks either key as a string.
 */
#include "remote/SessionCreatedPayload.h"

#include "net/JsonText.h"

namespace wendlark {

QByteArray SessionCreatedPayload::encode() const
{
    QByteArray out("{\"id\":");
    jsontext::appendString(out, id);
    out.append(",\"title\":");
    jsontext::appendString(out, title);
    out.append('}');
    return out;
}

std::optional<SessionCreatedPayload> SessionCreatedPayload::decode(QByteArrayView json)
{
    const std::optional<QJsonObject> object = jsontext::parseObject(json);
    if (!object)
        return std::nullopt;
    const QJsonValue id = object->value(QLatin1StringView("id"));
    const QJsonValue title = object->value(QLatin1StringView("title"));
    // Any further keys in the object are ignored.
    if (!id.isString() || !title.isString())
        return std::nullopt;
    return SessionCreatedPayload{id.toString(), title.toString()};
}

} // namespace wendlark
