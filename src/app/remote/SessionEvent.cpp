/*
 * Turns a SessionEvent into one line of JSON text and back. Encoding writes the keys by hand in a
 * fixed order, with the payload as Base64. Decoding parses the whole object once, then reads the
 * id a second time from its raw text, so no digits are lost to a double.
 */
#include "remote/SessionEvent.h"

#include "protocol/JsonFields.h"
#include "net/JsonText.h"

namespace wendlark {

double SessionEvent::timestampOf(const QDateTime &time)
{
    // The millisecond count is shifted to the 2001 origin before it is scaled: 2001-01-01
    // 00:00:01.500 UTC is 978307201500 ms, less 978307200000, which gives 1500 and then 1.5
    // seconds. Earlier times come out negative.
    return double(time.toMSecsSinceEpoch() - kReferenceDateOffset * 1000) / 1000.0;
}

std::optional<QByteArray> SessionEvent::encode() const
{
    const QLatin1StringView type = rawValue(m_type);
    QByteArray out;
    // Base64 turns each started group of 3 bytes into 4 characters, so a 10-byte payload reserves
    // (10 + 2) / 3 * 4 = 16. The rest is room for the keys, the numbers and the session id's text.
    out.reserve(80 + type.size() + (m_payload.size() + 2) / 3 * 4
                + (m_sessionID ? m_sessionID->size() * 3 : 0));
    out.append("{\"id\":");
    jsontext::appendUnsigned(out, m_id);
    out.append(",\"type\":\"");
    out.append(type.data(), type.size());
    out.append("\",\"payload\":\"");
    json::appendBase64(out, m_payload);
    out.append("\",\"timestamp\":");
    // On failure the partly written buffer is dropped and nothing is returned.
    if (!jsontext::appendNumber(out, m_timestamp))
        return std::nullopt;
    if (m_sessionID) {
        out.append(",\"sessionID\":");
        jsontext::appendString(out, *m_sessionID);
    }
    out.append('}');
    return out;
}

std::optional<SessionEvent> SessionEvent::decode(QByteArrayView json)
{
    const std::optional<QJsonObject> object = jsontext::parseObject(json);
    if (!object)
        return std::nullopt;
    // A double cannot hold every 64-bit id, so the id is read from its own text.
    if (!object->value(QLatin1StringView("id")).isDouble())
        return std::nullopt;
    const std::optional<quint64> id = jsontext::unsignedFromToken(jsontext::rawMember(json, "id"));

    const QJsonValue type = object->value(QLatin1StringView("type"));
    const std::optional<EventType> eventType = type.isString() ? eventTypeFromRaw(type.toString())
                                                               : std::nullopt;

    const QJsonValue payloadText = object->value(QLatin1StringView("payload"));
    std::optional<QByteArray> payload;
    std::optional<QString> sessionID;
    // The explicit string check makes the payload required, so payload holds a value when it is
    // moved from below.
    if (!id || !eventType || !payloadText.isString()
        || !json::optionalBase64(*object, "payload", payload)
        || !json::optionalString(*object, "sessionID", sessionID))
        return std::nullopt;

    const QJsonValue timestamp = object->value(QLatin1StringView("timestamp"));
    if (!timestamp.isDouble())
        return std::nullopt;
    // Any number the parser accepts is taken as the timestamp, whole or not.
    return SessionEvent(*id, *eventType, std::move(*payload), timestamp.toDouble(),
                        std::move(sessionID));
}

} // namespace wendlark
