#pragma once

#include <QtGlobal>

#include <array>

// The sizes and steps that the panel height slider and the display position map share, in points
// (logical pixels).
namespace wendlark::DockMapMetrics {

// The map canvas, with a margin kept free on every side.
inline constexpr qreal inset = 16;
inline constexpr qreal canvasWidth = 232;
inline constexpr qreal canvasHeight = 96;
// The position dot and the side of its square hit area.
inline constexpr qreal dot = 16;
inline constexpr qreal target = 28;
// The focus or hover ring is this much larger than the thumb or dot on every side.
inline constexpr qreal ringOffset = 2;
inline constexpr qreal ringWidth = 1.5;
inline constexpr qreal hoverRingWidth = 1;
// Dash pattern of the drawn screen outlines, in points.
inline constexpr std::array<qreal, 2> dash{4, 3};
// How near (in map points) the dot must be to a drawn screen edge for that edge to light.
inline constexpr qreal edgeHint = 4;
inline constexpr qreal keyboardStep = 8;
inline constexpr qreal keyboardFineStep = 1;
// The slider's track and fill height, and its thumb's diameter (the control's height).
inline constexpr qreal trackHeight = 4;
inline constexpr qreal thumb = 16;

} // namespace wendlark::DockMapMetrics
