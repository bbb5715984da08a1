/*
 * Pure screen-space arithmetic for the panel, with y growing upwards so the top edge is maxY. The
 * pill's frame follows from its edge and offset. The reverse path docks an expanded frame through
 * nearestScreenEdge, an offset at the frame's nearer end, and derivePillCorner. Moves between
 * screens share out the spare room proportionally through shareOfRoom; relocatePillOffset does no
 * clamping of its own.
 */
#include "geometry/PanelGeometry.h"

#include <algorithm>

namespace wendlark::PanelGeometry {

QSizeF pillSize(ScreenEdge edge)
{
    // Vertical edges stand the pill upright, 9 wide and 128 tall; the top and bottom edges lay it
    // on its side.
    return isVerticalEdge(edge) ? QSizeF(pillWidth, pillHeight) : QSizeF(pillHeight, pillWidth);
}

QPointF pillOrigin(ScreenEdge edge, double offset, const ScreenRect &visibleFrame)
{
    switch (edge) {
    case ScreenEdge::left: return QPointF(visibleFrame.minX(), offset);
    case ScreenEdge::right: return QPointF(visibleFrame.maxX() - pillWidth, offset);
    case ScreenEdge::top: return QPointF(offset, visibleFrame.maxY() - pillWidth);
    case ScreenEdge::bottom: return QPointF(offset, visibleFrame.minY());
    }
    Q_UNREACHABLE();
    return QPointF();
}

ScreenRect pillFrame(ScreenEdge edge, double offset, const ScreenRect &visibleFrame)
{
    return ScreenRect(pillOrigin(edge, offset, visibleFrame), pillSize(edge));
}

ScreenRect hitTestRect(ScreenEdge edge, const ScreenRect &f)
{
    // For the collapsed pill, 9 thick, the 20-deep strip reaches 11 past it into the screen.
    switch (edge) {
    case ScreenEdge::left: return ScreenRect(f.minX(), f.minY(), hitTestDepth, f.height());
    case ScreenEdge::right:
        return ScreenRect(f.maxX() - hitTestDepth, f.minY(), hitTestDepth, f.height());
    case ScreenEdge::top: return ScreenRect(f.minX(), f.maxY() - hitTestDepth, f.width(), hitTestDepth);
    case ScreenEdge::bottom: return ScreenRect(f.minX(), f.minY(), f.width(), hitTestDepth);
    }
    Q_UNREACHABLE();
    return ScreenRect();
}

QPointF clampOrigin(QPointF origin, QSizeF size, const ScreenRect &v)
{
    // The maximum is applied last, so an oversized frame keeps its top right in view.
    double x = std::max(origin.x(), v.minX());
    double y = std::max(origin.y(), v.minY());
    // E.g. a 1200-wide frame on a visible frame 0 to 1000 wide ends at x -200, because the min
    // overrides the max.
    x = std::min(x, v.maxX() - size.width());
    y = std::min(y, v.maxY() - size.height());
    return QPointF(x, y);
}

namespace {

double alongAxis(double origin, double length, double pointer)
{
    // Pointer before the frame: the frame's low edge goes pointerInset short of the pointer.
    if (pointer < origin)
        return pointer - pointerInset;
    // Pointer past the frame: e.g. origin 100, length 500 and pointer 700 give origin 204, so the
    // frame ends at 704.
    if (pointer > origin + length)
        return pointer - (length - pointerInset);
    return origin;
}

} // namespace

QPointF originAroundPointer(QPointF origin, QSizeF size, QPointF pointer)
{
    if (ScreenRect(origin, size).contains(pointer))
        return origin;
    return QPointF(alongAxis(origin.x(), size.width(), pointer.x()),
                   alongAxis(origin.y(), size.height(), pointer.y()));
}

ScreenEdge nearestScreenEdge(const ScreenRect &p, const ScreenRect &s)
{
    const double left = p.minX() - s.minX();
    const double right = s.maxX() - p.maxX();
    const double bottom = p.minY() - s.minY();
    const double top = s.maxY() - p.maxY();
    const double nearest = std::min({left, right, bottom, top});
    if (left == nearest)
        return ScreenEdge::left;
    if (right == nearest)
        return ScreenEdge::right;
    if (top == nearest)
        return ScreenEdge::top;
    return ScreenEdge::bottom;
}

PillCorner derivePillCorner(ScreenEdge edge, double offset, const ScreenRect &screenFrame)
{
    const double centre = offset + pillHeight / 2;
    // A centre below the middle picks a bottom corner, and one right of it a trailing corner; at
    // exactly the middle, vertical edges take the top corner and horizontal edges the trailing
    // one.
    switch (edge) {
    case ScreenEdge::left:
        return screenFrame.midY() > centre ? PillCorner::bottomLeading : PillCorner::topLeading;
    case ScreenEdge::right:
        return screenFrame.midY() > centre ? PillCorner::bottomTrailing : PillCorner::topTrailing;
    case ScreenEdge::top:
        return centre >= screenFrame.midX() ? PillCorner::topTrailing : PillCorner::topLeading;
    case ScreenEdge::bottom:
        return centre < screenFrame.midX() ? PillCorner::bottomLeading : PillCorner::bottomTrailing;
    }
    Q_UNREACHABLE();
    return PillCorner::topLeading;
}

DockedPill projectDockedEdge(const ScreenRect &f, const ScreenRect &v)
{
    const ScreenEdge edge = nearestScreenEdge(f, v);
    double offset = 0;
    // E.g. a frame spanning y 600 to 900 on a visible frame 0 to 1000 has its middle in the upper
    // half, so the pill docks at offset 772, flush with the frame's top.
    if (isVerticalEdge(edge))
        offset = f.midY() >= v.midY() ? f.maxY() - pillHeight : f.minY();
    else
        offset = f.midX() >= v.midX() ? f.maxX() - pillHeight : f.minX();
    return {edge, offset, derivePillCorner(edge, offset, v)};
}

namespace {

// `position` in [fromMin, fromMin + fromRoom] as the same share of [toMin, toMin + toRoom].
double shareOfRoom(double position, double fromMin, double fromRoom, double toMin, double toRoom)
{
    // Identical ranges return the position untouched, so relocating onto the same screen adds no
    // floating-point drift.
    if (fromMin == toMin && fromRoom == toRoom)
        return position;
    // No room on the source (a frame as large as the screen) puts the frame at the target's low
    // end and avoids dividing by zero.
    if (fromRoom <= 0)
        return toMin;
    // A negative target room counts as zero. E.g. origin 400 on a 1000-wide screen at 0, with a
    // 200-wide frame (room 800), lands at 1700 on a 1600-wide screen at 1000 (room 1400).
    return toMin + (position - fromMin) / fromRoom * std::max(0.0, toRoom);
}

} // namespace

QPointF relocateOrigin(QPointF origin, QSizeF size, const ScreenRect &from, const ScreenRect &to)
{
    const QPointF placed(shareOfRoom(origin.x(), from.minX(), from.width() - size.width(), to.minX(),
                                     to.width() - size.width()),
                         shareOfRoom(origin.y(), from.minY(), from.height() - size.height(), to.minY(),
                                     to.height() - size.height()));
    return clampOrigin(placed, size, to);
}

double relocatePillOffset(ScreenEdge edge, double offset, const ScreenRect &from, const ScreenRect &to)
{
    if (isVerticalEdge(edge))
        return shareOfRoom(offset, from.minY(), from.height() - pillHeight, to.minY(),
                           to.height() - pillHeight);
    return shareOfRoom(offset, from.minX(), from.width() - pillHeight, to.minX(),
                       to.width() - pillHeight);
}

double clampPillOffset(ScreenEdge edge, double offset, const ScreenRect &v)
{
    const double low = isVerticalEdge(edge) ? v.minY() : v.minX();
    const double high = (isVerticalEdge(edge) ? v.maxY() : v.maxX()) - pillHeight;
    // On an edge shorter than the pill, the pill starts at the edge's low end.
    return std::max(low, std::min(offset, high));
}

DockedPill startupDock(const ScreenRect &visibleFrame)
{
    // y grows upward, so the pill's upper end sits startupPillTopGap below maxY; on a visible
    // frame 224 or taller its corner comes out topLeading.
    const double offset = visibleFrame.maxY() - pillHeight - startupPillTopGap;
    return {ScreenEdge::left, offset, derivePillCorner(ScreenEdge::left, offset, visibleFrame)};
}

} // namespace wendlark::PanelGeometry
