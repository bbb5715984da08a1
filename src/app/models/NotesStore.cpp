#include "models/NotesStore.h"

#include "models/NoteDraft.h"
#include "models/NotesKeptFile.h"
#include "services/SettingsFile.h"

#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace wendlark {

namespace {

const QString listKey = NotesStore::notesListKey();
const QString legacyKey = QStringLiteral("Wendlark.Notes");
const QString migratedKey = QStringLiteral("Wendlark.NotesLegacyMigrated");
const QString viewModeKey = QStringLiteral("Wendlark.NotesViewMode");
const QString draftKey = NotesStore::notesDraftKey();

// A value that is not data (a text, or one the store could not load) is as unreadable as
// broken JSON.
template <typename T, typename Decode>
std::optional<T> readData(const QSettings &settings, const QString &key, Decode decode)
{
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return decode(value.toByteArray());
}

} // namespace

QString NotesStore::notesListKey()
{
    return QStringLiteral("Wendlark.NotesList");
}

QString NotesStore::notesDraftKey()
{
    return QStringLiteral("Wendlark.NotesDraft");
}

NotesStore::NotesStore(QSettings &settings, std::function<QDateTime()> now, QObject *parent)
    : QObject(parent), m_settings(settings), m_now(std::move(now))
{
    load();
}

void NotesStore::load()
{
    QSettings &settings = m_settings;
    m_Notes = settings.value(legacyKey).toString();
    if (settings.contains(listKey)) {
        if (auto notes = readData<QList<Note>>(settings, listKey, Note::decodeList))
            m_notes = *notes;
        else
            SettingsFile::keepUnreadable(settings, listKey);
    }
    m_notesViewMode = notesViewModeFromRaw(settings.value(viewModeKey).toString());
    if (settings.contains(draftKey)) {
        // Restored as it was typed, without saving: its title is blank, so there is nothing to save.
        if (auto draft = readData<NoteDraft>(settings, draftKey, NoteDraft::decode)) {
            m_draftTitle = draft->title;
            m_draftContent = draft->content;
            m_editingNoteID = draft->editingNoteID;
            m_keptDraft = settings.value(draftKey).toByteArray();
        } else {
            SettingsFile::keepUnreadable(settings, draftKey);
            m_keptDraft = QByteArray();
        }
    }
    takeBackKeptNotes();
}

void NotesStore::takeBackKeptNotes()
{
    const QList<NotesKeptFile::Found> found = NotesKeptFile::read(m_settings.fileName());
    if (found.isEmpty())
        return;
    m_keptAside = true;
    QList<Note> notes = m_notes;
    for (const NotesKeptFile::Found &kept : found)
        notes = NotesKeptFile::mergeNewer(notes, kept.contents.notes);
    if (notes != m_notes) {
        commitNotes(notes);
        sortNotesNewestFirst();
    }
    // A draft has no time of its own: the newest kept one wins when it was kept after the
    // settings were last written.
    const auto newest = std::max_element(found.cbegin(), found.cend(), [](const auto &a, const auto &b) {
        return a.writtenAt < b.writtenAt;
    });
    const QFileInfo settingsFile(m_settings.fileName());
    if (!newest->contents.draft
        || (settingsFile.exists() && newest->writtenAt < settingsFile.lastModified()))
        return;
    const std::optional<NoteDraft> draft = NoteDraft::decode(*newest->contents.draft);
    if (!draft)
        return;
    m_draftTitle = draft->title;
    m_draftContent = draft->content;
    m_editingNoteID = draft->editingNoteID;
    keepDraft();
}

std::optional<QString> NotesStore::keepAside()
{
    const NoteDraft draft{m_draftTitle, m_draftContent, m_editingNoteID};
    const NotesKeptFile::Contents contents{
        m_notes, draft.needsKeeping() ? std::optional(draft.encode()) : std::nullopt};
    m_keptAside = true;
    return NotesKeptFile::write(m_settings.fileName(), contents);
}

void NotesStore::settingsWritten()
{
    if (!m_keptAside)
        return;
    NotesKeptFile::removeAll(m_settings.fileName());
    m_keptAside = false;
}

void NotesStore::setNotes(const QString &v)
{
    m_Notes = v;
    emit NotesChanged();
    m_settings.setValue(legacyKey, v);
    emit stored();
}

