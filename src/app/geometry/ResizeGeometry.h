#pragma once

#include "geometry/ResizeEdge.h"
#include "geometry/ScreenRect.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

// The expanded panel's size: its limits, maximise and restore, and the frame a resize handle
// gives while it is dragged. Screen space (see ScreenRect).
namespace wendlark::ResizeGeometry {

inline constexpr QSizeF minExpandedSize(520, 300);
inline constexpr QSizeF maxExpandedSize(1000, 1100);

// The largest size: maxExpandedSize, or with `fillsScreen` the whole visible frame (where there
// is one), for users who want the panel as wide or as tall as their monitor.
QSizeF sizeLimit(bool fillsScreen, std::optional<QSizeF> visibleSize);

// Each axis raised to the minimum, then lowered to `limit`.
QSizeF clampExpandedSize(QSizeF size, QSizeF limit = maxExpandedSize);

// The largest height the panel may take on a screen whose visible frame is `visibleHeight` high:
// the maximum lowered to that height, so the panel's last row is never cut; never below the
// minimum, so the range keeps its order on a tiny screen. The maximum itself without a screen.
double maxExpandedHeight(std::optional<double> visibleHeight, QSizeF limit = maxExpandedSize);
// A size within the limits, its height also within maxExpandedHeight(visibleHeight).
QSizeF clampExpandedSize(QSizeF size, std::optional<double> visibleHeight,
                         QSizeF limit = maxExpandedSize);

// The large size: the visible frame's size limited per axis to the maximum, with no lower limit
// (a small screen gets a panel smaller than the minimum); the maximum itself without a screen.
QSizeF maximizedSize(std::optional<QSizeF> visibleSize, QSizeF limit = maxExpandedSize);
// The small size. The size from before maximising is not remembered.
QSizeF restoredSize();

// What was captured when the button went down on a handle. Every drag step works from these, not
// from the previous step.
struct ResizeDrag {
    QPointF startPointer;
    QSizeF startSize;
    QPointF startOrigin;
};

// The frame while the handle of `edge` is dragged to `pointer`: the dragged sides follow the
// pointer, the opposite sides stay, the size stays within its limits, and with a visible frame
// (the window is on a screen) no dragged side crosses the matching side of it.
ScreenRect resizeStep(ResizeEdge edge, const ResizeDrag &drag, QPointF pointer,
                      const std::optional<ScreenRect> &visibleFrame, QSizeF limit = maxExpandedSize);

} // namespace wendlark::ResizeGeometry
