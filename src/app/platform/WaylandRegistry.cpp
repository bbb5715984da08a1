#include "platform/WaylandRegistry.h"

#include <wayland-client.h>

namespace wendlark::WaylandRegistry {

namespace {

void announced(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    static_cast<QStringList *>(data)->append(QString::fromLatin1(interface));
}

void removed(void *, wl_registry *, uint32_t)
{
}

const wl_registry_listener listener = {announced, removed};

} // namespace

QStringList globalsOf(const QString &display)
{
    QStringList globals;
    if (display.trimmed().isEmpty())
        return globals;
    // A relative name lies in the runtime folder; without one, the library would print its own
    // complaint beside ours.
    if (!display.startsWith(QLatin1Char('/')) && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return globals;
    wl_display *connection = wl_display_connect(display.toLocal8Bit().constData());
    if (!connection)
        return globals;
    wl_registry *registry = wl_display_get_registry(connection);
    wl_registry_add_listener(registry, &listener, &globals);
    // One round trip: the compositor sends every global it has before answering it.
    if (wl_display_roundtrip(connection) < 0)
        globals.clear();
    wl_registry_destroy(registry);
    wl_display_disconnect(connection);
    return globals;
}

} // namespace wendlark::WaylandRegistry
