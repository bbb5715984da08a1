#pragma once

#include "base/LarkStateTypes.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

namespace wendlark {

// What the settings keep of the panel for the next start: its frame, its dock and its pin. The
// panel store owns these values; the preferences store only writes and reads them. Each part is
// none where the file has none (a file of an earlier build, or a first start).
struct StoredPanel {
    std::optional<QSizeF> expandedSize;
    std::optional<QPointF> panelPosition;
    struct Dock {
        ScreenEdge edge = ScreenEdge::left;
        // The pill's low end along the edge, on the monitor the panel's frame lies on.
        double offset = 0;

        friend bool operator==(const Dock &, const Dock &) = default;
    };
    // An edge without its offset, or the other way round, is no dock.
    std::optional<Dock> dock;
    bool isPinned = false;

    friend bool operator==(const StoredPanel &, const StoredPanel &) = default;
};

} // namespace wendlark
