/*
 * Writes one screen row as JSON, its text followed by its spans in order, and reads it back,
 * checking the shape and refusing the whole row if any span fails to read.
 */
#include "remote/ScreenLine.h"

#include "net/JsonText.h"

#include <QJsonArray>
#include <QJsonObject>

namespace wendlark {

void ScreenLine::appendJson(QByteArray &out) const
{
    out.append("{\"text\":");
    jsontext::appendString(out, text);
    out.append(",\"spans\":[");
    for (qsizetype i = 0; i < spans.size(); ++i) {
        if (i > 0)
            out.append(',');
        spans[i].appendJson(out);
    }
    out.append("]}");
}

std::optional<ScreenLine> ScreenLine::fromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue text = object.value(QLatin1StringView("text"));
    const QJsonValue spans = object.value(QLatin1StringView("spans"));
    if (!value.isObject() || !text.isString() || !spans.isArray())
        return std::nullopt;
    ScreenLine line{text.toString(), {}};
    const QJsonArray array = spans.toArray();
    // Text and spans must be empty together: text "ab" with no spans is refused, as is empty text
    // with one span.
    if (line.text.isEmpty() != array.isEmpty())
        return std::nullopt;
    line.spans.reserve(array.size());
    for (const QJsonValue &span : array) {
        std::optional<ScreenSpan> s = ScreenSpan::fromJson(span);
        if (!s)
            return std::nullopt;
        line.spans.append(*s);
    }
    return line;
}

} // namespace wendlark
