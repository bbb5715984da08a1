/*
 * Flags for whether the notes tab is shown, open and active, plus opening and closing that tab;
 * the notes text stays in the notes store.
 */
#include "state/LarkState.h"

#include "models/NotesStore.h"

// The notes tab's flags; the notes themselves are the store's.

namespace wendlark {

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

void LarkState::openNotesTab()
{
    // Opening notes clears the help tab's active flag, so only one of the two is active. Opening
    // help clears this flag in turn.
    setNotesTabActive(true);
    setNotesTabOpen(true);
    setHelpTabActive(false);
    m_notes->migrateLegacyNoteIfNeeded();
}

void LarkState::closeNotesTab()
{
    // Closing leaves the help tab as it is.
    setNotesTabActive(false);
    setNotesTabOpen(false);
}

} // namespace wendlark
