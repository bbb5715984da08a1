#pragma once

#include "base/HotKey.h"

#include <QString>

// KDE's registry of global shortcuts (kglobalaccel, served by KWin on the session bus), where the
// desktop portal keeps our shortcut. Plasma 5.27's portal binds a shortcut again with a changed
// preferred trigger but leaves the key the registry already holds for it, so a chord recorded
// later would never be bound; the key is set here as KDE's own shortcut settings set it.
namespace wendlark::KdeShortcutRegistry {

// Whether the session's desktop is KDE's (XDG_CURRENT_DESKTOP names it).
bool isKde();

// KDE's key code of `chord` (Qt's key and modifiers in one number); 0 for a keysym without a Qt
// key.
int keyCode(const HotKey::Chord &chord);

// Sets `chord` as the one key of the action `action` of `component`, on the session bus, without
// waiting for the answer; a refusal is logged.
void setKey(const QString &component, const QString &action, const HotKey::Chord &chord);

} // namespace wendlark::KdeShortcutRegistry
