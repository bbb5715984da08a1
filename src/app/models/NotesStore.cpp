#include "models/NotesStore.h"

#include "models/NoteDraft.h"
#include "models/NotesKeptFile.h"
#include "models/PreferencesStore.h"

#include <algorithm>

namespace wendlark {

NotesStore::NotesStore(PreferencesStore &preferences, std::function<QDateTime()> now, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_now(std::move(now))
{
    load();
}

void NotesStore::load()
{
    const PreferencesStore::StoredNotes stored = m_preferences.storedNotes();
    m_Notes = stored.legacyNote;
    m_legacyNoteMigrated = stored.legacyNoteMigrated;
    m_notes = stored.notes;
    m_notesViewMode = stored.viewMode;
    // Restored as it was typed, without saving: its title is blank, so there is nothing to save.
    if (stored.draft) {
        m_draftTitle = stored.draft->title;
        m_draftContent = stored.draft->content;
        m_editingNoteID = stored.draft->editingNoteID;
    }
    takeBackKeptNotes(stored.kept);
}

void NotesStore::takeBackKeptNotes(const QList<NotesKeptFile::Found> &found)
{
    if (found.isEmpty())
        return;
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
    const QDateTime settingsWritten = m_preferences.fileModified();
    if (!newest->contents.draft || (settingsWritten.isValid() && newest->writtenAt < settingsWritten))
        return;
    const std::optional<NoteDraft> draft = NoteDraft::decode(*newest->contents.draft);
    if (!draft)
        return;
    m_draftTitle = draft->title;
    m_draftContent = draft->content;
    m_editingNoteID = draft->editingNoteID;
    keepDraft();
}

void NotesStore::setNotes(const QString &v)
{
    m_Notes = v;
    emit NotesChanged();
    m_preferences.storeLegacyNote(v);
}

void NotesStore::setNotesList(const QList<Note> &v)
{
    commitNotes(v);
}

void NotesStore::setNotesViewMode(NotesViewMode v)
{
    m_notesViewMode = v;
    emit notesViewModeChanged();
    m_preferences.storeNotesViewMode(v);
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
    if (m_legacyNoteMigrated)
        return;
    // Set before the text is looked at: a blank text counts as migrated too.
    m_legacyNoteMigrated = true;
    m_preferences.storeLegacyNoteMigrated();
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
    m_preferences.storeNotesList(m_notes);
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
    m_preferences.storeNoteDraft(draft.needsKeeping() ? std::optional(draft) : std::nullopt);
}

} // namespace wendlark
