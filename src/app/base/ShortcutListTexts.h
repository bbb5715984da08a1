#pragma once

#include <QList>
#include <QString>

// The texts of the keyboard shortcuts list in the settings: a fixed reference card, written for
// this platform (Super where the keys are the Command keys), not derived from the handlers.
namespace wendlark::ShortcutListTexts {

struct Entry {
    QString key;
    QString action;

    friend bool operator==(const Entry &, const Entry &) = default;
};

// The terminal's shortcuts, in display order.
QList<Entry> terminalEntries();
// The notes editor's shortcuts, in display order.
QList<Entry> notesEntries();
// The line under both tables.
QString footnote();
// The key that quits, as the settings' Quit row and the tray menu show it.
QString quitKey();

} // namespace wendlark::ShortcutListTexts
