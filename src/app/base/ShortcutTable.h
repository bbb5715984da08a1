#pragma once

#include <QObject>
#include <QString>

// The panel's keyboard shortcuts as data, and the matcher the key monitors run. Command is Super
// (Qt::MetaModifier). Because desktops grab some Super keys, Ctrl+Shift+key also runs the row of
// Super+key for each row whose key has no Shift of its own, and the rows of Super+Shift+[ and ],
// which have no meaning without Shift; plain Ctrl keys are never shortcuts, so terminals get
// their control characters and text fields their Ctrl editing keys. Only keys that reach a shell
// mark a tab typed-in (the tab marks itself as they reach it): never a shortcut, nor a modifier
// key pressed for one.
namespace wendlark::ShortcutTable {
Q_NAMESPACE

enum class ShortcutAction {
    none, // not a shortcut: the key goes on to its widget
    markUserInput, // a typing key without Super for the panel's terminal: the key goes on to it,
                   // and the active tab is typed-in once its shell has the key
    zoomIn,
    zoomOut,
    resetFontSize,
    newTab, // only below the tab limit
    closeTab, // ask to close the active tab
    previousTab,
    nextTab,
    clearTerminal, // erase the active terminal's screen and scrollback locally
    paste, // the terminal's paste; the standard paste without an active tab
    copy, // the terminal's copy; the standard copy without an active tab
    cut, // swallowed with an active tab; the standard cut without one
    selectAll, // swallowed with an active tab; the standard select-all without one
    sendUndo, // send 0x1F to the active tab's shell
    toggleNotes,
    toggleHelp,
    toggleSettings,
    quit,
    toggleFind,
    findNext,
    findPrevious,
    switchToTab, // ShortcutMatch::tabIndex says which
    scrollLineUp,
    scrollLineDown,
    scrollPageUp,
    scrollPageDown,
    scrollToTop,
    scrollToBottom,
    // Shift with Page Up, Page Down, Home or End in the terminal, as terminals on Linux have them:
    // the scrollback moves in the normal screen; a full-screen program gets the key instead.
    scrollbackPageUp,
    scrollbackPageDown,
    scrollbackTop,
    scrollbackBottom,
    // The editing table: the standard action, sent to the focused text field.
    editCopy,
    editPaste,
    editCut,
    editSelectAll,
    editUndo,
    editRedo,
};
Q_ENUM_NS(ShortcutAction)

// Where a key-down was sent.
enum class KeySource {
    panel, // the panel window
    otherOwnWindow, // another window of the application, such as a popover
    otherApplication, // seen by the global monitor; it can neither consume nor change the key
};
Q_ENUM_NS(KeySource)

// What has the keyboard focus inside the panel.
enum class KeyFocus {
    terminal,
    findField,
    notesEditor,
    otherTextField, // rename field and other line edits
    other, // buttons, or nothing
};
Q_ENUM_NS(KeyFocus)

constexpr bool isTextField(KeyFocus focus)
{
    return focus == KeyFocus::findField || focus == KeyFocus::notesEditor
        || focus == KeyFocus::otherTextField;
}

struct KeyPress {
    int key = 0; // Qt::Key, as Qt reports it: with Shift, the shifted symbol ("{" for Shift+[)
    Qt::KeyboardModifiers modifiers;
    // The key the same physical key gives without Shift, when the caller knows it (from the
    // keyboard layout); 0 falls back to the US layout. Only the Ctrl+Shift alias of the rows of
    // punctuation and digits needs it.
    int unshiftedKey = 0;
};

struct ShortcutMatch {
    ShortcutAction action = ShortcutAction::none;
    int tabIndex = -1; // for switchToTab: 0 for the first tab
    bool consumed = false; // the key stops here and does not reach its widget

    friend bool operator==(const ShortcutMatch &, const ShortcutMatch &) = default;
};

// The rules of the three ways keys arrive: the key monitor of the application's own windows
// (panel and other windows), and the global monitor of keys sent to other applications, which
// runs only while the panel is expanded (the caller checks that) and repeats a subset of the
// rows, never clear or copy: keys meant for another application must not wipe a terminal or
// the clipboard.
ShortcutMatch match(const KeyPress &press, KeySource source, KeyFocus focus);

// Whether the shortcuts take the key, so that it does not reach the focused widget: Super keys
// and the Ctrl+Shift keys that stand for them go to the shortcuts first, and only those that a
// row takes stop there. The terminal leaves these to the shortcuts and claims every other key.
bool isShortcut(const KeyPress &press, KeySource source, KeyFocus focus);

// Keys that only change what other keys do (Shift, Control, Super, the locks, ...): alone they
// reach no shell and no text field, and make no chord.
bool isModifierKey(int key);

// The text a key produces without modifiers other than Shift, as the rows name keys: a lower-case
// letter, an upper-case one with Shift, a symbol as Qt reports it; empty for keys without text.
QString characters(int key, bool shift);

} // namespace wendlark::ShortcutTable
