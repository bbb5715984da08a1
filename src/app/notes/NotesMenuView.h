#pragma once

#include "models/Note.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QScrollArea;

namespace wendlark {

class NotesStore;
class PanelStore;
class PreferencesStore;
class NoteMenuItem;
class NotesSeparator;

// The notes tab's band of notes: a grid of cards or a list of rows, as the state's view mode
// says, in the list's order. A change of the list updates the items in place: a changed note's
// card or row is redrawn and moved to its new place, and only an added or deleted note adds or
// removes an item, so a key typed into a note costs the same however many notes there are. The band's
// height follows its measured content within fixed bounds and it scrolls; when the content runs past the
// band a fade with a chevron hints at more.
class NotesMenuView : public QWidget {
    Q_OBJECT

public:
    NotesMenuView(NotesStore &notes, PanelStore &panel, const PreferencesStore &preferences,
                  QWidget *parent = nullptr);

    QList<NoteMenuItem *> items() const { return m_items; }
    std::optional<QUuid> hoveredNoteID() const { return m_hovered; }
    qreal contentHeight() const { return m_contentHeight; }
    bool fadeShown() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // The list's separators, one between each two rows.
    QList<NotesSeparator *> separators() const { return m_separators; }

signals:
    void deleteRequested(const wendlark::Note &note);
    // The band took another height (its content grew past a bound or the view mode changed).
    void bandHeightChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void followNotes();
    NoteMenuItem *makeItem(const Note &note);
    void syncSeparators();
    void layoutContent();
    void applyTheme();
    void setContentHeight(qreal height);

    NotesStore &m_notes;
    PanelStore &m_panel;
    const PreferencesStore &m_preferences;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QWidget *m_fade;
    QList<NoteMenuItem *> m_items;
    QList<NotesSeparator *> m_separators;
    std::optional<QUuid> m_hovered;
    qreal m_contentHeight = 0;
};

} // namespace wendlark
