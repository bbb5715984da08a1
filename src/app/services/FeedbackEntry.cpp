/*
 * Writes a feedback entry as a compact JSON object by hand, and reads it back with QJsonDocument.
 * toJson escapes each text member byte by byte and writes the timestamp as exact decimal seconds
 * from the reference date. fromJson insists on every member with its type, then turns those
 * seconds back into UTC milliseconds.
 */
#include "services/FeedbackEntry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace wendlark {

namespace {

// These are the member names that fromJson looks up; toJson spells the same names in its literals,
// so renaming one means changing both.
const QString idKey = QStringLiteral("id");
const QString nameKey = QStringLiteral("name");
const QString emailKey = QStringLiteral("email");
const QString messageKey = QStringLiteral("message");
const QString timestampKey = QStringLiteral("timestamp");
const QString appVersionKey = QStringLiteral("appVersion");

// A JSON string of `text`, escaped as the file format has always had it: the two characters JSON
// requires, "/" as well, the short escapes for the usual control characters and \u00xx for the
// rest below 0x20. Everything else goes out as plain UTF-8.
QByteArray jsonString(const QString &text)
{
    // Works on UTF-8 bytes: every byte of a multi-byte character is 0x80 or above, so none matches
    // a case and each passes through unchanged.
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out.append('"');
    for (const char c : utf8) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append("\\/"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out.append(QByteArrayLiteral("\\u00")
                           + QByteArray::number(static_cast<int>(c), 16).rightJustified(2, '0'));
            else
                out.append(c);
        }
    }
    out.append('"');
    return out;
}

// Whole seconds and the milliseconds that QDateTime keeps, written out in decimal, so the number
// reads back as exactly the same moment without any rounding of a binary fraction.
QByteArray secondsSinceReference(const QDateTime &timestamp)
{
    const qint64 ms = timestamp.toMSecsSinceEpoch() - FeedbackEntry::referenceDateMsecsSinceEpoch;
    // The sign is written apart and the digits come from the magnitude, since a negative remainder
    // would print wrongly: -1500 ms gives "-1.5" here, not "-1" and "-500".
    const qint64 magnitude = std::llabs(ms);
    QByteArray out = ms < 0 ? QByteArrayLiteral("-") : QByteArray();
    out.append(QByteArray::number(magnitude / 1000));
    // Trailing zeros go and a whole second gets no point: 2000 ms gives "2", 1050 ms gives "1.05",
    // 1234 ms gives "1.234".
    if (const qint64 fraction = magnitude % 1000) {
        QByteArray digits = QByteArray::number(fraction).rightJustified(3, '0');
        while (digits.endsWith('0'))
            digits.chop(1);
        out.append('.').append(digits);
    }
    return out;
}

} // namespace

FeedbackEntry::FeedbackEntry(QString name, QString email, QString message, QString appVersion)
    : FeedbackEntry(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), std::move(name),
                    std::move(email), std::move(message), QDateTime::currentDateTimeUtc(),
                    std::move(appVersion))
{
}

// The timestamp is kept in UTC whatever time spec it came with.
FeedbackEntry::FeedbackEntry(QString id, QString name, QString email, QString message,
                             QDateTime timestamp, QString appVersion)
    : m_id(std::move(id))
    , m_name(std::move(name))
    , m_email(std::move(email))
    , m_message(std::move(message))
    , m_timestamp(timestamp.toUTC())
    , m_appVersion(std::move(appVersion))
{
}

QByteArray FeedbackEntry::toJson() const
{
    QByteArray out;
    out.append("{\"id\":").append(jsonString(m_id));
    out.append(",\"name\":").append(jsonString(m_name));
    out.append(",\"email\":").append(jsonString(m_email));
    out.append(",\"message\":").append(jsonString(m_message));
    out.append(",\"timestamp\":").append(secondsSinceReference(m_timestamp));
    out.append(",\"appVersion\":").append(jsonString(m_appVersion));
    out.append('}');
    return out;
}

std::optional<FeedbackEntry> FeedbackEntry::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Invalid JSON, or a top level other than an object, gives none; members beyond the six are
    // ignored.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // An empty string passes; null, a number or a missing member refuses the whole entry.
    for (const QString &key : {idKey, nameKey, emailKey, messageKey, appVersionKey}) {
        if (!object.value(key).isString())
            return std::nullopt;
    }
    const QJsonValue seconds = object.value(timestampKey);
    if (!seconds.isDouble() || !std::isfinite(seconds.toDouble()))
        return std::nullopt;
    // Back to milliseconds, rounded to the nearest one, since a decimal fraction such as 1.05 has
    // no exact binary value and the product may land just off a whole number.
    const double ms = std::round(seconds.toDouble() * 1000.0);
    // Beyond what QDateTime can hold is no date at all.
    if (std::fabs(ms) > 1e17)
        return std::nullopt;
    // The bound above keeps the cast and this sum inside qint64.
    const QDateTime timestamp = QDateTime::fromMSecsSinceEpoch(
        referenceDateMsecsSinceEpoch + static_cast<qint64>(ms), Qt::UTC);
    return FeedbackEntry(object.value(idKey).toString(), object.value(nameKey).toString(),
                         object.value(emailKey).toString(), object.value(messageKey).toString(),
                         timestamp, object.value(appVersionKey).toString());
}

} // namespace wendlark
