#pragma once

#include "LarkStateTypes.h"

#include <QRectF>
#include <QSizeF>

// Where the expanded panel puts its terminal, in the panel's own coordinates (top left, y down).
// The panel lays itself out from these, and a new tab's terminal is made at this size before it
// is shown, so its shell starts with the size it will have.
namespace wendlark::PanelContentLayout {

inline constexpr int headerHeight = 36;
inline constexpr int contentInset = 8;
// Room between the terminal's rounded edge and its text.
inline constexpr int terminalPadding = 6;

// The rounded card that frames the terminal. Both tab layouts share the header for now.
QRectF terminalFrame(QSizeF panelSize, TabLayout layout);
// The terminal itself, inside that frame.
QRectF terminalArea(QSizeF panelSize, TabLayout layout);

} // namespace wendlark::PanelContentLayout
