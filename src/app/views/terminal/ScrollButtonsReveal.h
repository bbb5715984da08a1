#pragma once

#include <QPointF>
#include <QSizeF>

#include <optional>

namespace wendlark {

// When the scroll buttons show. They float over the grid's last columns, so they show only where
// they hide no text or where the reader asks for them: with the pointer near them, while the view
// is scrolled back (the down button then calls the reader back), or when the grid ends short of
// them. The grid keeps all its columns either way.
struct ScrollButtonsReveal {
    static constexpr qreal buttonSize = 24;
    static constexpr qreal spacing = 8;
    static constexpr qreal padding = 8;
    // The strip at the right the buttons take, their padding (and shadows) on both sides.
    static constexpr qreal columnWidth = padding + buttonSize + padding;
    // How far the buttons' corner block reaches up: both buttons, the space and the padding.
    static constexpr qreal columnHeight = padding + buttonSize + spacing + buttonSize + padding;
    // The pointer reveals the buttons this far beyond their block, left and up, so they are
    // there before it reaches them.
    static constexpr qreal edgeZoneMargin = 24;

    // `pointer` in the area's coordinates, none while it is elsewhere; `gridRight` is where the
    // grid's last column ends, in the same coordinates.
    static bool shown(std::optional<QPointF> pointer, QSizeF area, qreal gridRight, bool scrolledBack);
    static bool inEdgeZone(QPointF pointer, QSizeF area);
};

} // namespace wendlark
