/*
 * Draws the knob in a saved and restored painter state, so the caller's pen and brush are left as
 * they were.
 */
#include "settings/HandDrawnKnob.h"

#include "settings/DockMapMetrics.h"
#include "style/LarkTheme.h"

#include <QPainter>

namespace wendlark {

void HandDrawnKnob::paint(QPainter &p, const LarkTheme &theme, QPointF centre, double diameter) const
{
    p.save();
    const double ringRadius = diameter / 2 + DockMapMetrics::ringOffset;
    if (focused || hovering) {
        p.setBrush(Qt::NoBrush);
        // Focus takes precedence over hover.
        p.setPen(focused ? QPen(theme.accentReadable(), DockMapMetrics::ringWidth)
                         : QPen(theme.focusBorder(), DockMapMetrics::hoverRingWidth));
        p.drawEllipse(centre, ringRadius, ringRadius);
    }

    const double scale = dragging ? draggedScale : 1.0;
    // A 16-pixel knob while dragged has radius 8 × 0.96 = 7.68.
    const double radius = diameter / 2 * scale;
    p.setPen(Qt::NoPen);
    p.setBrush(theme.accent());
    p.drawEllipse(centre, radius, radius);
    // The hairline lies inside the knob's edge.
    const double line = 0.5 * scale;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme.stroke3(), line));
    p.drawEllipse(centre, radius - line / 2, radius - line / 2);
    p.restore();
}

} // namespace wendlark
