#pragma once

#include <QString>
#include <QStringList>

// The one place outside the layer-shell plugin that speaks the Wayland client library: what a
// compositor offers, asked before the application object exists, so the platform can be chosen
// by what the session has rather than by the desktop's name.
namespace wendlark::WaylandRegistry {

// The interface names of the globals the compositor at `display` (a name in $XDG_RUNTIME_DIR or
// a path, as $WAYLAND_DISPLAY) announces; empty when it cannot be reached.
QStringList globalsOf(const QString &display);

} // namespace wendlark::WaylandRegistry
