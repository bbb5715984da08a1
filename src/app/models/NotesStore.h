#pragma once

#include "models/Note.h"
#include "models/NotesKeptFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace wendlark {

class PreferencesStore;

// The notes: the list, the shared draft that saves itself on every assignment, the view mode and
// the one-time move of the single note of older versions. Their one owner: the preferences store
// only writes them (each change at once) and reads them for the start, keeping aside what it
// cannot read. Main thread only.
class NotesStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Notes READ Notes WRITE setNotes NOTIFY NotesChanged)
    Q_PROPERTY(QList<wendlark::Note> notes READ notes WRITE setNotesList NOTIFY notesChanged)
    Q_PROPERTY(wendlark::NotesViewMode notesViewMode READ notesViewMode WRITE setNotesViewMode NOTIFY
                   notesViewModeChanged)
    Q_PROPERTY(std::optional<QUuid> editingNoteID READ editingNoteID WRITE setEditingNoteID NOTIFY
                   editingNoteIDChanged)
    Q_PROPERTY(QString draftTitle READ draftTitle WRITE setDraftTitle NOTIFY draftTitleChanged)
    Q_PROPERTY(QString draftContent READ draftContent WRITE setDraftContent NOTIFY draftContentChanged)

public:
    static constexpr int maxNoteLines = 1000;

    // Loads what `preferences` holds, with the notes an earlier run had to keep aside; `now` is
    // the wall clock notes are saved at.
    NotesStore(PreferencesStore &preferences, std::function<QDateTime()> now, QObject *parent = nullptr);
    // That clock: a note's age is shown against it.
    QDateTime now() const { return m_now(); }

    // The single note of older versions.
    QString Notes() const { return m_Notes; }
    void setNotes(const QString &v); // stored
    QList<Note> notes() const { return m_notes; }
    void setNotesList(const QList<Note> &v); // stored
    NotesViewMode notesViewMode() const { return m_notesViewMode; }
    void setNotesViewMode(NotesViewMode v); // stored
    std::optional<QUuid> editingNoteID() const { return m_editingNoteID; }
    void setEditingNoteID(const std::optional<QUuid> &v);
    // Every assignment of the draft, also of an equal value, saves a titled draft into the list
    // and keeps a title-less one under a key of its own.
    QString draftTitle() const { return m_draftTitle; }
    void setDraftTitle(const QString &v);
    QString draftContent() const { return m_draftContent; }
    void setDraftContent(const QString &v);

    // What the last change of the list was when it only saved one note again (typing into it);
    // none after any other change.
    std::optional<NoteSaved> lastSaved() const { return m_lastSaved; }

    void startNewNoteDraft();
    // Loads a note into the draft without saving; an id that names no note changes nothing.
    void openNoteForEditing(const QUuid &id);
    void deleteNote(const QUuid &id);
    void saveDraftNote();
    // Once: the older versions' single note becomes the first note of the list.
    void migrateLegacyNoteIfNeeded();
    bool legacyNoteMigrated() const { return m_legacyNoteMigrated; }

signals:
    void NotesChanged();
    void notesChanged();
    void notesViewModeChanged();
    void editingNoteIDChanged();
    void draftTitleChanged();
    void draftContentChanged();

private:
    void load();
    // Notes kept while the settings could not be written that are newer than what they hold.
    void takeBackKeptNotes(const QList<NotesKeptFile::Found> &found);
    void autosaveDraftIfNeeded();
    // `saved` says the change only saved that note again; `sorted` that the list stands newest first.
    void commitNotes(const QList<Note> &notes, const std::optional<NoteSaved> &saved = std::nullopt,
                     bool sorted = false);
    void sortNotesNewestFirst();
    // Moves the note at `index`, just saved, to where sorting the list newest first puts it, and
    // returns that place; none when the whole list had to be sorted (the others moved too).
    std::optional<qsizetype> placeAfterEdit(qsizetype index);
    void keepDraft();

    PreferencesStore &m_preferences;
    std::function<QDateTime()> m_now;
    QString m_Notes;
    bool m_legacyNoteMigrated = false;
    QList<Note> m_notes;
    NotesViewMode m_notesViewMode = NotesViewMode::list;
    std::optional<QUuid> m_editingNoteID;
    QString m_draftTitle;
    QString m_draftContent;
    std::optional<NoteSaved> m_lastSaved;
    // Whether the list is known to stand newest first: then a saved note only moves past its
    // neighbours, without looking at the rest.
    bool m_sorted = false;
};

} // namespace wendlark

Q_DECLARE_METATYPE(wendlark::NotesViewMode)
