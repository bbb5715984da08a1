#include "models/SettingsSnapshot.h"

#include "protocol/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace wendlark {

namespace {

// Points and sizes are stored as arrays of exactly two numbers.
bool optionalPair(const QJsonObject &object, const char *key, std::optional<QPointF> &out)
{
    out.reset();
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isUndefined() || value.isNull())
        return true;
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != 2 || !array.at(0).isDouble() || !array.at(1).isDouble())
        return false;
    out = QPointF(array.at(0).toDouble(), array.at(1).toDouble());
    return true;
}

template<typename E>
bool optionalEnum(const QJsonObject &object, const char *key, std::optional<E> &out)
{
    out.reset();
    std::optional<QString> text;
    if (!json::optionalString(object, key, text))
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
    if (panelPosition)
        object.insert(QStringLiteral("panelPosition"), pair(panelPosition->x(), panelPosition->y()));
    if (pillEdgeOffset)
        object.insert(QStringLiteral("pillEdgeOffset"), *pillEdgeOffset);
    if (dockedEdge)
        object.insert(QStringLiteral("dockedEdge"), toString(*dockedEdge));
    if (appearance)
        object.insert(QStringLiteral("appearance"), toString(*appearance));
    if (tabLayout)
        object.insert(QStringLiteral("tabLayout"), toString(*tabLayout));
    if (accentHex)
        object.insert(QStringLiteral("accentHex"), *accentHex);
    if (fontSize)
        object.insert(QStringLiteral("fontSize"), *fontSize);
    if (fontName)
        object.insert(QStringLiteral("fontName"), *fontName);
    if (isPinned)
        object.insert(QStringLiteral("isPinned"), *isPinned);
    if (expandedSize)
        object.insert(QStringLiteral("expandedSize"),
                      pair(expandedSize->width(), expandedSize->height()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SettingsSnapshot> SettingsSnapshot::decode(const QByteArray &jsonText)
{
    QJsonObject object;
    if (!json::parseObject(jsonText, object))
        return std::nullopt;
    SettingsSnapshot s;
    std::optional<QPointF> size;
    if (!optionalPair(object, "panelPosition", s.panelPosition)
        || !json::optionalNumber(object, "pillEdgeOffset", s.pillEdgeOffset)
        || !optionalEnum(object, "dockedEdge", s.dockedEdge)
        || !optionalEnum(object, "appearance", s.appearance)
        || !optionalEnum(object, "tabLayout", s.tabLayout)
        || !json::optionalString(object, "accentHex", s.accentHex)
        || !json::optionalNumber(object, "fontSize", s.fontSize)
        || !json::optionalString(object, "fontName", s.fontName)
        || !json::optionalBool(object, "isPinned", s.isPinned)
        || !optionalPair(object, "expandedSize", size))
        return std::nullopt;
    if (size)
        s.expandedSize = QSizeF(size->x(), size->y());
    return s;
}

std::optional<double> SettingsSnapshot::usableFontSize(double stored, double minimum, double maximum)
{
    if (!std::isfinite(stored) || stored <= 0)
        return std::nullopt;
    return std::clamp(stored, minimum, maximum);
}

} // namespace wendlark
