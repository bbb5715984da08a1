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

namespace {

// Each character's six bits, or 0x80 for a character outside the standard alphabet.
struct Base64Values {
    unsigned char value[256];
};

constexpr Base64Values makeBase64Values()
{
    Base64Values table{};
    for (unsigned char &v : table.value)
        v = 0x80;
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table.value[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    return table;
}

constexpr Base64Values kBase64Values = makeBase64Values();

} // namespace

// Strict as Qt's decoder with AbortOnBase64DecodingErrors (whose results it gives): one or two
// '=' only at the end, nothing outside the alphabet; the bits past the last whole byte are
// dropped. Our own, since the app reads every byte a program prints through it.
std::optional<QByteArray> decodeBase64(QByteArrayView text)
{
    const qsizetype size = text.size();
    if (size % 4 != 0)
        return std::nullopt;
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    qsizetype padding = 0;
    if (size > 0 && in[size - 1] == '=')
        padding = in[size - 2] == '=' ? 2 : 1;
    const qsizetype characters = size - padding;
    QByteArray out(characters * 6 / 8, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    const unsigned char *const values = kBase64Values.value;
    unsigned invalid = 0;
    qsizetype i = 0;
    for (; i + 4 <= characters; i += 4) {
        const unsigned a = values[in[i]], b = values[in[i + 1]], c = values[in[i + 2]],
                       d = values[in[i + 3]];
        invalid |= a | b | c | d;
        const unsigned v = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
        o += 3;
    }
    if (i < characters) {
        // Two or three characters before the padding: one or two bytes.
        unsigned v = 0;
        for (qsizetype k = i; k < characters; ++k) {
            invalid |= values[in[k]];
            v = (v << 6) | (values[in[k]] & 63);
        }
        if (characters - i == 2) {
            o[0] = static_cast<unsigned char>(v >> 4);
        } else {
            o[0] = static_cast<unsigned char>(v >> 10);
            o[1] = static_cast<unsigned char>(v >> 2);
        }
    }
    if (invalid & 0x80)
        return std::nullopt;
    return out;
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
