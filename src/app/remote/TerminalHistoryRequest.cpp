/*
 * Writes a phone's history request as {"layout","end","count"} and reads it back. All three keys
 * are required, and each must be an integer from 0 to the largest qint64.
 */
#include "remote/TerminalHistoryRequest.h"

#include "net/JsonText.h"

#include <limits>

namespace wendlark {

QByteArray TerminalHistoryRequest::encode() const
{
    QByteArray out("{\"layout\":");
    jsontext::appendInteger(out, layout);
    out.append(",\"end\":");
    jsontext::appendInteger(out, end);
    out.append(",\"count\":");
    jsontext::appendInteger(out, count);
    out.append('}');
    return out;
}

std::optional<TerminalHistoryRequest> TerminalHistoryRequest::decode(QByteArrayView json)
{
    const std::optional<QJsonObject> object = jsontext::parseObject(json);
    if (!object)
        return std::nullopt;
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    const auto read = [&](const char *key) {
        return jsontext::integerIn(object->value(QLatin1StringView(key)), 0, highest);
    };
    const auto layout = read("layout");
    const auto end = read("end");
    const auto count = read("count");
    // A count of 0, or one reaching past the kept history, still decodes; only the form of the
    // request is checked here.
    if (!layout || !end || !count)
        return std::nullopt;
    return TerminalHistoryRequest{*layout, *end, *count};
}

} // namespace wendlark
