#include "platform/GnomeShortcut.h"

#include "platform/CompositorBinding.h"
#include "platform/X11Support.h"

#include <QStringList>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <memory>
#include <vector>

namespace wendlark::GnomeShortcut {

namespace {

constexpr char listSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char listKey[] = "custom-keybindings";
constexpr char entrySchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
// Ours, named so the user recognises it in GNOME's list and nothing else takes its place.
constexpr char entryPath[] =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/wendlark/";
constexpr char entryName[] = "Wendlark";

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, Unref>;

// The schema looked up first: GSettings aborts the process for one that is not installed.
GSettingsSchema *lookup(const char *id)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    return source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
}

Settings open(const char *id, const char *path = nullptr)
{
    GSettingsSchema *schema = lookup(id);
    if (!schema)
        return Settings();
    Settings settings(g_settings_new_full(schema, nullptr, path));
    g_settings_schema_unref(schema);
    return settings;
}

QStringList pathsIn(GSettings *list)
{
    QStringList paths;
    gchar **values = g_settings_get_strv(list, listKey);
    for (gchar **v = values; v && *v; ++v)
        paths.append(QString::fromUtf8(*v));
    g_strfreev(values);
    return paths;
}

void setPaths(GSettings *list, const QStringList &paths)
{
    QList<QByteArray> bytes;
    for (const QString &path : paths)
        bytes.append(path.toUtf8());
    std::vector<const gchar *> values;
    for (const QByteArray &b : bytes)
        values.push_back(b.constData());
    values.push_back(nullptr);
    g_settings_set_strv(list, listKey, values.data());
}

} // namespace

bool isGnome()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(QStringLiteral("GNOME"));
}

bool isAvailable()
{
    GSettingsSchema *list = lookup(listSchema);
    GSettingsSchema *entry = lookup(entrySchema);
    const bool available = list && entry;
    if (list)
        g_settings_schema_unref(list);
    if (entry)
        g_settings_schema_unref(entry);
    return available;
}

QString accelerator(const HotKey::Chord &chord)
{
    const char *name = XKeysymToString(chord.keysym);
    if (!name)
        return QString();
    QString text;
    if (chord.modifiers & HotKey::controlMask)
        text += QStringLiteral("<Control>");
    if (chord.modifiers & HotKey::mod1Mask)
        text += QStringLiteral("<Alt>");
    if (chord.modifiers & HotKey::mod4Mask)
        text += QStringLiteral("<Super>");
    if (chord.modifiers & HotKey::shiftMask)
        text += QStringLiteral("<Shift>");
    return text + QString::fromLatin1(name);
}

bool isAdded()
{
    const Settings list = open(listSchema);
    return list && pathsIn(list.get()).contains(QLatin1String(entryPath));
}

bool add(const HotKey::Chord &chord)
{
    const Settings list = open(listSchema);
    const Settings entry = open(entrySchema, entryPath);
    const QByteArray binding = accelerator(chord).toUtf8();
    if (!list || !entry || binding.isEmpty())
        return false;
    g_settings_set_string(entry.get(), "name", entryName);
    g_settings_set_string(entry.get(), "command", CompositorBinding::toggleCommand);
    g_settings_set_string(entry.get(), "binding", binding.constData());
    QStringList paths = pathsIn(list.get());
    if (!paths.contains(QLatin1String(entryPath))) {
        paths.append(QLatin1String(entryPath));
        setPaths(list.get(), paths);
    }
    g_settings_sync();
    return true;
}

bool remove()
{
    const Settings list = open(listSchema);
    const Settings entry = open(entrySchema, entryPath);
    if (!list || !entry)
        return false;
    QStringList paths = pathsIn(list.get());
    if (paths.removeAll(QLatin1String(entryPath)) > 0)
        setPaths(list.get(), paths);
    for (const char *key : {"name", "command", "binding"})
        g_settings_reset(entry.get(), key);
    g_settings_sync();
    return true;
}

} // namespace wendlark::GnomeShortcut
