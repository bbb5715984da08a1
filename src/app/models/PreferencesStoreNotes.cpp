#include "models/PreferencesStore.h"

#include "models/SettingsKeys.h"
#include "services/SettingsFile.h"

#include <QFileInfo>
#include <QSettings>

// The notes' stored parts and the tabs' snapshots: read whole or kept aside, written as given.

namespace wendlark {

namespace {

// A value that is not data (a text, or one the store could not load) is as unreadable as
// broken JSON.
template<typename T, typename Decode>
std::optional<T> readData(const QSettings &settings, const QString &key, Decode decode)
{
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return decode(value.toByteArray());
}

} // namespace

void PreferencesStore::loadNotes()
{
    m_legacyNote = m_settings.value(SettingsKeys::legacyNote).toString();
    m_legacyNoteMigrated = SettingsFile::readBool(m_settings, SettingsKeys::legacyNoteMigrated, false);
    const QString listKey = SettingsKeys::notesList;
    if (m_settings.contains(listKey)) {
        if (auto notes = readData<QList<Note>>(m_settings, listKey, Note::decodeList))
            m_notesList = *notes;
        else
            SettingsFile::keepUnreadable(m_settings, listKey);
    }
    m_notesViewMode = notesViewModeFromRaw(m_settings.value(SettingsKeys::notesViewMode).toString());
    const QString draftKey = SettingsKeys::notesDraft;
    if (m_settings.contains(draftKey)) {
        if (auto draft = readData<NoteDraft>(m_settings, draftKey, NoteDraft::decode)) {
            m_noteDraft = draft;
            m_storedDraft = m_settings.value(draftKey).toByteArray();
        } else {
            SettingsFile::keepUnreadable(m_settings, draftKey);
            m_storedDraft = QByteArray();
        }
    }
    m_keptNotes = NotesKeptFile::read(m_settings.fileName());
    m_keptAside = !m_keptNotes.isEmpty();
}

void PreferencesStore::setLegacyNote(const QString &v)
{
    m_legacyNote = v;
    storeValue(SettingsKeys::legacyNote, v);
}

void PreferencesStore::setLegacyNoteMigrated()
{
    m_legacyNoteMigrated = true;
    storeValue(SettingsKeys::legacyNoteMigrated, true);
}

void PreferencesStore::setNotesList(const QList<Note> &v)
{
    m_notesList = v;
    storeValue(SettingsKeys::notesList, Note::encodeList(v));
}

void PreferencesStore::setNotesViewMode(NotesViewMode v)
{
    m_notesViewMode = v;
    storeValue(SettingsKeys::notesViewMode, rawValue(v));
}

void PreferencesStore::setNoteDraft(const std::optional<NoteDraft> &v)
{
    const std::optional<QByteArray> wanted = v ? std::optional(v->encode()) : std::nullopt;
    m_noteDraft = v;
    if (wanted == m_storedDraft)
        return;
    m_storedDraft = wanted;
    if (wanted) {
        storeValue(SettingsKeys::notesDraft, *wanted);
    } else {
        m_settings.remove(SettingsKeys::notesDraft);
        writeSoon();
    }
}

QDateTime PreferencesStore::fileModified() const
{
    const QFileInfo file(m_settings.fileName());
    return file.exists() ? file.lastModified() : QDateTime();
}

std::optional<QByteArray> PreferencesStore::sessionSnapshots() const
{
    const QVariant stored = m_settings.value(SettingsKeys::sessionSnapshots);
    if (!stored.isValid())
        return std::nullopt;
    return stored.toByteArray();
}

void PreferencesStore::setSessionSnapshots(const QByteArray &encoded)
{
    storeValue(SettingsKeys::sessionSnapshots, encoded);
    writeNow();
}

void PreferencesStore::keepUnreadableSessionSnapshots()
{
    SettingsFile::keepUnreadable(m_settings, SettingsKeys::sessionSnapshots);
    writeSoon();
}

} // namespace wendlark
