/*
 * Places a popover by trying sides in candidates order and taking the first where fits finds room
 * across that side. placedOn then computes the tip, adds the arrow to the card, centres the frame
 * on the tip and keeps it inside the available area on both axes.
 */
#include "geometry/PopoverGeometry.h"

#include <algorithm>
#include <array>

namespace wendlark::PopoverGeometry {

namespace {

QPointF tipFor(const ScreenRect &anchor, Side side)
{
    switch (side) {
    // y grows upwards, so below means the anchor's minY edge.
    case Side::below: return {anchor.midX(), anchor.minY()};
    case Side::above: return {anchor.midX(), anchor.maxY()};
    case Side::leading: return {anchor.minX(), anchor.midY()};
    case Side::trailing: return {anchor.maxX(), anchor.midY()};
    }
    return {};
}

QSizeF frameSize(QSizeF card, double arrowDepth, Side side)
{
    return isVertical(side) ? QSizeF(card.width(), card.height() + arrowDepth)
                            : QSizeF(card.width() + arrowDepth, card.height());
}

// Against the tip on the anchor's side, centred on it along that side.
QPointF originFor(QPointF tip, QSizeF size, Side side)
{
    switch (side) {
    // E.g. anchor (100, 500, 40, 20), card 200x100, arrow 10, below: tip (120, 500), frame 200x110
    // at (20, 390).
    case Side::below: return {tip.x() - size.width() / 2, tip.y() - size.height()};
    case Side::above: return {tip.x() - size.width() / 2, tip.y()};
    case Side::leading: return {tip.x() - size.width(), tip.y() - size.height() / 2};
    case Side::trailing: return {tip.x(), tip.y() - size.height() / 2};
    }
    return {};
}

bool fits(QPointF tip, QSizeF size, Side side, const ScreenRect &area)
{
    // Only the depth away from the anchor is tested; overflow along the side is left to
    // keptInside.
    switch (side) {
    case Side::below: return tip.y() - size.height() >= area.minY();
    case Side::above: return tip.y() + size.height() <= area.maxY();
    case Side::leading: return tip.x() - size.width() >= area.minX();
    case Side::trailing: return tip.x() + size.width() <= area.maxX();
    }
    return false;
}

// A frame wider than the area keeps its left side on screen, one taller keeps its top: where
// reading starts.
QPointF keptInside(QPointF origin, QSizeF size, const ScreenRect &area)
{
    const double x = std::max(area.minX(), std::min(origin.x(), area.maxX() - size.width()));
    const double y = std::min(area.maxY() - size.height(), std::max(origin.y(), area.minY()));
    return {x, y};
}

std::array<Side, 4> candidates(Side preferred)
{
    switch (preferred) {
    case Side::below: return {Side::below, Side::above, Side::trailing, Side::leading};
    case Side::above: return {Side::above, Side::below, Side::trailing, Side::leading};
    case Side::leading: return {Side::leading, Side::trailing, Side::below, Side::above};
    case Side::trailing: return {Side::trailing, Side::leading, Side::below, Side::above};
    }
    return {preferred, preferred, preferred, preferred};
}

Placement placedOn(const ScreenRect &anchor, Side side, QSizeF card, double arrowDepth,
                   const std::optional<ScreenRect> &available)
{
    const QPointF tip = tipFor(anchor, side);
    const QSizeF size = frameSize(card, arrowDepth, side);
    QPointF origin = originFor(tip, size, side);
    // Without an available area the frame stays exactly centred on the tip, even off screen.
    if (available)
        origin = keptInside(origin, size, *available);
    return {ScreenRect(origin, size), side, tip};
}

} // namespace

Placement place(const ScreenRect &anchor, Side preferred, QSizeF card, double arrowDepth,
                const std::optional<ScreenRect> &available)
{
    if (available) {
        for (const Side side : candidates(preferred)) {
            // Each candidate is tested with its own arrow-inclusive size, which differs between
            // vertical and horizontal sides.
            if (fits(tipFor(anchor, side), frameSize(card, arrowDepth, side), side, *available))
                return placedOn(anchor, side, card, arrowDepth, available);
        }
    }
    // Reached when no candidate fits or there is no area; keptInside then pushes the frame back on
    // screen, over the anchor if need be.
    return placedOn(anchor, preferred, card, arrowDepth, available);
}

} // namespace wendlark::PopoverGeometry
