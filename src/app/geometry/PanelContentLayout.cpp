#include "PanelContentLayout.h"

#include <algorithm>

namespace wendlark::PanelContentLayout {

QRectF terminalFrame(QSizeF panelSize, TabLayout /*layout*/)
{
    const qreal width = std::max<qreal>(0, panelSize.width() - 2 * contentInset);
    const qreal height = std::max<qreal>(0, panelSize.height() - headerHeight - contentInset);
    return QRectF(contentInset, headerHeight, width, height);
}

QRectF terminalArea(QSizeF panelSize, TabLayout layout)
{
    const QRectF frame = terminalFrame(panelSize, layout);
    // Half the padding at the bottom: the card's edge is already there.
    const QRectF area = frame.adjusted(terminalPadding, terminalPadding, -terminalPadding,
                                       -terminalPadding / 2.0);
    return QRectF(area.topLeft(), area.size().expandedTo(QSizeF(0, 0)));
}

} // namespace wendlark::PanelContentLayout
