/*
 * Writes a phone's terminal size as {"cols","rows"} and reads it back. Both keys are required
 * integers.
 */
#include "remote/TerminalResizePayload.h"

#include "net/JsonText.h"

#include <limits>

namespace wendlark {

QByteArray TerminalResizePayload::encode() const
{
    QByteArray out("{\"cols\":");
    jsontext::appendInteger(out, cols);
    out.append(",\"rows\":");
    jsontext::appendInteger(out, rows);
    out.append('}');
    return out;
}

std::optional<TerminalResizePayload> TerminalResizePayload::decode(QByteArrayView json)
{
    const std::optional<QJsonObject> object = jsontext::parseObject(json);
    if (!object)
        return std::nullopt;
    // The bounds are the whole qint64 range, so a size of 0 or a negative size decodes as given.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    const auto cols = jsontext::integerIn(object->value(QLatin1StringView("cols")), lowest, highest);
    const auto rows = jsontext::integerIn(object->value(QLatin1StringView("rows")), lowest, highest);
    // A missing or non-integer key on either side refuses the whole payload.
    if (!cols || !rows)
        return std::nullopt;
    return TerminalResizePayload{*cols, *rows};
}

} // namespace wendlark
