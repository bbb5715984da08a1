#include "protocol/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <cstring>

namespace wendlark::json {

namespace {

// Reads an optional field: absent or null leaves `out` empty; `convert` gives nothing for a value
// of the wrong type, which makes the field (and so its line) unreadable.
template<typename T, typename Convert>
bool readOptional(const QJsonObject &object, const char *key, std::optional<T> &out, Convert convert)
{
    out.reset();
    const auto it = object.constFind(QLatin1StringView(key));
    if (it == object.constEnd() || it.value().isNull())
        return true;
    out = convert(it.value());
    return out.has_value();
}

} // namespace

bool optionalString(const QJsonObject &object, const char *key, std::optional<QString> &out)
{
    return readOptional(object, key, out, [](const QJsonValue &v) {
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    });
}

bool optionalInteger(const QJsonObject &object, const char *key, std::optional<qint64> &out)
{
    return readOptional(object, key, out, [](const QJsonValue &v) -> std::optional<qint64> {
        const double d = v.toDouble();
        // JSON has one number type; only whole numbers that fit a 64-bit integer are integers.
        if (!v.isDouble() || !std::isfinite(d) || d != std::floor(d)
            || std::fabs(d) > 9007199254740992.0)
            return std::nullopt;
        return static_cast<qint64>(d);
    });
}

bool optionalNumber(const QJsonObject &object, const char *key, std::optional<double> &out)
{
    return readOptional(object, key, out, [](const QJsonValue &v) {
        return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
    });
}

bool optionalBool(const QJsonObject &object, const char *key, std::optional<bool> &out)
{
    return readOptional(object, key, out, [](const QJsonValue &v) {
        return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
    });
}

bool optionalBase64(const QJsonObject &object, const char *key, std::optional<QByteArray> &out)
{
    std::optional<QString> text;
    if (!optionalString(object, key, text))
        return false;
    out.reset();
    if (!text)
        return true;
    const QByteArray latin = text->toLatin1();
    if (latin.size() != text->size())
        return false;
    out = decodeBase64(latin);
    return out.has_value();
}

std::optional<QByteArray> decodeBase64(QByteArrayView text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    // Read in place: the text outlives the call, and the output's Base64 is most of a line.
    auto result = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(text.data(), text.size()),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for each 12 bits: half the lookups of one a character, on the daemon's
// path for every byte a program prints.
struct Base64Pairs {
    char pair[4096][2];
};

constexpr Base64Pairs makeBase64Pairs()
{
    Base64Pairs table{};
    for (int v = 0; v < 4096; ++v) {
        table.pair[v][0] = kBase64Alphabet[v >> 6];
        table.pair[v][1] = kBase64Alphabet[v & 63];
    }
    return table;
}

constexpr Base64Pairs kBase64Pairs = makeBase64Pairs();

} // namespace

void appendBase64(QByteArray &out, QByteArrayView bytes)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    const qsizetype start = out.size();
    out.resize(start + (n + 2) / 3 * 4);
    char *o = out.data() + start;
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        std::memcpy(o, kBase64Pairs.pair[v >> 12], 2);
        std::memcpy(o + 2, kBase64Pairs.pair[v & 0xfff], 2);
        o += 4;
    }
    if (i < n) {
        const unsigned v = (in[i] << 16) | (i + 1 < n ? in[i + 1] << 8 : 0);
        *o++ = kBase64Alphabet[v >> 18];
        *o++ = kBase64Alphabet[(v >> 12) & 63];
        *o++ = i + 1 < n ? kBase64Alphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

bool parseObject(QByteArrayView line, QJsonObject &out)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    out = document.object();
    return true;
}

QByteArray quoted(const QString &text)
{
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // "[...]" around the one element.
    return array.mid(1, array.size() - 2);
}

} // namespace wendlark::json
