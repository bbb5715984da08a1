#pragma once

#include "geometry/ScreenRect.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

// Where a popover stands beside its anchor: the side it takes, its frame and the tip of its arrow,
// the whole frame kept inside the screen's available area on both axes. Screen space (see
// ScreenRect): "below" is the side of smaller y.
namespace wendlark::PopoverGeometry {

// The side of the anchor the popover stands on. Leading is left, trailing right.
enum class Side { below, above, leading, trailing };

// The popover's edge that carries the arrow: always the one facing the anchor.
enum class ArrowEdge { top, bottom, left, right };

constexpr ArrowEdge arrowEdgeFor(Side side)
{
    switch (side) {
    case Side::below: return ArrowEdge::top;
    case Side::above: return ArrowEdge::bottom;
    case Side::leading: return ArrowEdge::right;
    case Side::trailing: return ArrowEdge::left;
    }
    return ArrowEdge::top;
}

constexpr bool isVertical(Side side)
{
    return side == Side::below || side == Side::above;
}

struct Placement {
    // The window: the card and its arrow.
    ScreenRect frame;
    Side side;
    // Where the arrow points: the middle of the anchor's edge on that side. When the frame had to
    // leave the anchor's side to stay on screen, it may lie inside the frame.
    QPointF tip;

    friend bool operator==(const Placement &, const Placement &) = default;
};

// The popover of `card` size (without its arrow, which adds `arrowDepth` towards the anchor)
// beside `anchor`. It takes the first side where it fits whole: the preferred one, its opposite,
// then the two across (below and above try trailing, then leading; the sides try below, then
// above). Where none has room it stays on the preferred side, pushed back on screen over the
// anchor. Along its side it is centred on the tip and then kept on screen. Without an available
// area nothing is kept.
Placement place(const ScreenRect &anchor, Side preferred, QSizeF card, double arrowDepth,
                const std::optional<ScreenRect> &available);

} // namespace wendlark::PopoverGeometry
