#pragma once

#include <QFont>
#include <QSizeF>

namespace wendlark {

// The grid of a terminal drawn in `font` in an area of `area` pixels: whole cells, at least one
// each way. The painter and everyone who sizes a tab without a view use the same rule, so a tab
// started before it was shown has the size its view will give it.
struct TerminalGridSize {
    int columns = 80;
    int rows = 24;
    bool operator==(const TerminalGridSize &) const = default;
};

QSizeF terminalCellSize(const QFont &font);
TerminalGridSize terminalGridSize(QSizeF area, const QFont &font);

} // namespace wendlark
