/*
 * Measures one cell of a font and divides a pixel area into whole cells of it.
 */
#include "models/TerminalCellSize.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace wendlark {

QSizeF terminalCellSize(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return {std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M'))),
            std::max<qreal>(1, std::ceil(metrics.height()))};
}

TerminalGridSize terminalGridSize(QSizeF area, const QFont &font)
{
    const QSizeF cell = terminalCellSize(font);
    // Division truncates, then each side is kept at least one: 805 by 16 pixels in 10 by 20 cells
    // gives 80 columns and 1 row.
    return {std::max(1, int(area.width() / cell.width())),
            std::max(1, int(area.height() / cell.height()))};
}

} // namespace wendlark
