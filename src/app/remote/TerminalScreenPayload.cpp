/*
 * Writes a screen snapshot as compact JSON and reads it back. The size and the lines are read
 * strictly, while the history place, the appearance and the cursor row fall back to defaults when
 * missing, so a payload from an earlier peer still reads.
 */
#include "remote/TerminalScreenPayload.h"

#include "net/JsonText.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace wendlark {

QByteArray TerminalScreenPayload::encode() const
{
    QByteArray out;
    // A plain row of text costs about its width and a hundred bytes for its span. The width is
    // capped for the estimate: a decoded payload may claim any size.
    out.reserve(lines.size() * (std::clamp<qint64>(cols, 0, 1000) + 140) + 40);
    out.append("{\"cols\":");
    jsontext::appendInteger(out, cols);
    out.append(",\"rows\":");
    jsontext::appendInteger(out, rows);
    out.append(",\"lines\":[");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out.append(',');
        lines[i].appendJson(out);
    }
    // The lines come before the history keys here; decoding looks keys up by name, so their order
    // does not matter.
    out.append("],\"layout\":");
    jsontext::appendInteger(out, layout);
    out.append(",\"first\":");
    jsontext::appendInteger(out, first);
    out.append(",\"top\":");
    jsontext::appendInteger(out, top);
    out.append(light ? ",\"appearance\":\"light\"" : ",\"appearance\":\"dark\"");
    // A cursor row of -1 is left out, and decoding turns a missing key back into -1, so a round
    // trip keeps it.
    if (cursorRow >= 0) {
        out.append(",\"cursorRow\":");
        jsontext::appendInteger(out, cursorRow);
    }
    out.append('}');
    return out;
}

std::optional<TerminalScreenPayload> TerminalScreenPayload::decode(QByteArrayView json)
{
    const std::optional<QJsonObject> object = jsontext::parseObject(json);
    if (!object)
        return std::nullopt;
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    const auto cols = jsontext::integerIn(object->value(QLatin1StringView("cols")), 0, highest);
    const auto rows = jsontext::integerIn(object->value(QLatin1StringView("rows")), 0, highest);
    const QJsonValue lines = object->value(QLatin1StringView("lines"));
    // The line count must equal the row count: rows 24 with 23 lines is refused.
    if (!cols || !rows || !lines.isArray() || lines.toArray().size() != *rows)
        return std::nullopt;
    TerminalScreenPayload payload{*cols, *rows, {}};
    const auto place = [&](const char *key) {
        // A missing or invalid place key reads as 0 instead of refusing the snapshot.
        return jsontext::integerIn(object->value(QLatin1StringView(key)), 0, highest).value_or(0);
    };
    payload.layout = place("layout");
    payload.first = place("first");
    // top is never below first: first 100 with top 40 reads as top 100.
    payload.top = std::max(payload.first, place("top"));
    payload.cursorRow =
        jsontext::integerIn(object->value(QLatin1StringView("cursorRow")), 0, highest).value_or(-1);
    // Anything but the exact string "light" reads as dark, including a missing key.
    payload.light = object->value(QLatin1StringView("appearance")).toString()
                 == QLatin1StringView("light");
    const QJsonArray array = lines.toArray();
    payload.lines.reserve(array.size());
    // Any line that does not read refuses the whole snapshot.
    for (const QJsonValue &line : array) {
        std::optional<ScreenLine> l = ScreenLine::fromJson(line);
        if (!l)
            return std::nullopt;
        payload.lines.append(std::move(*l));
    }
    return payload;
}

} // namespace wendlark
