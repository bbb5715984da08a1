#include "shell/StatusItemIcon.h"

#include "platform/DesktopLook.h"
#include "views/controls/BundleImages.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPalette>
#include <QSystemTrayIcon>

namespace wendlark {

StatusItemIcon::StatusItemIcon(QSystemTrayIcon *item, TrayForeground trayForeground)
    : QObject(item)
    , m_item(item)
    , m_trayForeground(trayForeground ? std::move(trayForeground) : DesktopLook::trayForeground)
{
    qApp->installEventFilter(this);
    refresh();
}

void StatusItemIcon::refresh()
{
    const QColor window = QApplication::palette().color(QPalette::Active, QPalette::Window);
    apply(TrayGlyphTone::forTray(m_trayForeground(), window));
}

void StatusItemIcon::apply(TrayGlyphTone::Tone tone)
{
    if (m_applied && tone == m_tone)
        return;
    m_applied = true;
    m_tone = tone;
    // A missing image leaves the item as it was; it keeps its tooltip and menu.
    const QIcon icon(BundleImages::menuBarIconPng(tone));
    if (!icon.isNull())
        m_item->setIcon(icon);
}

bool StatusItemIcon::eventFilter(QObject *watched, QEvent *event)
{
    // A desktop that switches between light and dark changes the palette or the theme; its tray
    // changes with it.
    if (watched == qApp
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
        refresh();
    return QObject::eventFilter(watched, event);
}

} // namespace wendlark
