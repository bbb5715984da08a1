#pragma once

#include <functional>

class QObject;
class QWidget;

namespace wendlark {

class LarkState;

// Runs `react` whenever the state's theme changes (appearance or accent), for as long as
// `context` lives.
void onThemeChange(LarkState &state, QObject *context, const std::function<void()> &react);

// Keeps `widget` repainted whenever the state's theme changes.
void repaintOnThemeChange(LarkState &state, QWidget *widget);

} // namespace wendlark
