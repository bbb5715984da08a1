/*
 * Connects the preferences store to the tabs and the panel, and keeps the notes tab's open and
 * shown state in the preferences. It also reaches the login item and the hot key grabber from the
 * environment. restoreSettings loads the preferences before the panel, which uses the fills-screen
 * flag to limit sizes. Font and appearance changes then reach every tab through the connections
 * made in connectPreferences.
 */
#include "state/LarkState.h"

#include "models/TerminalSession.h"
#include "platform/LoginItem.h"

namespace wendlark {

void LarkState::connectPreferences()
{
    PreferencesStore *stored = m_preferences;
    // Each of these preferences changes re-applies the setting to every tab in m_tabs.
    connect(stored, &PreferencesStore::appearanceChanged, this,
            &LarkState::applyAppearanceToAllSessions);
    connect(stored, &PreferencesStore::fontSizeChanged, this, &LarkState::applyFontToAllSessions);
    connect(stored, &PreferencesStore::fontNameChanged, this, &LarkState::applyFontToAllSessions);
    connect(stored, &PreferencesStore::panelFillsScreenChanged, this,
            [this] { m_panel->setFillsScreen(m_preferences->panelFillsScreen()); });
}

void LarkState::restoreNotesTab()
{
    using NotesTab = PreferencesStore::NotesTabState;
    // A stored closed state reopens nothing; shown reopens the tab as the active one, and open
    // reopens it in the background.
    if (const NotesTab stored = m_preferences->notesTab(); stored != NotesTab::closed)
        m_tabs->reopenNotesTab(stored == NotesTab::shown);
    // Maps the tabs back to a state: not open gives closed, open and active gives shown, and open
    // but inactive gives open.
    const auto keep = [this] {
        m_preferences->setNotesTab(!m_tabs->notesTabOpen()    ? NotesTab::closed
                                   : m_tabs->notesTabActive() ? NotesTab::shown
                                                              : NotesTab::open);
    };
    // Connected after the reopen, so the restore itself writes nothing back.
    connect(m_tabs, &TabList::notesTabOpenChanged, this, keep);
    connect(m_tabs, &TabList::selectedChanged, this, keep);
}

bool LarkState::launchAtLogin() const
{
    // With no login item, this reads false and the setter does nothing.
    return m_env.loginItem && m_env.loginItem->isEnabled();
}

void LarkState::setLaunchAtLogin(bool enabled)
{
    if (m_env.loginItem)
        m_env.loginItem->setEnabled(enabled);
}

void LarkState::saveSettings()
{
    m_preferences->writeNow();
}

HotKey::Grab LarkState::chooseHotKey(const HotKey::Chord &chord)
{
    const HotKey::Grab result = m_env.grabHotKey(chord);
    // Only a chord that was taken is stored; any other result leaves the stored hot key as it was.
    if (result == HotKey::Grab::taken)
        m_preferences->setHotKey(chord);
    return result;
}

void LarkState::restoreSettings()
{
    m_preferences->restore();
    // The fills-screen flag goes to the panel before its restore, which uses it to limit the size.
    m_panel->setFillsScreen(m_preferences->panelFillsScreen());
    m_panel->restore(*m_preferences);
}

void LarkState::applyFontToAllSessions()
{
    // The font is resolved once and shared by every tab.
    const QFont font = TerminalSession::resolveFont(m_preferences->fontName(),
                                                    m_preferences->fontSize());
    for (TerminalSession *session : m_tabs->sessions())
        session->setFont(font);
}

void LarkState::applyAppearanceToAllSessions()
{
    for (TerminalSession *session : m_tabs->sessions())
        session->applyAppearance(m_preferences->appearance());
}

} // namespace wendlark