void NotesStore::setNotesList(const QList<Note> &v)
{
    commitNotes(v);
}

void NotesStore::setNotesViewMode(NotesViewMode v)
{
    m_notesViewMode = v;
    emit notesViewModeChanged();
    m_settings.setValue(viewModeKey, rawValue(v));
    emit stored();
}

void NotesStore::setEditingNoteID(const std::optional<QUuid> &v)
{
    m_editingNoteID = v;
    emit editingNoteIDChanged();
    keepDraft();
}

void NotesStore::setDraftTitle(const QString &v)
{
    m_draftTitle = v;
    emit draftTitleChanged();
    autosaveDraftIfNeeded();
    keepDraft();
}

void NotesStore::setDraftContent(const QString &v)
{
    m_draftContent = v;
    emit draftContentChanged();
    autosaveDraftIfNeeded();
    keepDraft();
}

void NotesStore::startNewNoteDraft()
{
    setEditingNoteID(std::nullopt);
    setDraftTitle(QString());
    setDraftContent(QString());
}

void NotesStore::openNoteForEditing(const QUuid &id)
{
    const auto it = std::find_if(m_notes.cbegin(), m_notes.cend(),
                                 [&](const Note &note) { return note.id == id; });
    if (it == m_notes.cend())
        return;
    const Note note = *it;
    // Loading is no edit: the note keeps its time and its place in the list.
    m_editingNoteID = id;
    emit editingNoteIDChanged();
    m_draftTitle = note.title;
    emit draftTitleChanged();
    m_draftContent = note.content;
    emit draftContentChanged();
    keepDraft();
}

void NotesStore::deleteNote(const QUuid &id)
{
    QList<Note> notes = m_notes;
    notes.removeIf([&](const Note &note) { return note.id == id; });
    commitNotes(notes);
    if (m_editingNoteID == id)
        startNewNoteDraft();
}

void NotesStore::saveDraftNote()
{
    const QString title = m_draftTitle.trimmed();
    if (title.isEmpty())
        return;
    QList<Note> notes = m_notes;
    const auto it = std::find_if(notes.begin(), notes.end(), [&](const Note &note) {
        return m_editingNoteID && note.id == *m_editingNoteID;
    });
    if (it != notes.end()) {
        if (it->title == title && it->content == m_draftContent)
            return;
        it->title = title;
        it->content = m_draftContent;
        it->updatedAt = m_now();
        commitNotes(notes);
    } else {
        const Note note{QUuid::createUuid(), title, m_draftContent, m_now()};
        notes.prepend(note);
        commitNotes(notes);
        setEditingNoteID(note.id);
    }
    sortNotesNewestFirst();
}

void NotesStore::autosaveDraftIfNeeded()
{
    if (!m_draftTitle.trimmed().isEmpty())
        saveDraftNote();
}

void NotesStore::migrateLegacyNoteIfNeeded()
{
    QSettings &settings = m_settings;
    if (SettingsFile::readBool(settings, migratedKey, false))
        return;
    // Set before the text is looked at: a blank text counts as migrated too.
    settings.setValue(migratedKey, true);
    emit stored();
    const auto title = Note::legacyTitle(m_Notes);
    if (!title)
        return;
    QList<Note> notes = m_notes;
    notes.prepend(Note{QUuid::createUuid(), *title, m_Notes, m_now()});
    commitNotes(notes);
}

void NotesStore::commitNotes(const QList<Note> &notes)
{
    m_notes = notes;
    // Written before anyone hears of it, so whatever a listener does, the store holds the list.
    m_settings.setValue(listKey, Note::encodeList(m_notes));
    emit stored();
    emit notesChanged();
}

void NotesStore::sortNotesNewestFirst()
{
    QList<Note> notes = m_notes;
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note &a, const Note &b) { return a.updatedAt > b.updatedAt; });
    if (notes != m_notes)
        commitNotes(notes);
}

void NotesStore::keepDraft()
{
    const NoteDraft draft{m_draftTitle, m_draftContent, m_editingNoteID};
    const std::optional<QByteArray> wanted =
        draft.needsKeeping() ? std::optional(draft.encode()) : std::nullopt;
    if (wanted == m_keptDraft)
        return;
    if (wanted)
        m_settings.setValue(draftKey, *wanted);
    else
        m_settings.remove(draftKey);
    m_keptDraft = wanted;
    emit stored();
}

} // namespace wendlark
