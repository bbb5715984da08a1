#pragma once

#include <QtGlobal>

// The five corner radii of the interface, in points (logical pixels).
namespace wendlark::LarkRadius {

inline constexpr qreal xs = 4;
inline constexpr qreal sm = 6;
inline constexpr qreal md = 8;
inline constexpr qreal lg = 10;
inline constexpr qreal xl = 14;

} // namespace wendlark::LarkRadius
