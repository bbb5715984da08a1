/*
 * Supplies the fixed strings of the settings' shortcut reference card. Each call builds a fresh
 * list or string from literals. Nothing here reads the shortcut table, so a change to a binding
 * there needs a matching change here.
 */
#include "base/ShortcutListTexts.h"

namespace wendlark::ShortcutListTexts {

using namespace Qt::StringLiterals;

QList<Entry> terminalEntries()
{
    return {
        {u"Ctrl+`"_s, u"Show / Hide Panel"_s},
        {u"Super+T"_s, u"New Tab"_s},
        {u"Super+W"_s, u"Close Tab"_s},
        {u"Super+Shift+[ / ]"_s, u"Previous / Next Tab"_s},
        {u"Super+1\u20139"_s, u"Jump to Tab"_s},
        {u"Super+K"_s, u"Clear Screen"_s},
        {u"Super+F"_s, u"Find"_s},
        {u"Super+G / Super+Shift+G"_s, u"Find Next / Previous"_s},
        {u"Super+C"_s, u"Copy Selection"_s},
        {u"Super+V"_s, u"Paste"_s},
        {u"Super+Z"_s, u"Undo Last Line"_s},
        {u"Super++ / \u2212"_s, u"Zoom In / Out"_s},
        {u"Super+0"_s, u"Reset Zoom"_s},
        {u"Super+\u2191 / \u2193"_s, u"Scroll One Line"_s},
        {u"Super+Home / End"_s, u"Jump to Buffer Start / End"_s},
        {u"Shift+PgUp / PgDn"_s, u"Scroll One Page"_s},
        {u"Shift+Home / End"_s, u"Jump to Buffer Start / End"_s},
        {u"Super+,"_s, u"Settings"_s},
    };
}

QList<Entry> notesEntries()
{
    return {
        {u"Super+C"_s, u"Copy Selected Text"_s},
        {u"Super+V"_s, u"Paste"_s},
        {u"Super+X"_s, u"Cut"_s},
        {u"Super+A"_s, u"Select All"_s},
        {u"Super+Z"_s, u"Undo"_s},
        {u"Super+Shift+Z"_s, u"Redo"_s},
    };
}

QString footnote()
{
    // Find Previous is the exception because the Ctrl+Shift alias drops Shift: Ctrl+Shift+G
    // reaches the table as plain "g" and runs Find Next.
    return u"Ctrl+Shift with the same key works too where the desktop keeps a Super key for "
           u"itself, except for Find Previous. Text fields also keep their usual Ctrl editing "
           u"keys."_s;
}

QString quitKey()
{
    // Matches the table's "q" row, which quits on Super+Q with or without Shift.
    return u"Super+Q"_s;
}

} // namespace wendlark::ShortcutListTexts
