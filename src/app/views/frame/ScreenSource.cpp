/*
 * Builds the default screen source from a panel and converts Qt pointer positions into screen
 * space using the primary screen's geometry.
 */
#include "views/frame/ScreenSource.h"

#include "geometry/ScreenCoordinates.h"
#include "platform/QtScreens.h"
#include "state/PanelStore.h"

namespace wendlark {

ScreenSource ScreenSource::of(const PanelStore &panel)
{
    ScreenSource source;
    // Captures the panel by reference, so the source must not outlive it.
    source.layout = [&panel] { return panel.screens(); };
    source.primaryGeometry = &QtScreens::primaryGeometry;
    return source;
}

QPointF ScreenSource::pointerFromQt(QPointF globalPosition) const
{
    return ScreenCoordinates::pointerFromQt(globalPosition, primaryGeometry());
}

} // namespace wendlark
