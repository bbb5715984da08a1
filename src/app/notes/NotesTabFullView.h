#pragma once

#include "models/Note.h"
#include "views/controls/LarkSheet.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;


namespace wendlark {

class LarkState;
class NotesEditorView;
class NotesGlyphButton;
class NotesMenuView;
class NotesMotion;
class NotesSeparator;

// The notes tab: a header with the grid/list switch and the menu's fold button, the band of
// notes, the draft's title field and its line-numbered editor, and a round new-note button over
// the editor's corner. It edits the state's one draft and keeps only view state: the note whose
// deletion waits for confirmation.
class NotesTabFullView : public QWidget {
    Q_OBJECT

public:
    static constexpr int headerButtonSize = 24;
    static constexpr int fabSize = 44;
    static constexpr int fabMargin = 16;

    explicit NotesTabFullView(LarkState &state, QWidget *parent = nullptr);

    NotesGlyphButton *gridButton() const { return m_gridButton; }
    NotesGlyphButton *listButton() const { return m_listButton; }
    NotesGlyphButton *collapseButton() const { return m_collapseButton; }
    NotesGlyphButton *newNoteButton() const { return m_fab; }
    QLineEdit *titleField() const { return m_titleField; }
    QLabel *titlePlaceholder() const { return m_placeholder; }
    NotesEditorView *editor() const { return m_editor; }
    NotesMenuView *menu() const { return m_menu; }
    // The separators in the column, top to bottom, that are shown now.
    QList<NotesSeparator *> visibleSeparators() const;
    std::optional<Note> pendingNoteDeletion() const { return m_pendingDeletion; }
    LarkSheet *deleteAlert() const { return m_alert; }
    // The menu's fold: LarkState's flag changes at once, the menu's fade, the editor's move and
    // the chevron's turn follow it through this (0 folded, 1 shown).
    NotesMotion *menuFold() const { return m_menuFold; }
    // How far the menu and its separator are faded in, 0 to 1.
    qreal menuOpacity() const;
    // The band that holds the menu and its separator; it takes no clicks while it folds away.
    QWidget *menuBox() const { return m_menuBox; }

    // Asks whether to delete `note`, as its delete control does.
    void requestDeletion(const Note &note);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    NotesGlyphButton *headerButton(const QString &symbol);
    void syncFromState();
    void followMenuFlag();
    void showMenuOpenness(qreal openness);
    void settleMenuFold(qreal openness);
    void applyTheme();
    void placeFab();

    LarkState &m_state;
    QWidget *m_header;
    NotesGlyphButton *m_gridButton;
    NotesGlyphButton *m_listButton;
    NotesGlyphButton *m_collapseButton;
    NotesSeparator *m_headerSeparator;
    QWidget *m_menuBox;
    NotesMenuView *m_menu;
    NotesSeparator *m_menuSeparator;
    NotesMotion *m_menuFold;
    bool m_nextFoldAnimates = false;
    bool m_chevronFollowsFold = true;
    QWidget *m_titleBar;
    QLabel *m_placeholder;
    QLineEdit *m_titleField;
    NotesSeparator *m_titleSeparator;
    NotesEditorView *m_editor;
    NotesGlyphButton *m_fab;
    std::optional<Note> m_pendingDeletion;
    QPointer<LarkSheet> m_alert;
};

} // namespace wendlark
