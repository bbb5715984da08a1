/*
 * Builds the compact notes panel and, in its sidebar form, keeps it in step with the panel store's
 * showNotes flag. In the sidebar the constructor adds a trigger row and a NotesMotion whose value
 * runs from 0 (folded) to 1 (open). Each value goes through showOpenness to the fade cover and the
 * chevron, and the settled signal ends a fold in settleFold. syncPanel builds the panel with
 * buildPanel whenever it must show, then either jumps the motion or animates it. It animates only
 * when the trigger's click has set m_nextFoldAnimates around its write of the flag. Theme changes
 * re-colour through applyTheme, and store draft changes reach the editor only while one exists.
 */
#include "notes/NotesView.h"
#include "models/NotesStore.h"

#include "notes/NotesEditorView.h"
#include "notes/NotesGlyphButton.h"
#include "notes/NotesMotion.h"
#include "notes/NotesSeparator.h"
#include "notes/NotesTriggerRow.h"
#include "state/LarkState.h"
#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/FadeCover.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/ThemeChanges.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace wendlark {

NotesView::NotesView(LarkState &state, bool showsTrigger, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_showsTrigger(showsTrigger)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The popover form has no trigger and no motion, so m_fold stays null; syncPanel returns
    // before it would use it.
    if (showsTrigger) {
        m_trigger = new NotesTriggerRow(state.notesStore(), state.preferences(), this);
        layout->addWidget(m_trigger);
        // The motion starts at the current flag, so a panel that is already open shows open
        // without a fold.
        m_fold = new NotesMotion(state.panel().showNotes() ? 1 : 0, this);
        connect(m_fold, &NotesMotion::valueChanged, this, &NotesView::showOpenness);
        connect(m_fold, &NotesMotion::settled, this, &NotesView::settleFold);
        // The flag is bracketed so that syncPanel, reached through the showNotesChanged connection
        // below, sees m_nextFoldAnimates set. Any other writer of the flag finds it false and
        // makes the panel jump.
        connect(m_trigger, &QAbstractButton::clicked, this, [this] {
            m_nextFoldAnimates = true;
            m_state.panel().setShowNotes(!m_state.panel().showNotes());
            m_nextFoldAnimates = false;
        });
        connect(&state.panel(), &PanelStore::showNotesChanged, this, &NotesView::syncPanel);
    } else {
        setFixedWidth(popoverWidth);
    }
    onThemeChange(state.preferences(), this, [this] { applyTheme(); });
    // m_editor is a QPointer, so it reads null once a folded panel has been deleted with its
    // editor.
    connect(&state.notesStore(), &NotesStore::draftContentChanged, this, [this] {
        if (m_editor)
            m_editor->setText(m_state.notesStore().draftContent());
    });
    // At construction m_nextFoldAnimates is false, so an open sidebar panel appears at once and
    // the popover's panel is built straight away.
    syncPanel();
}

void NotesView::syncPanel()
{
    // The sidebar's editor lives only while the panel is open, so each opening starts a fresh
    // one that takes the keyboard focus. A panel still folding away is taken back instead.
    const bool open = !m_showsTrigger || (m_state.panel().showNotes());
    // A panel still folding away keeps m_panel set, so reopening it reuses that panel instead of
    // building a second one.
    if (open && !m_panel) {
        m_panel = buildPanel();
        static_cast<QVBoxLayout *>(layout())->addWidget(m_panel);
        applyTheme();
        m_panel->show();
    }
    if (!m_showsTrigger)
        return;
    const qreal target = open ? 1 : 0;
    // Flag changes from elsewhere, a hidden view and a flag closing with no panel left all skip
    // the animation.
    if (!m_nextFoldAnimates || !isVisible() || !m_panel) {
        m_fold->jump(target);
        return;
    }
    // With reduced motion the chevron is set to its end angle here, and showOpenness stops turning
    // it, so only the fade plays.
    const bool reduce = m_state.panel().reduceMotion();
    m_chevronFollowsFold = !reduce;
    if (reduce)
        m_trigger->setChevronAngle(180 * target);
    // A folding panel is still drawn for a moment but takes no more clicks.
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    // There is one cover per fold; settleFold deletes it, so the next fold makes a fresh one.
    if (!m_panelCover)
        m_panelCover = new FadeCover(m_panel);
    // Applies the current value before the motion starts. A panel just built while the value is 0
    // is therefore covered from its first frame and does not flash fully drawn.
    showOpenness(m_fold->value());
    m_fold->fold(target, reduce);
}

// Yields 1 in the popover, 0 while the sidebar has no panel, and otherwise the fold value clamped
// to 0–1.
qreal NotesView::panelOpacity() const
{
    if (!m_showsTrigger)
        return 1;
    if (!m_panel)
        return 0;
    return std::clamp<qreal>(m_fold->value(), 0, 1);
}

