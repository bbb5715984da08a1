#pragma once

#include <QPointF>

class QPainter;

namespace wendlark {

class LarkTheme;

// The knob of the hand-drawn controls (the height slider's thumb, the position map's dot): an
// accent disc with a hairline inside its edge, shrunk a little while dragged, and around it the
// focus ring, else the hover ring, else none.
struct HandDrawnKnob {
    bool focused = false;
    bool hovering = false;
    bool dragging = false;

    static constexpr double draggedScale = 0.96;

    void paint(QPainter &p, const LarkTheme &theme, QPointF centre, double diameter) const;
};

} // namespace wendlark
