#include "ScreenSource.h"

#include "LarkState.h"
#include "geometry/ScreenCoordinates.h"

#include <QGuiApplication>
#include <QScreen>

namespace wendlark {

ScreenSource ScreenSource::of(const LarkState &state)
{
    ScreenSource source;
    source.layout = state.environment().screens;
    source.primaryGeometry = [] {
        const QScreen *primary = QGuiApplication::primaryScreen();
        return primary ? QRectF(primary->geometry()) : QRectF();
    };
    return source;
}

QPointF ScreenSource::pointerFromQt(QPointF globalPosition) const
{
    return ScreenCoordinates::pointerFromQt(globalPosition, primaryGeometry());
}

} // namespace wendlark
