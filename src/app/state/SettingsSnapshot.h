#pragma once

#include "LarkStateTypes.h"

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace wendlark {

// The settings record stored under "Wendlark.Settings" as compact UTF-8 JSON. Every field is
// optional; only the six the app writes are ever saved, the others are read and ignored.
struct SettingsSnapshot {
    std::optional<QPointF> panelPosition;
    std::optional<double> pillEdgeOffset;
    std::optional<ScreenEdge> dockedEdge;
    std::optional<Appearance> appearance;
    std::optional<TabLayout> tabLayout;
    std::optional<QString> accentHex;
    std::optional<double> fontSize;
    std::optional<QString> fontName;
    std::optional<bool> isPinned;
    std::optional<QSizeF> expandedSize;

    QByteArray encode() const;
    // Empty when the record is unreadable as a whole: bad JSON, a field of the wrong type, an
    // enumeration text that names no case, or a font size that is not a positive number.
    static std::optional<SettingsSnapshot> decode(const QByteArray &json);

    friend bool operator==(const SettingsSnapshot &, const SettingsSnapshot &) = default;
};

} // namespace wendlark
