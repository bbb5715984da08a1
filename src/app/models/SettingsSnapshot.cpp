/*
 * Converts the panel and appearance record to and from compact JSON. encode writes only the fields
 * that are set: enumerations as their text, and points and sizes as two-number arrays. decode
 * parses one object and reads each field through helpers that take a missing or null key as none
 * and a value of the wrong shape as failure. A record that encode wrote decodes back to an equal
 * one.
 */
#include "models/SettingsSnapshot.h"

#include "models/SettingsKeys.h"
#include "protocol/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace wendlark {

namespace {

namespace K = SettingsKeys::Record;

// Points and sizes are stored as arrays of exactly two numbers.
bool optionalPair(const QJsonObject &object, QLatin1StringView key, std::optional<QPointF> &out)
{
    // Reset first, so that a missing key leaves none in the field rather than whatever it held
    // before.
    out.reset();
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    const QJsonArray array = value.toArray();
    // An array of two doubles is required: [1, 2, 3] and [1, "2"] are both refused, and so is a
    // lone number.
    if (!value.isArray() || array.size() != 2 || !array.at(0).isDouble() || !array.at(1).isDouble())
        return false;
    out = QPointF(array.at(0).toDouble(), array.at(1).toDouble());
    return true;
}

template<typename E>
bool optionalEnum(const QJsonObject &object, QLatin1StringView key, std::optional<E> &out)
{
    out.reset();
    // A missing or null key is none, a non-string fails, and text that fromString matches to no
    // case fails: "dockedEdge": "middle" makes the whole record unreadable.
    std::optional<QString> text;
    if (!json::optionalString(object, key.data(), text))
        return false;
    if (!text)
        return true;
    out = fromString<E>(*text);
    return out.has_value();
}

QJsonArray pair(double a, double b)
{
    return QJsonArray{a, b};
}

} // namespace

QByteArray SettingsSnapshot::encode() const
{
    QJsonObject object;
    // Absent fields are left out of the object rather than written as null, so decode returns them
    // as none.
    if (panelPosition)
        object.insert(K::panelPosition, pair(panelPosition->x(), panelPosition->y()));
    if (pillEdgeOffset)
        object.insert(K::pillEdgeOffset, *pillEdgeOffset);
    if (dockedEdge)
        object.insert(K::dockedEdge, toString(*dockedEdge));
    if (appearance)
        object.insert(K::appearance, toString(*appearance));
    if (tabLayout)
        object.insert(K::tabLayout, toString(*tabLayout));
    if (accentHex)
        object.insert(K::accentHex, *accentHex);
    if (fontSize)
        object.insert(K::fontSize, *fontSize);
    if (fontName)
        object.insert(K::fontName, *fontName);
    if (isPinned)
        object.insert(K::isPinned, *isPinned);
    if (expandedSize)
        object.insert(K::expandedSize, pair(expandedSize->width(), expandedSize->height()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SettingsSnapshot> SettingsSnapshot::decode(const QByteArray &jsonText)
{
    QJsonObject object;
    if (!json::parseObject(jsonText, object))
        return std::nullopt;
    SettingsSnapshot s;
    std::optional<QPointF> size;
    // The chain stops at the first field that fails, and one bad field discards every other field.
    if (!optionalPair(object, K::panelPosition, s.panelPosition)
        || !json::optionalNumber(object, K::pillEdgeOffset.data(), s.pillEdgeOffset)
        || !optionalEnum(object, K::dockedEdge, s.dockedEdge)
        || !optionalEnum(object, K::appearance, s.appearance)
        || !optionalEnum(object, K::tabLayout, s.tabLayout)
        || !json::optionalString(object, K::accentHex.data(), s.accentHex)
        || !json::optionalNumber(object, K::fontSize.data(), s.fontSize)
        || !json::optionalString(object, K::fontName.data(), s.fontName)
        || !json::optionalBool(object, K::isPinned.data(), s.isPinned)
        || !optionalPair(object, K::expandedSize, size))
        return std::nullopt;
    // The size is read with the point helper, so its first number is the width: [800, 600] gives
    // 800 by 600.
    if (size)
        s.expandedSize = QSizeF(size->x(), size->y());
    return s;
}

std::optional<double> SettingsSnapshot::usableFontSize(double stored, double minimum, double maximum)
{
    // NaN, infinity, zero and negative values give none. With minimum 8 and maximum 40, a stored
    // 50 gives 40 and 3 gives 8. std::clamp needs minimum not above maximum.
    if (!std::isfinite(stored) || stored <= 0)
        return std::nullopt;
    return std::clamp(stored, minimum, maximum);
}

} // namespace wendlark
