/*
 * Connects a reaction to both of the state's theme signals; destroying the context object ends the
 * connections.
 */
#include "views/ThemeChanges.h"

#include "state/LarkState.h"

#include <QWidget>

namespace wendlark {

void onThemeChange(LarkState &state, QObject *context, const std::function<void()> &react)
{
    // One connection per signal, so react runs once for each signal that is emitted.
    for (auto signal : {&LarkState::appearanceChanged, &LarkState::accentHexChanged})
        QObject::connect(&state, signal, context, react);
}

void repaintOnThemeChange(LarkState &state, QWidget *widget)
{
    onThemeChange(state, widget, [widget] { widget->update(); });
}

} // namespace wendlark
