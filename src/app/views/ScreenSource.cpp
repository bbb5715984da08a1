/*
 * Builds a ScreenSource from the screen layout the state records plus Qt's primary screen
 * geometry, and converts Qt's global pointer positions with it.
 */
#include "views/ScreenSource.h"

#include "geometry/ScreenCoordinates.h"
#include "platform/QtScreens.h"
#include "state/LarkState.h"

namespace wendlark {

ScreenSource ScreenSource::of(const LarkState &state)
{
    ScreenSource source;
    source.layout = state.environment().screens;
    source.primaryGeometry = &QtScreens::primaryGeometry;
    return source;
}

QPointF ScreenSource::pointerFromQt(QPointF globalPosition) const
{
    // The geometry function is called on each conversion.
    return ScreenCoordinates::pointerFromQt(globalPosition, primaryGeometry());
}

} // namespace wendlark
