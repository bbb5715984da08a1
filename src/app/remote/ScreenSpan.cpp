/*
 * Converts a ScreenSpan to and from its JSON object: "len", each side's colour under its own keys,
 * and five boolean flags. Writing emits only the keys a colour's kind uses, so a default colour
 * writes none. Reading takes those keys back and accepts only the three forms a Color can hold, so
 * any object that reads gives a span the type itself could have built.
 */
#include "remote/ScreenSpan.h"

#include "net/JsonText.h"

#include <QJsonObject>

#include <limits>

namespace wendlark {

namespace {

// The keys arrive with their leading comma and colon, giving for example ,"fg":3 or
// ,"fgR":255,"fgG":0,"fgB":0; a default colour writes nothing.
void appendColor(QByteArray &out, ScreenSpan::Color color, const char *index, const char *r,
                 const char *g, const char *b)
{
    auto field = [&out](const char *key, uint8_t value) {
        out.append(key);
        jsontext::appendInteger(out, value);
    };
    if (color.kind() == ScreenSpan::Color::Kind::Palette) {
        field(index, *color.index());
    } else if (color.kind() == ScreenSpan::Color::Kind::Rgb) {
        field(r, *color.red());
        field(g, *color.green());
        field(b, *color.blue());
    }
}

// Refuses a side in none of the three forms, or a value that is not a byte.
bool readColor(const QJsonObject &object, const char *index, const char *r, const char *g, const char *b,
               ScreenSpan::Color &out)
{
    bool ok = true;
    // An absent or null key counts as not given. A present value that is not an integer from 0 to
    // 255, such as "fgR":300, clears ok, and the whole colour is refused.
    auto read = [&](const char *key) -> std::optional<uint8_t> {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        const auto n = jsontext::integerIn(value, 0, 255);
        ok = ok && n.has_value();
        return n ? std::optional(uint8_t(*n)) : std::nullopt;
    };
    const auto i = read(index), red = read(r), green = read(g), blue = read(b);
    if (!ok)
        return false;
    // An index alone is a palette colour, all three channels a true colour, nothing the default;
    // "fgR" and "fgG" without "fgB" count 2 and are refused.
    const int channels = int(red.has_value()) + int(green.has_value()) + int(blue.has_value());
    if (i && channels == 0)
        out = ScreenSpan::Color::palette(*i);
    else if (!i && channels == 3)
        out = ScreenSpan::Color::rgb(*red, *green, *blue);
    else if (!i && channels == 0)
        out = ScreenSpan::Color();
    else
        return false;
    return true;
}

void appendFlag(QByteArray &out, const char *key, bool value)
{
    out.append(key);
    out.append(value ? "true" : "false");
}

} // namespace

void ScreenSpan::appendJson(QByteArray &out) const
{
    out.append("{\"len\":");
    jsontext::appendInteger(out, m_len);
    appendColor(out, m_fg, ",\"fg\":", ",\"fgR\":", ",\"fgG\":", ",\"fgB\":");
    appendColor(out, m_bg, ",\"bg\":", ",\"bgR\":", ",\"bgG\":", ",\"bgB\":");
    appendFlag(out, ",\"bold\":", m_flags.bold);
    appendFlag(out, ",\"dim\":", m_flags.dim);
    appendFlag(out, ",\"italic\":", m_flags.italic);
    appendFlag(out, ",\"underline\":", m_flags.underline);
    appendFlag(out, ",\"inverse\":", m_flags.inverse);
    out.append('}');
}

std::optional<ScreenSpan> ScreenSpan::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // A length of 0 or below, or a missing one, is refused.
    const auto len = jsontext::integerIn(object.value(QLatin1StringView("len")), 1,
                                         std::numeric_limits<qint64>::max());
    Color fg, bg;
    if (!len || !readColor(object, "fg", "fgR", "fgG", "fgB", fg)
        || !readColor(object, "bg", "bgR", "bgG", "bgB", bg))
        return std::nullopt;
    Flags flags;
    bool ok = true;
    // Each required flag must be a JSON bool; a missing key is undefined, not a bool, so it clears
    // ok.
    auto flag = [&](const char *key) {
        const QJsonValue v = object.value(QLatin1StringView(key));
        ok = ok && v.isBool();
        return v.toBool();
    };
    flags.bold = flag("bold");
    flags.dim = flag("dim");
    flags.italic = flag("italic");
    flags.underline = flag("underline");
    const QJsonValue inverse = object.value(QLatin1StringView("inverse"));
    // Read only when present, so a missing "inverse" stays false while a present non-bool one
    // refuses the span.
    if (!inverse.isUndefined())
        flags.inverse = flag("inverse");
    if (!ok)
        return std::nullopt;
    return ScreenSpan(*len, fg, bg, flags);
}

} // namespace wendlark
