#include "platform/EnteredScreen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace wendlark {

EnteredScreen::EnteredScreen(QObject *parent) : QObject(parent)
{
    qGuiApp->installEventFilter(this);
}

EnteredScreen::~EnteredScreen()
{
    if (qGuiApp)
        qGuiApp->removeEventFilter(this);
}

bool EnteredScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Qt turns the compositor's pointer and keyboard enter on a surface into these events on its
    // window, whose screen is the output the compositor says the surface is on.
    const bool entered = event->type() == QEvent::Enter || event->type() == QEvent::FocusIn;
    if (entered && watched->isWindowType()) {
        if (const QScreen *screen = static_cast<QWindow *>(watched)->screen())
            m_name = screen->name();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wendlark
