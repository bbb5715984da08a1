/*
 * Connects theme-change signals (appearance and accent) to a callback that stays tied to a context
 * object's lifetime.
 */
#include "views/controls/ThemeChanges.h"

#include "models/PreferencesStore.h"

#include <QWidget>

namespace wendlark {

void onThemeChange(const PreferencesStore &preferences, QObject *context,
                   const std::function<void()> &react)
{
    // Each connection takes its own copy of `react`. Qt drops both connections when `context` is
    // destroyed.
    for (auto signal : {&PreferencesStore::appearanceChanged, &PreferencesStore::accentHexChanged})
        QObject::connect(&preferences, signal, context, react);
}

void repaintOnThemeChange(const PreferencesStore &preferences, QWidget *widget)
{
    onThemeChange(preferences, widget, [widget] { widget->update(); });
}

} // namespace wendlark
