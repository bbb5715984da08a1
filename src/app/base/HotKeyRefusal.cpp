/*
 * Decides whether a recorded key press may become the global hot key and, if not, words the
 * reason. It asks the shortcut table what the panel would do with the press, then names the
 * clashing row as the shortcuts list shows it, together with the key text that list gives.
 */
#include "base/HotKeyRefusal.h"

#include "base/ShortcutListTexts.h"

namespace wendlark::HotKeyRefusal {

namespace {

using namespace Qt::StringLiterals;
using ShortcutTable::ShortcutAction;

// The shortcuts list's name of the row that runs `action`; empty for actions the list leaves out.
QString rowAction(ShortcutAction action)
{
    using A = ShortcutAction;
    // Several actions share one row; zoomIn and zoomOut both name "Zoom In / Out". So the text
    // returned here must equal the list entry's action text exactly for rowKey to find the key.
    switch (action) {
    case A::none:
    case A::markUserInput: return QString();
    case A::zoomIn:
    case A::zoomOut: return u"Zoom In / Out"_s;
    case A::resetFontSize: return u"Reset Zoom"_s;
    case A::newTab: return u"New Tab"_s;
    case A::closeTab: return u"Close Tab"_s;
    case A::previousTab:
    case A::nextTab: return u"Previous / Next Tab"_s;
    case A::clearTerminal: return u"Clear Screen"_s;
    case A::paste:
    case A::editPaste: return u"Paste"_s;
    case A::copy: return u"Copy Selection"_s;
    case A::sendUndo: return u"Undo Last Line"_s;
    case A::toggleSettings: return u"Settings"_s;
    case A::toggleFind: return u"Find"_s;
    case A::findNext:
    case A::findPrevious: return u"Find Next / Previous"_s;
    case A::switchToTab: return u"Jump to Tab"_s;
    case A::scrollLineUp:
    case A::scrollLineDown: return u"Scroll One Line"_s;
    case A::scrollPageUp:
    case A::scrollPageDown:
    case A::scrollbackPageUp:
    case A::scrollbackPageDown: return u"Scroll One Page"_s;
    case A::scrollToTop:
    case A::scrollToBottom:
    case A::scrollbackTop:
    case A::scrollbackBottom: return u"Jump to Buffer Start / End"_s;
    case A::editCopy: return u"Copy Selected Text"_s;
    case A::editCut:
    case A::cut: return u"Cut"_s;
    case A::editSelectAll:
    case A::selectAll: return u"Select All"_s;
    case A::editUndo: return u"Undo"_s;
    case A::editRedo: return u"Redo"_s;
    case A::toggleNotes: return u"Notes"_s;
    case A::toggleHelp: return u"Help"_s;
    case A::quit: return u"Quit Wendlark"_s;
    }
    return QString();
}

// The list's key text for the row named `action`, empty when the list has no such row.
QString rowKey(const QString &action)
{
    // Quit's key text is taken from quitKey instead of being searched for in the entry lists.
    if (action == u"Quit Wendlark")
        return ShortcutListTexts::quitKey();
    // Terminal entries are searched before notes entries, and the first entry with that row name
    // wins.
    for (const auto &entries :
         {ShortcutListTexts::terminalEntries(), ShortcutListTexts::notesEntries()}) {
        for (const ShortcutListTexts::Entry &entry : entries) {
            if (entry.action == action)
                return entry.key;
        }
    }
    return QString();
}

} // namespace

QString reason(const ShortcutTable::KeyPress &press)
{
    constexpr Qt::KeyboardModifiers required = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // This check runs before any clash check, so a Shift-only chord is refused for this reason
    // even when it also matches a row.
    if (!(press.modifiers & required))
        return u"A hot key needs Control, Alt or Super"_s;
    // The terminal's rows and the notes editor's: the panel would never see that chord again.
    for (ShortcutTable::KeyFocus focus :
         {ShortcutTable::KeyFocus::terminal, ShortcutTable::KeyFocus::notesEditor}) {
        // Terminal focus is tried first, so a chord taken in both places is reported under the
        // terminal's row.
        const ShortcutAction action =
            ShortcutTable::match(press, ShortcutTable::KeySource::panel, focus).action;
        const QString row = rowAction(action);
        // none and markUserInput map to no row and count as no clash.
        if (row.isEmpty())
            continue;
        const QString key = rowKey(row);
        // Without key text the reason still names the row, as in "Already the shortcut for Paste".
        return key.isEmpty() ? u"Already the shortcut for %1"_s.arg(row)
                             : u"Already the shortcut for %1 (%2)"_s.arg(row, key);
    }
    return QString();
}

} // namespace wendlark::HotKeyRefusal
