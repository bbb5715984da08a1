/*
 * Wraps the session rows in {"sessions":[...]}: each row is written with SessionInfo::appendJson
 * into one buffer and read back all or nothing.
 */
#include "remote/SessionListPayload.h"

#include "net/JsonText.h"

#include <QJsonArray>

namespace wendlark {

QByteArray SessionListPayload::encode() const
{
    QByteArray out("{\"sessions\":[");
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        if (i > 0)
            out.append(',');
        sessions[i].appendJson(out);
    }
    out.append("]}");
    return out;
}

std::optional<SessionListPayload> SessionListPayload::decode(QByteArrayView json)
{
    const std::optional<QJsonObject> object = jsontext::parseObject(json);
    if (!object)
        return std::nullopt;
    const QJsonValue sessions = object->value(QLatin1StringView("sessions"));
    if (!sessions.isArray())
        return std::nullopt;
    SessionListPayload payload;
    // One bad row refuses the whole list. An empty array decodes to an empty list.
    for (const QJsonValue &row : sessions.toArray()) {
        std::optional<SessionInfo> info = SessionInfo::fromJson(row);
        if (!info)
            return std::nullopt;
        payload.sessions.append(std::move(*info));
    }
    return payload;
}

} // namespace wendlark
