#include "state/LarkState.h"

#include "models/NoteDraft.h"

#include <QSettings>

#include <algorithm>

// The notes store: the list, the shared draft that saves itself on every assignment, the view
// mode, the notes tab's flags and the one-time move of the single note of older versions.

namespace wendlark {

namespace {

const QString listKey = QStringLiteral("Wendlark.NotesList");
const QString legacyKey = QStringLiteral("Wendlark.Notes");
const QString migratedKey = QStringLiteral("Wendlark.NotesLegacyMigrated");
const QString viewModeKey = QStringLiteral("Wendlark.NotesViewMode");
const QString draftKey = QStringLiteral("Wendlark.NotesDraft");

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

void LarkState::loadNotes()
{
    QSettings &settings = *m_env.settings;
    m_Notes = settings.value(legacyKey).toString();
    if (settings.contains(listKey)) {
        if (auto notes = readData<QList<Note>>(settings, listKey, Note::decodeList))
            m_notes = *notes;
        else
            keepUnreadable(listKey);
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
            keepUnreadable(draftKey);
            m_keptDraft = QByteArray();
        }
    }
}

void LarkState::setShowNotes(bool v)
{
    m_showNotes = v;
    emit showNotesChanged();
}

void LarkState::setNotesTabActive(bool v)
{
    m_notesTabActive = v;
    emit notesTabActiveChanged();
}

void LarkState::setNotesTabOpen(bool v)
{
    m_notesTabOpen = v;
    emit notesTabOpenChanged();
}

void LarkState::setNotesMenuCollapsed(bool v)
{
    m_notesMenuCollapsed = v;
    emit notesMenuCollapsedChanged();
}

void LarkState::setNotes(const QString &v)
{
    m_Notes = v;
    emit NotesChanged();
    m_env.settings->setValue(legacyKey, v);
}

void LarkState::setNotesList(const QList<Note> &v)
{
    commitNotes(v);
}

void LarkState::setNotesViewMode(NotesViewMode v)
{
    m_notesViewMode = v;
    emit notesViewModeChanged();
    m_env.settings->setValue(viewModeKey, rawValue(v));
}

void LarkState::setEditingNoteID(const std::optional<QUuid> &v)
{
    m_editingNoteID = v;
    emit editingNoteIDChanged();
    keepDraft();
}

void LarkState::setDraftTitle(const QString &v)
{
    m_draftTitle = v;
    emit draftTitleChanged();
    autosaveDraftIfNeeded();
    keepDraft();
}

void LarkState::setDraftContent(const QString &v)
{
    m_draftContent = v;
    emit draftContentChanged();
    autosaveDraftIfNeeded();
    keepDraft();
}

void LarkState::openNotesTab()
{
    setNotesTabActive(true);
    setNotesTabOpen(true);
    setHelpTabActive(false);
    migrateLegacyNoteIfNeeded();
}

void LarkState::closeNotesTab()
{
    setNotesTabActive(false);
    setNotesTabOpen(false);
}

void LarkState::startNewNoteDraft()
{
    setEditingNoteID(std::nullopt);
    setDraftTitle(QString());
    setDraftContent(QString());
}

void LarkState::openNoteForEditing(const QUuid &id)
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

void LarkState::deleteNote(const QUuid &id)
{
    QList<Note> notes = m_notes;
    notes.removeIf([&](const Note &note) { return note.id == id; });
    commitNotes(notes);
    if (m_editingNoteID == id)
        startNewNoteDraft();
}

void LarkState::saveDraftNote()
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
        it->updatedAt = m_env.now();
        commitNotes(notes);
    } else {
        const Note note{QUuid::createUuid(), title, m_draftContent, m_env.now()};
        notes.prepend(note);
        commitNotes(notes);
        setEditingNoteID(note.id);
    }
    sortNotesNewestFirst();
}

void LarkState::autosaveDraftIfNeeded()
{
    if (!m_draftTitle.trimmed().isEmpty())
        saveDraftNote();
}

void LarkState::migrateLegacyNoteIfNeeded()
{
    QSettings &settings = *m_env.settings;
    if (settings.value(migratedKey).toBool())
        return;
    // Set before the text is looked at: a blank text counts as migrated too.
    settings.setValue(migratedKey, true);
    const auto title = Note::legacyTitle(m_Notes);
    if (!title)
        return;
    QList<Note> notes = m_notes;
    notes.prepend(Note{QUuid::createUuid(), *title, m_Notes, m_env.now()});
    commitNotes(notes);
}

void LarkState::commitNotes(const QList<Note> &notes)
{
    m_notes = notes;
    // Written before anyone hears of it, so whatever a listener does, the store holds the list.
    m_env.settings->setValue(listKey, Note::encodeList(m_notes));
    emit notesChanged();
}

void LarkState::sortNotesNewestFirst()
{
    QList<Note> notes = m_notes;
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note &a, const Note &b) { return a.updatedAt > b.updatedAt; });
    if (notes != m_notes)
        commitNotes(notes);
}

void LarkState::keepDraft()
{
    const NoteDraft draft{m_draftTitle, m_draftContent, m_editingNoteID};
    const std::optional<QByteArray> wanted =
        draft.needsKeeping() ? std::optional(draft.encode()) : std::nullopt;
    if (wanted == m_keptDraft)
        return;
    if (wanted)
        m_env.settings->setValue(draftKey, *wanted);
    else
        m_env.settings->remove(draftKey);
    m_keptDraft = wanted;
}

} // namespace wendlark
