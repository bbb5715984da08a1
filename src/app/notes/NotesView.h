#pragma once

#include "notes/NotesEditorView.h"
#include "notes/NotesGlyphButton.h"
#include "notes/NotesSeparator.h"

#include <QPointer>
#include <QWidget>

namespace wendlark {

class FadeCover;
class LarkState;
class NotesMotion;
class NotesTriggerRow;

// The compact notes panel: an "Open as Tab" bar over a line-numbered editor of the shared
// draft's text. In the sidebar a trigger row folds it open and shut; in the top bar's popover it
// stands alone, 220 pt wide. It keeps nothing of its own: all it shows is the state's.
class NotesView : public QWidget {
    Q_OBJECT

public:
    static constexpr int popoverWidth = 220;
    static constexpr int editorHeight = 180;

    NotesView(LarkState &state, bool showsTrigger, QWidget *parent = nullptr);

    bool showsTrigger() const { return m_showsTrigger; }
    NotesTriggerRow *triggerRow() const { return m_trigger; }
    // The panel's parts; null while the sidebar's panel is folded. While it folds away it is
    // still there, drawn fading, but takes no clicks.
    QWidget *panel() const { return m_panel; }
    NotesEditorView *editor() const { return m_editor; }
    NotesGlyphButton *openAsTabButton() const { return m_openAsTab; }
    // The sidebar's fold: LarkState's flag changes at once, the panel's fade and the chevron's
    // turn follow it through this.
    NotesMotion *fold() const { return m_fold; }
    // How far the panel is faded in, 0 to 1.
    qreal panelOpacity() const;

private:
    void syncPanel();
    void showOpenness(qreal openness);
    void settleFold(qreal openness);
    QWidget *buildPanel();
    void applyTheme();

    LarkState &m_state;
    bool m_showsTrigger;
    NotesTriggerRow *m_trigger = nullptr;
    NotesSeparator *m_triggerSeparator = nullptr;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_actionBar;
    QPointer<NotesGlyphButton> m_openAsTab;
    QPointer<NotesSeparator> m_panelSeparator;
    QPointer<NotesEditorView> m_editor;
    // Over the panel only while it fades in or out.
    QPointer<FadeCover> m_panelCover;
    NotesMotion *m_fold = nullptr;
    // Set by the trigger row just before it writes the flag: a change from elsewhere jumps.
    bool m_nextFoldAnimates = false;
    // Reduced motion turns the chevron at once and only fades the panel.
    bool m_chevronFollowsFold = true;
};

} // namespace wendlark
