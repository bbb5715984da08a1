#include "base/ShortcutTable.h"

#include <QStringView>

#include <array>
#include <optional>

namespace wendlark::ShortcutTable {

namespace {

enum class ShiftRule {
    any,
    forbidden,
    requiredForFirstKey, // "[" needs Shift, "{" carries its own
};

// One row: either characters (any one of them matches) or a key for the keys without text.
struct Row {
    QStringView keys;
    int qtKey;
    ShiftRule shift;
    ShortcutAction action;
    bool global; // repeated for keys sent to other applications
};

using A = ShortcutAction;
using S = ShiftRule;

// In the order they are tried; the first match wins. Rows with characters come first: arrow and
// page keys produce no characters, so they reach the rows by key only when no character row
// matched.
constexpr std::array<Row, 29> rows = {{
    {u"+=", 0, S::any, A::zoomIn, true},
    {u"-", 0, S::any, A::zoomOut, true},
    {u"0", 0, S::any, A::resetFontSize, true},
    {u"t", 0, S::forbidden, A::newTab, true},
    {u"w", 0, S::forbidden, A::closeTab, false},
    {u"[{", 0, S::requiredForFirstKey, A::previousTab, true},
    {u"]}", 0, S::requiredForFirstKey, A::nextTab, true},
    {u"kl", 0, S::any, A::clearTerminal, false},
    {u"v", 0, S::any, A::paste, false},
    {u"c", 0, S::any, A::copy, false},
    {u"x", 0, S::any, A::cut, false},
    {u"a", 0, S::forbidden, A::selectAll, false},
    {u"z", 0, S::any, A::sendUndo, false},
    {u"n", 0, S::any, A::toggleNotes, false},
    {u"h", 0, S::any, A::toggleHelp, false},
    {u",", 0, S::any, A::toggleSettings, true},
    {u"q", 0, S::any, A::quit, false},
    {u"f", 0, S::forbidden, A::toggleFind, true},
    {u"g", 0, S::forbidden, A::findNext, true},
    {u"G", 0, S::any, A::findPrevious, true},
    {u"123456789", 0, S::any, A::switchToTab, true},
    {u"e", 0, S::any, A::nextTab, true},
    {u"E", 0, S::any, A::previousTab, true},
    {{}, Qt::Key_Up, S::any, A::scrollLineUp, true},
    {{}, Qt::Key_Down, S::any, A::scrollLineDown, true},
    {{}, Qt::Key_PageUp, S::any, A::scrollPageUp, true},
    {{}, Qt::Key_PageDown, S::any, A::scrollPageDown, true},
    {{}, Qt::Key_Home, S::any, A::scrollToTop, true},
    {{}, Qt::Key_End, S::any, A::scrollToBottom, true},
}};

struct EditingRow {
    QStringView key;
    ShortcutAction action;
};

constexpr std::array<EditingRow, 6> editingRows = {{
    {u"c", A::editCopy},
    {u"v", A::editPaste},
    {u"x", A::editCut},
    {u"a", A::editSelectAll},
    {u"z", A::editUndo},
    {u"Z", A::editRedo},
}};

// The US layout's shifted symbols and the keys that carry them.
constexpr QStringView shiftedSymbols = u"~!@#$%^&*()_+{}|:\"<>?";
constexpr QStringView unshiftedSymbols = u"`1234567890-=[]\\;',./";

bool isLetterKey(int key)
{
    return key >= Qt::Key_A && key <= Qt::Key_Z;
}

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
    }
}

// The key of the same physical key without Shift.
int unshifted(const KeyPress &press)
{
    if (isLetterKey(press.key))
        return press.key;
    if (press.unshiftedKey != 0)
        return press.unshiftedKey;
    if (press.key > 0 && press.key < 0x80) {
        const qsizetype i = shiftedSymbols.indexOf(QChar(press.key));
        if (i >= 0)
            return unshiftedSymbols.at(i).unicode();
    }
    return press.key;
}


std::optional<ShortcutAction> scrollbackAction(int key)
{
    switch (key) {
    case Qt::Key_PageUp: return A::scrollbackPageUp;
    case Qt::Key_PageDown: return A::scrollbackPageDown;
    case Qt::Key_Home: return A::scrollbackTop;
    case Qt::Key_End: return A::scrollbackBottom;
    default: return std::nullopt;
    }
}