// Maps openness to the chevron linearly: 0.5 turns it 90 degrees, halfway from down to up.
void NotesView::showOpenness(qreal openness)
{
    if (m_panelCover)
        m_panelCover->setShown(openness);
    if (m_chevronFollowsFold)
        m_trigger->setChevronAngle(180 * openness);
}

// Ends every fold with the chevron at its exact end angle, whether it followed the motion or was
// set at once. It also hands chevron control back to the motion for the next fold.
void NotesView::settleFold(qreal openness)
{
    m_chevronFollowsFold = true;
    m_trigger->setChevronAngle(180 * openness);
    // Deleting a null QPointer does nothing, so a fold that never made a cover settles the same
    // way.
    delete m_panelCover;
    // Deleting the panel also deletes its children, so the QPointer members for the action bar,
    // button, separator and editor all read null afterwards.
    if (openness == 0) {
        // Folded means gone: nothing of it is left to click, lay out or type into.
        delete m_panel;
        return;
    }
    // A settle to open can come after the panel is gone, for example after a jump with no panel
    // built.
    if (!m_panel)
        return;
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

// Runs on each opening and re-points every part member at the new panel's children. Only the
// sidebar form puts a separator between the trigger row and the bar.
QWidget *NotesView::buildPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("notesPanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_showsTrigger) {
        m_triggerSeparator = new NotesSeparator(panel);
        column->addWidget(m_triggerSeparator);
    } else {
        // Cleared so that applyTheme skips the separator that the popover does not have.
        m_triggerSeparator = nullptr;
    }

    m_actionBar = new QWidget(panel);
    m_actionBar->setObjectName(QStringLiteral("notesActionBar"));
    m_actionBar->setAutoFillBackground(true);
    auto *bar = new QHBoxLayout(m_actionBar);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->setSpacing(0);
    bar->addStretch(1);
    m_openAsTab = new NotesGlyphButton(QStringLiteral("rectangle.stack.badge.plus"),
                                       QStringLiteral("Open as Tab"), m_actionBar);
    m_openAsTab->setObjectName(QStringLiteral("notesOpenAsTab"));
    bar->addWidget(m_openAsTab);
    // The button only asks the shared tab list to open the notes tab; the panel itself stays as it
    // is.
    connect(m_openAsTab, &QAbstractButton::clicked, &m_state.tabs(), &TabList::openNotesTab);
    column->addWidget(m_actionBar);

    m_panelSeparator = new NotesSeparator(panel);
    column->addWidget(m_panelSeparator);

    m_editor = new NotesEditorView(panel);
    m_editor->setObjectName(QStringLiteral("notesCompactEditor"));
    QFont font = LarkType::bodyMono();
    font.setPixelSize(12);
    m_editor->setTextFont(font);
    // The editor gets the store's limit of NotesStore::maxNoteLines lines.
    m_editor->setLineLimit(NotesStore::maxNoteLines);
    m_editor->setFixedHeight(editorHeight);
    m_editor->setText(m_state.notesStore().draftContent());
    // The editor is active only while showNotes is set, both here and on later changes of the
    // flag.
    m_editor->setIsActive(m_state.panel().showNotes());
    // Edits go to the store as the draft; the store's draftContentChanged then reaches setText
    // through the constructor's connection.
    connect(m_editor, &NotesEditorView::textEdited, &m_state.notesStore(), &NotesStore::setDraftContent);
    // Uses the editor as the context object, so the connection ends when a folded panel's editor
    // is deleted.
    connect(&m_state.panel(), &PanelStore::showNotesChanged, m_editor, [this] {
        if (m_editor)
            m_editor->setIsActive(m_state.panel().showNotes());
    });
    column->addWidget(m_editor);
    column->addSpacing(8);
    return panel;
}

// The trigger row repaints even while folded. Everything else needs a panel, and a newly built one
// is themed by syncPanel right after buildPanel.
void NotesView::applyTheme()
{
    const LarkTheme theme = m_state.preferences().theme();
    if (m_trigger)
        m_trigger->update();
    if (!m_panel)
        return;
    if (m_triggerSeparator)
        m_triggerSeparator->setColor(theme.stroke1());
    m_panelSeparator->setColor(theme.stroke1());
    QPalette palette = m_actionBar->palette();
    palette.setColor(QPalette::Window, theme.L1());
    m_actionBar->setPalette(palette);
    NotesGlyphButton::Look look;
    look.fg = theme.accentReadable();
    look.fill = theme.accentTint();
    look.radius = LarkRadius::xs;
    look.textFont = LarkType::caption();
    look.glyphSize = LarkIcon::glyphSize(LarkType::micro());
    look.padX = 8;
    look.padY = 4;
    look.spacing = 4;
    m_openAsTab->setLook(look);
    m_editor->applyTheme(theme);
}

} // namespace wendlark
