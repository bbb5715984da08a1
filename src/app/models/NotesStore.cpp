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
    const auto it = std::find_if(m_notes.cbegin(), m_notes.cend(), [&](const Note &note) {
        return m_editingNoteID && note.id == *m_editingNoteID;
    });
    if (it != m_notes.cend()) {
        if (it->title == title && it->content == m_draftContent)
            return;
        // Changed where it stands and moved once to its place: a key typed into one note copies
        // none of the others, however many there are.
        const qsizetype index = it - m_notes.cbegin();
        Note &note = m_notes[index];
        note.title = title;
        note.content = m_draftContent;
        note.updatedAt = m_now();
        const QUuid id = note.id;
        const std::optional<qsizetype> place = placeAfterEdit(index);
        commitNotes(m_notes, place ? std::optional(NoteSaved{id, index, *place}) : std::nullopt, true);
    } else {
        QList<Note> notes = m_notes;
        const Note note{QUuid::createUuid(), title, m_draftContent, m_now()};
        notes.prepend(note);
        commitNotes(notes);
        setEditingNoteID(note.id);
        sortNotesNewestFirst();
    }
}

std::optional<qsizetype> NotesStore::placeAfterEdit(qsizetype index)
{
    if (!m_sorted) {
        // Once, after a list came from elsewhere: a stable sort of it all, as every save sorts.
        std::stable_sort(m_notes.begin(), m_notes.end(),
                         [](const Note &a, const Note &b) { return a.updatedAt > b.updatedAt; });
        m_sorted = true;
        return std::nullopt;
    }
    // The others stand sorted: past the older notes before it, or past the newer ones after it (a
    // clock set back). Notes of its own time keep their order around it, as a stable sort keeps it.
    const QDateTime at = m_notes.at(index).updatedAt;
    qsizetype place = index;
    while (place > 0 && m_notes.at(place - 1).updatedAt < at)
        --place;
    if (place == index) {
        while (place + 1 < m_notes.size() && m_notes.at(place + 1).updatedAt > at)
            ++place;
    }
    if (place != index)
        m_notes.move(index, place);
    return place;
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

void NotesStore::commitNotes(const QList<Note> &notes, const std::optional<NoteSaved> &saved,
                             bool sorted)
{
    m_notes = notes;
    m_lastSaved = saved;
    m_sorted = sorted;
    // Written before anyone hears of it, so whatever a listener does, the store holds the list.
    m_preferences.storeNotesList(m_notes, saved);
    emit notesChanged();
}

void NotesStore::sortNotesNewestFirst()
{
    QList<Note> notes = m_notes;
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note &a, const Note &b) { return a.updatedAt > b.updatedAt; });
    if (notes != m_notes)
        commitNotes(notes, std::nullopt, true);
    else
        m_sorted = true;
}

void NotesStore::keepDraft()
{
    const NoteDraft draft{m_draftTitle, m_draftContent, m_editingNoteID};
    m_preferences.storeNoteDraft(draft.needsKeeping() ? std::optional(draft) : std::nullopt);
}

} // namespace wendlark
