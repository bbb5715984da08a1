#pragma once

class QScrollBar;

namespace wendlark {

// The panel's own scroll bar: a slim rounded thumb, no arrows and no track, in the appearance's
// faint ink. Every scroll area of the panel wears it, so none shows the desktop's default bar.
namespace PanelScrollBarLook {

inline constexpr int width = 8;

void apply(QScrollBar &bar, bool isDark);

} // namespace PanelScrollBarLook

} // namespace wendlark
