/*
 * Reads the notes' list, draft, legacy note and view mode straight from QSettings, where readData
 * treats a value that is not bytes like bytes that fail to decode. findKeptNotes runs at start: it
 * moves unreadable values aside, caches the draft's stored bytes for later comparison and collects
 * what NotesKeptFile holds. List writes go through m_notesListEncoding and the list interval,
 * while the tabs' snapshots go to disk at once.
 */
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
    // A stored text, for example, gives none here without ever reaching decode.
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return decode(value.toByteArray());
}

} // namespace

void PreferencesStore::findKeptNotes()
{
    // What cannot be read is kept aside now, before the notes' owner writes anything over it.
    const QString listKey = SettingsKeys::notesList;
    // An absent key is not unreadable; only a present value that gives none is kept aside.
    if (m_settings.contains(listKey) && !readData<QList<Note>>(m_settings, listKey, Note::decodeList))
        SettingsFile::keepUnreadable(m_settings, listKey);
    const QString draftKey = SettingsKeys::notesDraft;
    if (m_settings.contains(draftKey)) {
        if (readData<NoteDraft>(m_settings, draftKey, NoteDraft::decode)) {
            // The raw stored bytes, which storeNoteDraft compares against.
            m_storedDraft = m_settings.value(draftKey).toByteArray();
        } else {
            SettingsFile::keepUnreadable(m_settings, draftKey);
            // Empty bytes mark the unreadable draft: a later call with none differs from them, so
            // the key is removed, and any draft whose encoding is not empty is written.
            m_storedDraft = QByteArray();
        }
    }
    m_keptNotes = NotesKeptFile::read(m_settings.fileName());
    m_keptAside = !m_keptNotes.isEmpty();
}

PreferencesStore::StoredNotes PreferencesStore::storedNotes() const
{
    StoredNotes stored;
    stored.legacyNote = m_settings.value(SettingsKeys::legacyNote).toString();
    stored.legacyNoteMigrated = SettingsFile::readBool(m_settings, SettingsKeys::legacyNoteMigrated,
                                                       false);
    // Undecodable bytes read as no notes here; findKeptNotes kept them aside at start.
    stored.notes = readData<QList<Note>>(m_settings, SettingsKeys::notesList, Note::decodeList)
                       .value_or(QList<Note>());
    stored.viewMode = notesViewModeFromRaw(m_settings.value(SettingsKeys::notesViewMode).toString());
    stored.draft = readData<NoteDraft>(m_settings, SettingsKeys::notesDraft, NoteDraft::decode);
    // As found at start, not read again.
    stored.kept = m_keptNotes;
    return stored;
}

void PreferencesStore::storeLegacyNote(const QString &v)
{
    storeValue(SettingsKeys::legacyNote, v);
}

void PreferencesStore::storeLegacyNoteMigrated()
{
    storeValue(SettingsKeys::legacyNoteMigrated, true);
}

void PreferencesStore::storeNotesList(const QList<Note> &v, const std::optional<NoteSaved> &saved)
{
    // The value is in QSettings at once, so storedNotes() reads it back; only the disk write
    // waits.
    m_settings.setValue(SettingsKeys::notesList, m_notesListEncoding.encode(v, saved));
    writeNotesListSoon();
}

void PreferencesStore::storeNotesViewMode(NotesViewMode v)
{
    storeValue(SettingsKeys::notesViewMode, rawValue(v));
}

void PreferencesStore::storeNoteDraft(const std::optional<NoteDraft> &v)
{
    const std::optional<QByteArray> wanted = v ? std::optional(v->encode()) : std::nullopt;
    // Example: with no draft stored and none given, both are none, so nothing is written.
    if (wanted == m_storedDraft)
        return;
    m_storedDraft = wanted;
    if (wanted) {
        storeValue(SettingsKeys::notesDraft, *wanted);
    } else {
        m_settings.remove(SettingsKeys::notesDraft);
        // Removing does not go through storeValue, so the write is asked for here.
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
    // Only an absent key gives none; the tab list decodes the bytes.
    if (!stored.isValid())
        return std::nullopt;
    return stored.toByteArray();
}

void PreferencesStore::setSessionSnapshots(const QByteArray &encoded)
{
    storeValue(SettingsKeys::sessionSnapshots, encoded);
    // Without this, storeValue alone would leave the bytes for a later turn.
    writeNow();
}

void PreferencesStore::keepUnreadableSessionSnapshots()
{
    SettingsFile::keepUnreadable(m_settings, SettingsKeys::sessionSnapshots);
    writeSoon();
}

} // namespace wendlark
