#pragma once

class QWindow;

// The app's side of our layer-shell plugin: which windows are layer surfaces on the screen's edge
// and when one takes the keyboard. Told through dynamic properties of the QWindow, which the plugin
// reads, so neither side links the other. Off Wayland every call does nothing.
namespace wendlark::LayerShellWindow {

// Read by the plugin: a window that carries layerProperty is a layer surface above other windows
// (set before it is first shown); keyboardProperty (bool) says whether it takes the keyboard.
inline constexpr char layerProperty[] = "_wendlark_layer_surface";
inline constexpr char keyboardProperty[] = "_wendlark_layer_keyboard";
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
// Whether the keyboard is on its way back to `window`: the keyboard on no window meanwhile is not
// another application's, and the keys the compositor sends it are the user's for it.
bool isTakingKeyboardBack(const QWindow *window);

} // namespace wendlark::LayerShellWindow
