#include "QtScreens.h"

#include "ScreenCoordinates.h"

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
                          ScreenCoordinates::rectFromQt(QRectF(screen->availableGeometry()),
                                                        primary)});
    }
    return ScreenLayout(converted, mainIndex);
}

QRectF primaryGeometry()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? QRectF(primary->geometry()) : QRectF();
}

QPointF pointer()
{
    return ScreenCoordinates::pointerFromQt(QPointF(QCursor::pos()), primaryGeometry());
}

} // namespace wendlark::QtScreens
