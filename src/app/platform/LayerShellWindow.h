#pragma once

#include <QEvent>

class QRect;
class QWindow;

// The app's side of our layer-shell plugin: which windows are layer surfaces on the screen's edge
// and when one takes the keyboard. Told through dynamic properties of the QWindow, which the plugin
// reads, so neither side links the other. Off Wayland every call does nothing.
namespace wendlark::LayerShellWindow {

// Read by the plugin: a window that carries layerProperty is a layer surface above other windows
// (set before it is first shown); keyboardProperty (bool) says whether it takes the keyboard.
inline constexpr char layerProperty[] = "_wendlark_layer_surface";
inline constexpr char keyboardProperty[] = "_wendlark_layer_keyboard";
// Read by the plugin: where the app puts the window (QRect, Qt's global coordinates). The window's
// own position cannot tell: Qt on Wayland keeps it at the output's origin, or reports it later.
inline constexpr char frameProperty[] = "_wendlark_layer_frame";
// Set by the plugin (bool) while a layer surface that takes the keyboard asks for it back (a popup
// of ours that held it closed) and the compositor has not given it yet.
inline constexpr char keyboardReturningProperty[] = "_wendlark_layer_keyboard_returning";
// Set on the application object by the plugin once it runs the process's windows.
inline constexpr char activeProperty[] = "_wendlark_layer_shell_active";
// The namespace the compositor sees, which its rules and its tree name.
inline constexpr char surfaceNamespace[] = "wendlark";

// Whether windows here are shown by our layer-shell plugin.
bool isAvailable();

void makeLayer(QWindow *window);
// The compositor gives a layer surface that takes the keyboard the focus at once and hands it
// back to the window that had it when it stops taking it.
void setTakesKeyboard(QWindow *window, bool takes);
// Where the window goes: told before each change of its geometry, so the layer surface is placed
// by it (its anchors and margins) and not by whatever position Qt holds.
void setFrame(QWindow *window, const QRect &frame);

// The events that carry keys, which a panel that does not take the keyboard keeps from its
// terminal; inline, for the plugin links none of the app's code.
inline bool isKeyEvent(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod: return true;
    default: return false;
    }
}

// Whether the keyboard is on its way back to `window`: the keyboard on no window meanwhile is not
// another application's, and the keys the compositor sends it are the user's for it.
bool isTakingKeyboardBack(const QWindow *window);

} // namespace wendlark::LayerShellWindow
