#include "platform/QtScreens.h"

#include "geometry/ScreenCoordinates.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace wendlark::QtScreens {

ScreenLayout layout()
{
    const QRectF primary = primaryGeometry();
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<ScreenLayout::Screen> converted;
    qsizetype mainIndex = -1;
    for (QScreen *screen : screens) {
        if (screen == QGuiApplication::primaryScreen())
            mainIndex = converted.size();
        converted.append({ScreenCoordinates::rectFromQt(QRectF(screen->geometry()), primary),
                          ScreenCoordinates::rectFromQt(QRectF(screen->availableGeometry()), primary),
                          screen->name()});
    }
    return ScreenLayout(converted, mainIndex);
}

QRectF primaryGeometry()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? QRectF(primary->geometry()) : QRectF();
}

QPointF pointerFromNative(QPoint native)
{
    // Qt scales each screen by its device pixel ratio around the screen's own origin, which
    // keeps its place in both spaces.
    const QList<QScreen *> screens = QGuiApplication::screens();
    const QScreen *screen = QGuiApplication::primaryScreen();
    for (const QScreen *candidate : screens) {
        const QRect logical = candidate->geometry();
        const QRectF pixels(logical.topLeft(), QSizeF(logical.size()) * candidate->devicePixelRatio());
        if (pixels.contains(native)) {
            screen = candidate;
            break;
        }
    }
    QPointF qtPointer(native);
    if (screen && screen->devicePixelRatio() != 1.0) {
        const QPointF origin = screen->geometry().topLeft();
        qtPointer = origin + (qtPointer - origin) / screen->devicePixelRatio();
    }
    return ScreenCoordinates::pointerFromQt(qtPointer, primaryGeometry());
}

namespace {

std::optional<QPointF> &pointerLeftAt()
{
    static std::optional<QPointF> point;
    return point;
}

} // namespace

QPointF pointer()
{
    const QPointF qtPointer = pointerLeftAt().value_or(QPointF(QCursor::pos()));
    return ScreenCoordinates::pointerFromQt(qtPointer, primaryGeometry());
}

void setPointerLeftAt(const std::optional<QPointF> &qtPoint)
{
    pointerLeftAt() = qtPoint;
}

} // namespace wendlark::QtScreens
