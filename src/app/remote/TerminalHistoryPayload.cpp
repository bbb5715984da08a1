/*
 * Writes and reads a batch of history lines: five integer keys, then the lines in ScreenLine's own
 * JSON. Decoding needs every integer to be a whole number from 0 up and every line to be readable;
 * otherwise nothing comes back.
 */
#include "remote/TerminalHistoryPayload.h"

#include "net/JsonText.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace wendlark {

QByteArray TerminalHistoryPayload::encode() const
{
    QByteArray out;
    // The width is capped at 1000 for the estimate, since a decoded payload may claim any width: 3
    // lines at 80 columns reserve 3 * 220 + 100 = 760 bytes.
    out.reserve(lines.size() * (std::clamp<qint64>(cols, 0, 1000) + 140) + 100);
    // Each member ends with a comma, so "lines" needs no separator of its own and must be written
    // last.
    const auto member = [&out](const char *key, qint64 value) {
        out.append('"').append(key).append("\":");
        jsontext::appendInteger(out, value);
        out.append(',');
    };
    out.append('{');
    member("layout", layout);
    member("cols", cols);
    member("first", first);
    member("top", top);
    member("start", start);
    out.append("\"lines\":[");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out.append(',');
        lines[i].appendJson(out);
    }
    out.append("]}");
    return out;
}

std::optional<TerminalHistoryPayload> TerminalHistoryPayload::decode(QByteArrayView json)
{
    const std::optional<QJsonObject> object = jsontext::parseObject(json);
    if (!object)
        return std::nullopt;
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    const auto read = [&](const char *key) {
        // The lower bound of 0 refuses a negative value. A key that does not read gives nothing,
        // and the checks below then refuse the whole payload.
        return jsontext::integerIn(object->value(QLatin1StringView(key)), 0, highest);
    };
    const auto layout = read("layout"), cols = read("cols"), first = read("first"), top = read("top"),
               start = read("start");
    const QJsonValue lines = object->value(QLatin1StringView("lines"));
    if (!layout || !cols || !first || !top || !start || !lines.isArray())
        return std::nullopt;
    TerminalHistoryPayload payload{*layout, *cols, *first, *top, *start, {}};
    // An empty array is a valid batch of no lines; any line that does not read refuses the batch.
    for (const QJsonValue &line : lines.toArray()) {
        std::optional<ScreenLine> l = ScreenLine::fromJson(line);
        if (!l)
            return std::nullopt;
        payload.lines.append(std::move(*l));
    }
    return payload;
}

} // namespace wendlark
