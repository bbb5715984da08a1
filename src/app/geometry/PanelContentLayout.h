#pragma once

#include "base/LarkStateTypes.h"

#include <QRectF>
#include <QSizeF>

// Where the expanded panel puts its navigation and its content, in the panel's own coordinates
// (top left, y down), for both tab layouts. The panel lays itself out from these, and a new tab's
// terminal is made at terminalArea's size before it is shown, so its shell starts with the size it
// will have. All edges are whole pixels, so the widgets get exactly these sizes.
namespace wendlark::PanelContentLayout {

// The sidebar column and its padding: 8 before it, 8 above and below, 8 between it and the content.
inline constexpr int sidebarWidth = 180;
inline constexpr int sidebarInset = 8;
// The top bar: two rows of 40 and 32 with a hairline between them (given a whole pixel), and its
// outer padding of 8 above and 6 below.
inline constexpr int navBarHeight = 8 + 40 + 1 + 32 + 6;
// The content area: 16 below the navigation's top in the sidebar layout (16 below the bar in the
// top-bar layout), 8 on the free sides and at the bottom.
inline constexpr int contentTop = 16;
inline constexpr int contentInset = 8;
// Room between the terminal area's edge and the terminal's text, painted in the terminal's colour.
inline constexpr int terminalPadding = 6;

// The sidebar column or the top bar.
QRectF navigationArea(QSizeF panelSize, TabLayout layout);
// What the selected tab shows: the terminal container, the notes tab or the help tab.
QRectF contentArea(QSizeF panelSize, TabLayout layout);
// The terminal itself, inside the content area, in the panel's coordinates.
QRectF terminalArea(QSizeF panelSize, TabLayout layout);
// The terminal inside a content area of `contentSize`, in that area's coordinates.
QRectF terminalAreaInContent(QSizeF contentSize);

} // namespace wendlark::PanelContentLayout
