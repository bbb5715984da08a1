#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace wendlark::json {

// Strict field readers shared by both directions of the daemon protocol. A null value counts as
// absent; a value of the wrong JSON type is an error that makes the whole line undecodable.
// Each returns false on such an error and leaves `out` empty when the field is absent.
bool optionalString(const QJsonObject &object, const char *key, std::optional<QString> &out);
bool optionalInteger(const QJsonObject &object, const char *key, std::optional<qint64> &out);
bool optionalNumber(const QJsonObject &object, const char *key, std::optional<double> &out);
bool optionalBool(const QJsonObject &object, const char *key, std::optional<bool> &out);
// Standard alphabet, padded, no line breaks; anything else is an error.
bool optionalBase64(const QJsonObject &object, const char *key, std::optional<QByteArray> &out);

// Parses one line as a JSON object; false when it is not exactly one object.
bool parseObject(QByteArrayView line, QJsonObject &out);

// The JSON text of a string value, quotes included.
QByteArray quoted(const QString &text);

// Strict RFC 4648 decoding (standard alphabet, padding required).
std::optional<QByteArray> decodeBase64(QByteArrayView text);
// Appends the padded standard Base64 of `bytes` to `out` without an intermediate copy.
void appendBase64(QByteArray &out, QByteArrayView bytes);

} // namespace wendlark::json
