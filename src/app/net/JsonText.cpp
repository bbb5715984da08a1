/*
 * Writes compact JSON by hand and reads it back two ways: whole objects through QJsonDocument, and
 * single top-level members straight from the text. The writers append to a caller's buffer;
 * strings go from UTF-16 to escaped UTF-8, and numbers go through std::to_chars. rawMember walks
 * an object that is already known to be valid, using skip helpers that track only quotes, escapes
 * and bracket depth. It returns the raw token, which unsignedFromToken then reads exactly without
 * passing it through a double.
 */
#include "net/JsonText.h"

#include "base/Utf8.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <QJsonArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace wendlark::jsontext {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendEscaped(QByteArray &out, char16_t c)
{
    switch (c) {
    case u'"': out.append("\\\"", 2); return;
    case u'\\': out.append("\\\\", 2); return;
    case u'\n': out.append("\\n", 2); return;
    case u'\r': out.append("\\r", 2); return;
    case u'\t': out.append("\\t", 2); return;
    default: break;
    }
    const char escape[6] = {'\\', 'u', '0', '0', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
    out.append(escape, 6);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipSpace(QByteArrayView s, qsizetype i)
{
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return i;
}

// `i` is at an opening quote; returns the index past the closing one.
qsizetype skipString(QByteArrayView s, qsizetype i)
{
    // A backslash skips the character after it, so the quote in a\"b does not end the string; an
    // unterminated string runs to the end of the text.
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\')
            ++i;
        else if (s[i] == '"')
            return i + 1;
    }
    return s.size();
}

qsizetype skipValue(QByteArrayView s, qsizetype i)
{
    if (i >= s.size())
        return i;
    if (s[i] == '"')
        return skipString(s, i);
    if (s[i] == '{' || s[i] == '[') {
        // Depth counts braces and brackets alike without matching their kinds, and strings are
        // stepped over whole so that a bracket inside one is not counted; the value ends where the
        // depth returns to zero.
        int depth = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == '"') {
                i = skipString(s, i);
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return i + 1;
            ++i;
        }
        return i;
    }
    // Numbers, true, false and null run to the next comma, closing bracket or space.
    while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && !isSpace(s[i]))
        ++i;
    return i;
}

bool keyEquals(QByteArrayView quotedKey, QByteArrayView key)
{
    // Strips the surrounding quotes; for valid input quotedKey starts at the opening quote and
    // ends just past the closing one.
    const QByteArrayView inner = quotedKey.sliced(1, quotedKey.size() - 2);
    if (!inner.contains('\\'))
        return inner == key;
    // An escaped key is rare: let the real parser read it.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + quotedKey.toByteArray()
                                                           + ']');
    // The key as the parser decodes it is compared as UTF-8 bytes with `key`.
    return document.isArray() && document.array().at(0).toString().toUtf8() == key;
}

} // namespace

void appendString(QByteArray &out, QStringView text)
{
    // No reserve here: callers append many strings to one buffer, and growing it a little at a
    // time would copy it every time.
    out.append('"');
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        // ASCII is copied as it is, except control characters, the quote and the backslash, which
        // take an escape.
        if (c < 0x80) {
            if (c < 0x20 || c == u'"' || c == u'\\')
                appendEscaped(out, c);
            else
                out.append(char(c));
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            // A high surrogate followed by a low one is joined into one code point above U+FFFF
            // before it is encoded.
            appendUtf8(out, QChar::surrogateToUcs4(c, *p++));
        } else if (QChar::isSurrogate(c)) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    }
    out.append('"');
}

