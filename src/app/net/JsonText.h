#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringView>

#include <optional>

namespace wendlark::jsontext {

// Writers and readers shared by the remote records and the relay's control messages. They write
// compact JSON by hand, because an event and a screen snapshot are encoded for every chunk of
// output while a phone watches.

// Appends `text` as a JSON string, quotes included: UTF-8, with quotes, backslashes and control
// characters escaped. A lone surrogate is written as U+FFFD.
void appendString(QByteArray &out, QStringView text);
void appendInteger(QByteArray &out, qint64 value);
void appendUnsigned(QByteArray &out, quint64 value);
// The shortest text that reads back as the same double. Only finite values can be written.
bool appendNumber(QByteArray &out, double value);

// One JSON object, parsed strictly; nothing for anything else.
std::optional<QJsonObject> parseObject(QByteArrayView json);

// A whole number within [minimum, maximum] (1.0 counts, 1.5 does not); nothing otherwise.
std::optional<qint64> integerIn(const QJsonValue &value, qint64 minimum, qint64 maximum);

// The value of the top-level key `key` of a JSON object, as it stands in the text, for numbers
// that a double cannot hold exactly. `json` must already be known to be one valid object.
QByteArrayView rawMember(QByteArrayView json, QByteArrayView key);
// A JSON number token that is a whole number in [0, 2^64 - 1], read exactly ("1e3" and "1.0"
// are whole numbers; "1.5", "-1" and 2^64 are not).
std::optional<quint64> unsignedFromToken(QByteArrayView token);

} // namespace wendlark::jsontext
