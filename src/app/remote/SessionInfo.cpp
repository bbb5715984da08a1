/*
 * Writes one session row as compact JSON by hand and reads it back from a parsed value.
 * SessionListPayload reuses appendJson and fromJson, so a row reads the same alone or in a list.
 * The optional keys are written only when set and, when read, are accepted only if missing or of
 * their own type.
 */
#include "remote/SessionInfo.h"

#include "net/JsonText.h"

namespace wendlark {

void SessionInfo::appendJson(QByteArray &out) const
{
    out.append("{\"id\":");
    jsontext::appendString(out, id);
    out.append(",\"title\":");
    jsontext::appendString(out, title);
    // isActive is always written, unlike status and echoOff.
    out.append(isActive ? ",\"isActive\":true" : ",\"isActive\":false");
    if (!status.isEmpty()) {
        out.append(",\"status\":");
        jsontext::appendString(out, status);
    }
    if (prompt) {
        out.append(",\"prompt\":");
        prompt->appendJson(out);
    }
    if (echoOff)
        out.append(",\"echoOff\":true");
    out.append('}');
}

std::optional<SessionInfo> SessionInfo::fromJson(const QJsonValue &value)
{
    // toObject on a value that is not an object gives an empty object, so these lookups cannot
    // fail; the isObject check below refuses the value.
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1StringView("id"));
    const QJsonValue title = object.value(QLatin1StringView("title"));
    const QJsonValue isActive = object.value(QLatin1StringView("isActive"));
    const QJsonValue status = object.value(QLatin1StringView("status"));
    const QJsonValue prompt = object.value(QLatin1StringView("prompt"));
    const QJsonValue echoOff = object.value(QLatin1StringView("echoOff"));
    if (!value.isObject() || !id.isString() || !title.isString() || !isActive.isBool()
        || !(status.isUndefined() || status.isString()) || !(echoOff.isUndefined() || echoOff.isBool()))
        return std::nullopt;
    // A missing status reads as an empty string, which is the same as not told, so an empty status
    // survives a round trip.
    SessionInfo info{id.toString(),     title.toString(), isActive.toBool(),
                     status.toString(), std::nullopt,     echoOff.toBool()};
    if (!prompt.isUndefined()) {
        // A prompt key that is present but malformed refuses the whole row, and so does an
        // explicit null.
        info.prompt = WaitingPrompt::fromJson(prompt);
        if (!info.prompt)
            return std::nullopt;
    }
    return info;
}

QByteArray SessionInfo::encode() const
{
    QByteArray out;
    appendJson(out);
    return out;
}

std::optional<SessionInfo> SessionInfo::decode(QByteArrayView json)
{
    const std::optional<QJsonObject> object = jsontext::parseObject(json);
    return object ? fromJson(*object) : std::nullopt;
}

} // namespace wendlark