// `alias`: Ctrl+Shift stands for Super, its Shift is held all the same.
bool rowMatches(const Row &row, const QString &chars, bool shift, bool alias)
{
    if (row.keys.isEmpty() || chars.size() != 1)
        return false;
    const qsizetype i = row.keys.indexOf(chars.at(0));
    if (i < 0)
        return false;
    switch (row.shift) {
    case S::any: return true;
    case S::forbidden: return !shift;
    case S::requiredForFirstKey:
        // These rows have no meaning without Shift, so the alias's own Shift serves them.
        return i != 0 || shift || alias;
    }
    return false;
}

std::optional<ShortcutMatch> tableRow(const QString &chars, int key, bool shift, bool alias, bool global)
{
    const bool consumed = !global;
    for (const Row &row : rows) {
        if (global && !row.global)
            continue;
        if (!rowMatches(row, chars, shift, alias))
            continue;
        const int tabIndex = row.action == A::switchToTab ? chars.at(0).digitValue() - 1 : -1;
        return ShortcutMatch{row.action, tabIndex, consumed};
    }
    for (const Row &row : rows) {
        if (global && !row.global)
            continue;
        if (row.qtKey != 0 && row.qtKey == key)
            return ShortcutMatch{row.action, -1, consumed};
    }
    return std::nullopt;
}

std::optional<ShortcutAction> editingAction(const QString &chars)
{
    for (const EditingRow &row : editingRows) {
        if (chars == row.key)
            return row.action;
    }
    return std::nullopt;
}

} // namespace

QString characters(int key, bool shift)
{
    if (isLetterKey(key))
        return QString(QChar(shift ? key : key - Qt::Key_A + 'a'));
    if (key >= 0x20 && key <= 0xff && key != 0x7f)
        return QString(QChar(key));
    return QString();
}

ShortcutMatch match(const KeyPress &press, KeySource source, KeyFocus focus)
{
    // A modifier pressed on its way to a chord types nothing: it must not mark a tab typed-in.
    if (isModifierKey(press.key))
        return {};
    const Qt::KeyboardModifiers mods = press.modifiers;
    const bool super = mods.testFlag(Qt::MetaModifier);
    // Ctrl+Shift stands for Super only for keys meant for us: in another application the same
    // keys are that application's own (Ctrl+Shift+T reopens a browser tab).
    const bool alias = source != KeySource::otherApplication && !super
                    && mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::ShiftModifier)
                    && !mods.testFlag(Qt::AltModifier);
    // Only what reaches the shell makes a tab typed-in: a find field or a note is no reason to ask
    // before closing the tab.
    const ShortcutMatch passOn = source == KeySource::panel && focus == KeyFocus::terminal
                                   ? ShortcutMatch{A::markUserInput, -1, false}
                                   : ShortcutMatch{};
    if (!super && !alias) {
        if (source == KeySource::panel && focus == KeyFocus::terminal
            && (mods & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            if (const std::optional<ShortcutAction> action = scrollbackAction(press.key))
                return ShortcutMatch{*action, -1, true};
        }
        return passOn;
    }

    // The alias stands for Super with the key as it is without Shift.
    const int key = super ? press.key : unshifted(press);
    const bool shift = super && mods.testFlag(Qt::ShiftModifier);
    const QString chars = characters(key, shift);

    const bool global = source == KeySource::otherApplication;
    const bool editing = !global && (source == KeySource::otherOwnWindow || isTextField(focus));
    if (editing) {
        // Ctrl+Shift+Z (redo) and Ctrl+Shift with arrows, Home and End (selection) are the
        // text field's own keys.
        if (alias && (chars == u"z" || isNavigationKey(key)))
            return passOn;
        if (const std::optional<ShortcutAction> action = editingAction(chars))
            return ShortcutMatch{*action, -1, true};
    }

    if (const std::optional<ShortcutMatch> row = tableRow(chars, key, shift, alias, global))
        return *row;
    return alias ? passOn : ShortcutMatch{};
}

bool isShortcut(const KeyPress &press, KeySource source, KeyFocus focus)
{
    return match(press, source, focus).consumed;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch: return true;
    default: return false;
    }
}

} // namespace wendlark::ShortcutTable
