/*
 * Turns the panel size and tab layout into the navigation, content and terminal rectangles using
 * the header's fixed margins; terminalArea reuses contentArea and terminalAreaInContent, shifting
 * the latter by the content's top left.
 */
#include "geometry/PanelContentLayout.h"

#include <algorithm>

namespace wendlark::PanelContentLayout {

namespace {

// Floors the size at zero, so a panel smaller than the margins yields an empty rectangle rather
// than a negative one.
QRectF nonNegative(qreal x, qreal y, qreal width, qreal height)
{
    return QRectF(x, y, std::max<qreal>(0, width), std::max<qreal>(0, height));
}

} // namespace

QRectF navigationArea(QSizeF panelSize, TabLayout layout)
{
    if (layout == TabLayout::leftSidebar)
        return nonNegative(sidebarInset, sidebarInset, sidebarWidth,
                           panelSize.height() - 2 * sidebarInset);
    return nonNegative(0, 0, panelSize.width(), navBarHeight);
}

QRectF contentArea(QSizeF panelSize, TabLayout layout)
{
    if (layout == TabLayout::leftSidebar) {
        const qreal left = sidebarInset + sidebarWidth + sidebarInset;
        return nonNegative(left, contentTop, panelSize.width() - left - contentInset,
                           panelSize.height() - contentTop - contentInset);
    }
    // The top bar is 87 high, so the content starts at y 103.
    const qreal top = navBarHeight + contentTop;
    return nonNegative(contentInset, top, panelSize.width() - 2 * contentInset,
                       panelSize.height() - top - contentInset);
}

QRectF terminalAreaInContent(QSizeF contentSize)
{
    // Half the padding at the bottom: the area's edge is already there.
    return nonNegative(terminalPadding, terminalPadding, contentSize.width() - 2 * terminalPadding,
                       contentSize.height() - terminalPadding - terminalPadding / 2);
}

QRectF terminalArea(QSizeF panelSize, TabLayout layout)
{
    // E.g. an 800x600 sidebar panel: content (196, 16, 596, 576), terminal (202, 22, 584, 567).
    const QRectF content = contentArea(panelSize, layout);
    return terminalAreaInContent(content.size()).translated(content.topLeft());
}

} // namespace wendlark::PanelContentLayout
