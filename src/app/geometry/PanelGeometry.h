#pragma once

#include "base/LarkStateTypes.h"
#include "geometry/ScreenRect.h"

#include <QPointF>
#include <QSizeF>

// Where the panel sits: the pill against its docked edge, the hover strip that expands it, the
// expanded frame kept inside a visible frame and moved to the pointer, and the projection of an
// expanded frame back onto the nearest edge. All in screen space (see ScreenRect). A visible frame
// is a screen's frame less the panels and docks of the desktop (QScreen::availableGeometry()).
namespace wendlark::PanelGeometry {

// Thickness of the pill across its edge, its length along it, and how deep the hover strip
// reaches into the screen from the docked side.
inline constexpr double pillWidth = 9;
inline constexpr double pillHeight = 128;
inline constexpr double hitTestDepth = 20;
// How far inside the expanded frame the pointer ends when expanding moved the frame to it.
inline constexpr double pointerInset = 4;
// The pill's upper end at start-up, below the top of the visible frame.
inline constexpr double startupPillTopGap = 48;

constexpr bool isVerticalEdge(ScreenEdge edge)
{
    return edge == ScreenEdge::left || edge == ScreenEdge::right;
}

QSizeF pillSize(ScreenEdge edge);

// `offset` is the pill's low end along the edge: a y on the left and right edges, an x on the top
// and bottom edges. It is not clamped.
QPointF pillOrigin(ScreenEdge edge, double offset, const ScreenRect &visibleFrame);
ScreenRect pillFrame(ScreenEdge edge, double offset, const ScreenRect &visibleFrame);

// The strip along the docked side of the panel's current frame (the pill's while collapsed),
// hitTestDepth deep and as long as that side.
ScreenRect hitTestRect(ScreenEdge edge, const ScreenRect &panelFrame);

// Keeps a frame of `size` inside `visibleFrame`. A frame larger than it ends flush with its right
// and top edges and sticks out on the left and bottom.
QPointF clampOrigin(QPointF origin, QSizeF size, const ScreenRect &visibleFrame);

// Moves a frame that does not hold the pointer so that the pointer lies pointerInset inside its
// nearer edge on each axis where it was outside. Not clamped; the caller clamps again.
QPointF originAroundPointer(QPointF origin, QSizeF size, QPointF pointer);

// The edge the frame is nearest to. Ties go to left, then right, then top, then bottom; a frame
// beyond an edge has a negative distance there, so that edge wins.
ScreenEdge nearestScreenEdge(const ScreenRect &panelFrame, const ScreenRect &screenFrame);

// The corner the pill's shape rounds towards: towards the middle of the frame along the edge.
PillCorner derivePillCorner(ScreenEdge edge, double offset, const ScreenRect &screenFrame);

struct DockedPill {
    ScreenEdge edge;
    double offset;
    PillCorner corner;

    friend bool operator==(const DockedPill &, const DockedPill &) = default;
};

// Docks the pill of an expanded frame (the stored one, not the window's) at the nearest edge of
// the visible frame, at the corner of the frame towards the nearer end of that edge.
DockedPill projectDockedEdge(const ScreenRect &expandedFrame, const ScreenRect &visibleFrame);

// A frame of `size` at `origin` on the visible frame `from`, put on the visible frame `to` at the
// same relative place: on each axis the room left beside the frame is shared out in the same
// proportion, so a frame flush with an edge stays flush with it. Clamped to `to`.
QPointF relocateOrigin(QPointF origin, QSizeF size, const ScreenRect &from, const ScreenRect &to);

// The pill docked at `edge`, `offset` along it on `from`, at the same edge and relative place on
// `to`.
double relocatePillOffset(ScreenEdge edge, double offset, const ScreenRect &from, const ScreenRect &to);

// `offset` along `edge` kept so the whole pill lies on that edge of `visibleFrame`: a dock stored
// on a larger monitor, or on one that is gone, still shows its pill.
double clampPillOffset(ScreenEdge edge, double offset, const ScreenRect &visibleFrame);

// Where the pill starts: docked left, its upper end startupPillTopGap below the visible top.
DockedPill startupDock(const ScreenRect &visibleFrame);

} // namespace wendlark::PanelGeometry
