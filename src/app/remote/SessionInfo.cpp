#include "remote/SessionInfo.h"

#include "remote/JsonText.h"

namespace wendlark {

void SessionInfo::appendJson(QByteArray &out) const
{
    out.append("{\"id\":");
    jsontext::appendString(out, id);
    out.append(",\"title\":");
    jsontext::appendString(out, title);
    out.append(isActive ? ",\"isActive\":true}" : ",\"isActive\":false}");
}

std::optional<SessionInfo> SessionInfo::fromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1StringView("id"));
    const QJsonValue title = object.value(QLatin1StringView("title"));
    const QJsonValue isActive = object.value(QLatin1StringView("isActive"));
    if (!value.isObject() || !id.isString() || !title.isString() || !isActive.isBool())
        return std::nullopt;
    return SessionInfo{id.toString(), title.toString(), isActive.toBool()};
}

} // namespace wendlark
