#pragma once

#include <QtGlobal>

#include <optional>

namespace wendlark {

// Size and spacing of the panel's own window buttons, in points.
struct TrafficLightMetrics {
    qreal diameter = 12;
    qreal centerSpacing = 20; // between the centres of neighbouring buttons
    qreal leadingInset = 8; // first centre from the window's left edge
    qreal topInset = 8; // centres from the window's top edge

    // Measured from the desktop's own window buttons where it has any to measure. Window
    // managers on X11 draw their decorations out of the application's reach, so there is
    // nothing to measure and the fixed values above are used.
    static std::optional<TrafficLightMetrics> probe() { return std::nullopt; }
    static const TrafficLightMetrics &shared()
    {
        static const TrafficLightMetrics metrics = probe().value_or(TrafficLightMetrics{});
        return metrics;
    }

    qreal gap() const { return centerSpacing - diameter; }
    qreal glyphSize() const { return diameter * 0.52; }
};

} // namespace wendlark
