#pragma once

#include <functional>

class QObject;

// Whether the desktop shows a tray that our tray item appears in, the way Qt's tray item reaches
// one: a StatusNotifier host on the session bus (the watcher org.kde.StatusNotifierWatcher saying
// IsStatusNotifierHostRegistered), or, on X11, a system tray manager (the owner of the
// _NET_SYSTEM_TRAY_S<screen> selection). A watcher alone is no tray: some programs run one with
// nothing that shows its items. (Qt 6.4's QSystemTrayIcon::isSystemTrayAvailable asks the same two
// things but keeps its bus answer for the life of the process, and later Qt releases count a watcher
// alone.)
namespace wendlark::TrayHost {

// Calls `answer` once, on the main thread, with whether a tray is shown now. Never blocks on the
// bus; a watcher that does not answer in time counts as none. Nothing is called once `context` is
// gone.
void ask(QObject *context, std::function<void(bool)> answer);

} // namespace wendlark::TrayHost
