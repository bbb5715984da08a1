#include "models/PreferencesStore.h"

#include "base/AssignIfChanged.h"
#include "models/SettingsKeys.h"
#include "services/SettingsFile.h"

#include <QSettings>

#include <utility>

namespace wendlark {

namespace {

using namespace Qt::StringLiterals;

QString notesTabText(PreferencesStore::NotesTabState state)
{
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
    m_panelPinned = SettingsFile::readBool(m_settings, SettingsKeys::panelPinned, false);
    const QString notes = m_settings.value(SettingsKeys::notesTab).toString();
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

void PreferencesStore::setPanelPinned(bool v)
{
    if (std::exchange(m_panelPinned, v) != v)
        storeValue(SettingsKeys::panelPinned, v);
}

void PreferencesStore::setNotesTab(NotesTabState v)
{
    if (std::exchange(m_notesTab, v) == v)
        return;
    if (v != NotesTabState::closed) {
        storeValue(SettingsKeys::notesTab, notesTabText(v));
        return;
    }
    // Closed, the key goes, as a file from before the key had it.
    m_settings.remove(SettingsKeys::notesTab);
    writeSoon();
}

} // namespace wendlark
