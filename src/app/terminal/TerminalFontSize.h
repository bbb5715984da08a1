#pragma once

namespace wendlark {

// The terminal's text size in logical pixels when nothing has chosen another: a first start, the
// reset shortcut, and a painter or view that has not yet been given its tab's font.
inline constexpr double defaultTerminalFontSize = 13;

} // namespace wendlark
