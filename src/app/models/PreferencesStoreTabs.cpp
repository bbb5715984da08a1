/*
 * Keeps the panel's pin under its own key while its frame and dock go into the record through
 * storeRecord, and the notes tab as the text "open" or "shown", with closed stored as no key at
 * all. restoreTabOptions only reads; the setters store as values change.
 */
#include "models/PreferencesStore.h"

#include "base/AssignIfChanged.h"
#include "models/SettingsKeys.h"
#include "models/SettingsSnapshot.h"
#include "services/SettingsFile.h"

#include <QSettings>

#include <utility>

namespace wendlark {

namespace {

using namespace Qt::StringLiterals;

QString notesTabText(PreferencesStore::NotesTabState state)
{
    // closed maps to empty text; it is never written.
    switch (state) {
    case PreferencesStore::NotesTabState::open: return u"open"_s;
    case PreferencesStore::NotesTabState::shown: return u"shown"_s;
    case PreferencesStore::NotesTabState::closed: break;
    }
    return {};
}

} // namespace

void PreferencesStore::restoreTabOptions()
{
    // Read, not stored back: a file without these keys loads unchanged.
    assignIfChanged(this, m_newTabsInActiveDirectory,
                    SettingsFile::readBool(m_settings, SettingsKeys::newTabsInActiveDirectory, true),
                    &PreferencesStore::newTabsInActiveDirectoryChanged);
    // The pin is read here, not with the record in restorePanel.
    m_panel.isPinned = SettingsFile::readBool(m_settings, SettingsKeys::panelPinned, false);
    const QString notes = m_settings.value(SettingsKeys::notesTab).toString();
    // Empty or unknown text reads as closed.
    m_notesTab = notes == notesTabText(NotesTabState::shown) ? NotesTabState::shown
               : notes == notesTabText(NotesTabState::open)  ? NotesTabState::open
                                                             : NotesTabState::closed;
}

void PreferencesStore::setNewTabsInActiveDirectory(bool v)
{
    assignIfChanged(this, m_newTabsInActiveDirectory, v,
                    &PreferencesStore::newTabsInActiveDirectoryChanged);
    storeValue(SettingsKeys::newTabsInActiveDirectory, v);
}

void PreferencesStore::restorePanel(const SettingsSnapshot &snapshot)
{
    m_panel.expandedSize = snapshot.expandedSize;
    m_panel.panelPosition = snapshot.panelPosition;
    // Reset first: a snapshot lacking the edge or the offset leaves no earlier dock behind.
    m_panel.dock.reset();
    if (snapshot.dockedEdge && snapshot.pillEdgeOffset)
        m_panel.dock = StoredPanel::Dock{*snapshot.dockedEdge, *snapshot.pillEdgeOffset};
}

void PreferencesStore::storePanel(const StoredPanel &v)
{
    // Example: toggling only isPinned writes the pin key and skips storeRecord.
    const StoredPanel before = std::exchange(m_panel, v);
    if (before.isPinned != v.isPinned)
        storeValue(SettingsKeys::panelPinned, v.isPinned);
    if (before.expandedSize != v.expandedSize || before.panelPosition != v.panelPosition
        || before.dock != v.dock)
        storeRecord();
}

void PreferencesStore::setNotesTab(NotesTabState v)
{
    // Unlike setNewTabsInActiveDirectory, the same state stores nothing.
    if (std::exchange(m_notesTab, v) == v)
        return;
    if (v != NotesTabState::closed) {
        storeValue(SettingsKeys::notesTab, notesTabText(v));
        return;
    }
    // Closed, the key goes, as a file from before the key had it.
    m_settings.remove(SettingsKeys::notesTab);
    // The removal reaches the disk on a later turn.
    writeSoon();
}

} // namespace wendlark
