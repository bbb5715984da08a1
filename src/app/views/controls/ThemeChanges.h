#pragma once

#include <functional>

class QObject;
class QWidget;

namespace wendlark {

class PreferencesStore;

// Runs `react` whenever the theme changes (appearance or accent), for as long as `context` lives.
void onThemeChange(const PreferencesStore &preferences, QObject *context,
                   const std::function<void()> &react);

// Keeps `widget` repainted whenever the theme changes.
void repaintOnThemeChange(const PreferencesStore &preferences, QWidget *widget);

} // namespace wendlark
