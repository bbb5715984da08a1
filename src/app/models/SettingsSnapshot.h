#pragma once

#include "base/LarkStateTypes.h"

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace wendlark {

// The settings record stored under "Wendlark.Settings" as compact UTF-8 JSON, its field names
// those of SettingsKeys::Record. Every field is optional; the pin is read and ignored (it has a
// key of its own), the panel's place and dock are written once the user has set them.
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
    // Empty when the record is unreadable as a whole: bad JSON, a field of the wrong type or an
    // enumeration text that names no case. The font size is taken as stored (see below).
    static std::optional<SettingsSnapshot> decode(const QByteArray &json);

    // The size a stored font size gives the terminal: none when it is not a finite positive
    // number (unreadable), else the number clamped into the zoom range, so that no stored value
    // makes the terminal unreadable.
    static std::optional<double> usableFontSize(double stored, double minimum, double maximum);

    friend bool operator==(const SettingsSnapshot &, const SettingsSnapshot &) = default;
};

} // namespace wendlark
