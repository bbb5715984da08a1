#include "state/LarkState.h"

#include "geometry/ResizeGeometry.h"
#include "models/TerminalSession.h"
#include "platform/LoginItem.h"

namespace wendlark {

void LarkState::connectPreferences()
{
    PreferencesStore *stored = m_preferences;
    connect(stored, &PreferencesStore::appearanceChanged, this,
            &LarkState::applyAppearanceToAllSessions);
    connect(stored, &PreferencesStore::fontSizeChanged, this, &LarkState::applyFontToAllSessions);
    connect(stored, &PreferencesStore::fontNameChanged, this, &LarkState::applyFontToAllSessions);
    connect(stored, &PreferencesStore::panelFillsScreenChanged, this,
            [this] { m_panel->setFillsScreen(m_preferences->panelFillsScreen()); });
    // The pin is kept as it changes; the start that finds it set opens the panel pinned.
    connect(m_panel, &PanelStore::isPinnedChanged, stored,
            [this] { m_preferences->setPanelPinned(m_panel->isPinned()); });
}

void LarkState::restoreNotesTab()
{
    using NotesTab = PreferencesStore::NotesTabState;
    if (const NotesTab stored = m_preferences->notesTab(); stored != NotesTab::closed)
        m_tabs->reopenNotesTab(stored == NotesTab::shown);
    const auto keep = [this] {
        m_preferences->setNotesTab(!m_tabs->notesTabOpen()    ? NotesTab::closed
                                   : m_tabs->notesTabActive() ? NotesTab::shown
                                                              : NotesTab::open);
    };
    connect(m_tabs, &TabList::notesTabOpenChanged, this, keep);
    connect(m_tabs, &TabList::selectedChanged, this, keep);
}

bool LarkState::launchAtLogin() const
{
    return m_env.loginItem && m_env.loginItem->isEnabled();
}

void LarkState::setLaunchAtLogin(bool enabled)
{
    if (m_env.loginItem)
        m_env.loginItem->setEnabled(enabled);
}

// The record the store writes holds the panel's size too: each change stores it beside. Only after
// the start-up: while the store restores, the panel's size is not yet the stored one.
void LarkState::storeSizeWithEachChange()
{
    for (auto changed : {&PreferencesStore::appearanceChanged, &PreferencesStore::accentHexChanged,
                         &PreferencesStore::fontSizeChanged, &PreferencesStore::fontNameChanged})
        connect(m_preferences, changed, this, &LarkState::saveSettings);
}

void LarkState::saveSettings()
{
    m_preferences->setExpandedSize(m_panel->expandedSize());
}

HotKey::Grab LarkState::chooseHotKey(const HotKey::Chord &chord)
{
    const HotKey::Grab result = m_env.grabHotKey(chord);
    if (result == HotKey::Grab::taken)
        m_preferences->setHotKey(chord);
    return result;
}

void LarkState::restoreSettings()
{
    m_preferences->restore();
    m_panel->setFillsScreen(m_preferences->panelFillsScreen());
    if (const std::optional<QSizeF> stored = m_preferences->expandedSize()) {
        // The panel starts on the main screen: a height stored on a taller one would be cut.
        const auto screen = m_env.screens().mainOrFirst();
        const std::optional<QSizeF> visible = screen ? std::optional<QSizeF>(screen->visibleFrame.size)
                                                     : std::nullopt;
        m_panel->setExpandedSize(ResizeGeometry::clampExpandedSize(
            *stored, visible ? std::optional<double>(visible->height()) : std::nullopt,
            ResizeGeometry::sizeLimit(m_panel->fillsScreen(), visible)));
    }
    saveSettings();
}

void LarkState::applyFontToAllSessions()
{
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
