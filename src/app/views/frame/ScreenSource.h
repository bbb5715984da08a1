#pragma once

#include "geometry/ScreenLayout.h"

#include <QPointF>
#include <QRectF>

#include <functional>

namespace wendlark {

class PanelStore;

// What the handles need of the screens: the layout in screen space (bottom-left origin, y up),
// and the primary screen's geometry in Qt's global space, which is what turns a Qt pointer
// position into screen space (ScreenCoordinates). Injectable, so tests give their own screens.
struct ScreenSource {
    std::function<ScreenLayout()> layout = [] { return ScreenLayout(); };
    std::function<QRectF()> primaryGeometry = [] { return QRectF(); };

    // The panel's own screens, and the primary screen of the running application.
    static ScreenSource of(const PanelStore &panel);

    // A pointer position of a Qt event, in screen space.
    QPointF pointerFromQt(QPointF globalPosition) const;
};

} // namespace wendlark
