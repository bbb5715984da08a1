#include "platform/LayerShellWindow.h"

#include <QGuiApplication>
#include <QRect>
#include <QWindow>

namespace wendlark::LayerShellWindow {

bool isAvailable()
{
    return qGuiApp && qGuiApp->property(activeProperty).toBool();
}

void makeLayer(QWindow *window)
{
    window->setProperty(layerProperty, true);
}

void setTakesKeyboard(QWindow *window, bool takes)
{
    window->setProperty(keyboardProperty, takes);
}

void setFrame(QWindow *window, const QRect &frame)
{
    window->setProperty(frameProperty, frame);
}

bool isTakingKeyboardBack(const QWindow *window)
{
    return window && window->property(keyboardReturningProperty).toBool();
}

} // namespace wendlark::LayerShellWindow