void appendInteger(QByteArray &out, qint64 value)
{
    // 24 bytes hold the longest qint64, 20 characters with its minus sign, so to_chars always has
    // room here.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

void appendUnsigned(QByteArray &out, quint64 value)
{
    // The largest quint64 has 20 digits, which fit in the buffer.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

bool appendNumber(QByteArray &out, double value)
{
    // NaN and the infinities have no JSON spelling, so nothing is appended and false tells the
    // caller.
    if (!std::isfinite(value))
        return false;
    char buffer[32];
    // With no format argument, to_chars gives the shortest text that reads back as the same
    // double, and 32 bytes are enough for it.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
    return true;
}

std::optional<QJsonObject> parseObject(QByteArrayView json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    // Trailing text, a top-level array and a lone scalar all give nothing.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<qint64> integerIn(const QJsonValue &value, qint64 minimum, qint64 maximum)
{
    // toInteger() gives its default for anything that is not a whole number fitting 64 bits, so
    // two different defaults tell a real value from a refusal.
    if (!value.isDouble() || value.toInteger(0) != value.toInteger(1))
        return std::nullopt;
    const qint64 n = value.toInteger();
    if (n < minimum || n > maximum)
        return std::nullopt;
    return n;
}

QByteArrayView rawMember(QByteArrayView json, QByteArrayView key)
{
    QByteArrayView found;
    // found stays empty when the key is absent or the text stops looking like an object, so an
    // empty view means no member.
    qsizetype i = skipSpace(json, 0);
    if (i >= json.size() || json[i] != '{')
        return found;
    ++i;
    while (true) {
        i = skipSpace(json, i);
        if (i >= json.size() || json[i] != '"')
            return found;
        const qsizetype keyEnd = skipString(json, i);
        const QByteArrayView quotedKey = json.sliced(i, keyEnd - i);
        i = skipSpace(json, keyEnd);
        if (i >= json.size() || json[i] != ':')
            return found;
        const qsizetype valueStart = skipSpace(json, i + 1);
        // skipValue steps over the value whatever its kind, so a nested object holding the same
        // key is not looked into. With {"id": 18446744073709551615} and key id, the result is that
        // 20-digit token, which a double would round.
        const qsizetype valueEnd = skipValue(json, valueStart);
        // A repeated key: the last one counts, as in the parser.
        if (keyEquals(quotedKey, key))
            found = json.sliced(valueStart, valueEnd - valueStart);
        i = skipSpace(json, valueEnd);
        if (i >= json.size() || json[i] != ',')
            return found;
        ++i;
    }
}

std::optional<quint64> unsignedFromToken(QByteArrayView token)
{
    qsizetype i = 0;
    const qsizetype n = token.size();
    const bool negative = i < n && token[i] == '-';
    if (negative)
        ++i;
    auto isDigit = [&](qsizetype at) { return at < n && token[at] >= '0' && token[at] <= '9'; };
    QByteArray digits; // integer and fraction digits together, leading zeros dropped
    qsizetype fractionDigits = 0;
    if (!isDigit(i))
        return std::nullopt;
    // Leading zeros are dropped so that the 20-digit check below counts only significant digits;
    // 007 keeps only 7.
    for (; isDigit(i); ++i) {
        if (!digits.isEmpty() || token[i] != '0')
            digits.append(token[i]);
    }
    if (i < n && token[i] == '.') {
        ++i;
        if (!isDigit(i))
            return std::nullopt;
        for (; isDigit(i); ++i, ++fractionDigits) {
            if (!digits.isEmpty() || token[i] != '0')
                digits.append(token[i]);
        }
    }
    qint64 exponent = 0;
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        const bool negativeExponent = i < n && token[i] == '-';
        if (i < n && (token[i] == '-' || token[i] == '+'))
            ++i;
        if (!isDigit(i))
            return std::nullopt;
        for (; isDigit(i); ++i)
            exponent = std::min<qint64>(exponent * 10 + (token[i] - '0'), 100000);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;
    // Any spelling of zero is zero, "-0" included.
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; }))
        return 0;
    if (negative)
        return std::nullopt;
    // value = digits * 10^shift
    qint64 shift = exponent - fractionDigits;
    // Trailing zeros pay back a negative shift. For 1.50e1 the digits are 150 and the shift is -1,
    // which becomes digits 15 and shift 0.
    while (shift < 0 && !digits.isEmpty() && digits.back() == '0') {
        digits.chop(1);
        ++shift;
    }
    // A shift still below zero means a fraction that is not zero, as in 1.5. More than 20 digits
    // cannot fit in 64 bits, and this check also keeps a huge exponent from padding the buffer
    // with zeros.
    if (shift < 0 || qint64(digits.size()) + shift > 20)
        return std::nullopt;
    digits.append(QByteArray(qsizetype(shift), '0'));
    quint64 value = 0;
    // from_chars refuses a 20-digit value above 2^64 - 1 with result_out_of_range.
    const auto result = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    if (result.ec != std::errc() || result.ptr != digits.constData() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace wendlark::jsontext
