#pragma once

#include <functional>

class QObject;

namespace wendlark::GlobalShortcutsPortal {

// Asks the session bus for the version of the desktop portal's GlobalShortcuts interface and
// calls `answer` once, on the main thread, with it, or with 0 when the session has none (no bus,
// no portal, a portal without that interface, or none that answers in time). Never blocks: a
// portal is started on demand and may take a while. Nothing is called once `context` is gone.
void askVersion(QObject *context, std::function<void(unsigned)> answer);

} // namespace wendlark::GlobalShortcutsPortal
