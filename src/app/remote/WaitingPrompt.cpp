/*
 * Writes a prompt as {"line","lineOnLockScreen","answers":[...]}, each answer with its three
 * strings, and reads it back strictly: every key must be present and of its type, for the prompt
 * and for each answer. SessionInfo embeds it through appendJson and fromJson.
 */
#include "remote/WaitingPrompt.h"

#include "net/JsonText.h"

#include <QJsonArray>
#include <QJsonObject>

namespace wendlark {

void WaitingPrompt::appendJson(QByteArray &out) const
{
    out.append("{\"line\":");
    jsontext::appendString(out, line);
    // This key is always written, because decoding requires it.
    out.append(lineOnLockScreen ? ",\"lineOnLockScreen\":true" : ",\"lineOnLockScreen\":false");
    out.append(",\"answers\":[");
    for (qsizetype i = 0; i < answers.size(); ++i) {
        // The comma before each answer but the first is folded into the answer's opening text.
        out.append(i > 0 ? ",{\"label\":" : "{\"label\":");
        jsontext::appendString(out, answers[i].label);
        out.append(",\"detail\":");
        jsontext::appendString(out, answers[i].detail);
        out.append(",\"keys\":");
        jsontext::appendString(out, answers[i].keys);
        out.append('}');
    }
    out.append("]}");
}

std::optional<WaitingPrompt> WaitingPrompt::fromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue line = object.value(QLatin1StringView("line"));
    const QJsonValue lockScreen = object.value(QLatin1StringView("lineOnLockScreen"));
    const QJsonValue answers = object.value(QLatin1StringView("answers"));
    // A value that is not an object becomes an empty object for the lookups, and the isObject
    // check then refuses it.
    if (!value.isObject() || !line.isString() || !lockScreen.isBool() || !answers.isArray())
        return std::nullopt;
    WaitingPrompt prompt{line.toString(), lockScreen.toBool(), {}};
    for (const QJsonValue &row : answers.toArray()) {
        // An answer that is not an object gives an empty object; its missing label fails the check
        // below and refuses the whole prompt.
        const QJsonObject answer = row.toObject();
        const QJsonValue label = answer.value(QLatin1StringView("label"));
        const QJsonValue detail = answer.value(QLatin1StringView("detail"));
        const QJsonValue keys = answer.value(QLatin1StringView("keys"));
        if (!label.isString() || !detail.isString() || !keys.isString())
            return std::nullopt;
        // Answers keep their order. An empty array gives a prompt with no buttons.
        prompt.answers.append({label.toString(), detail.toString(), keys.toString()});
    }
    return prompt;
}

} // namespace wendlark
