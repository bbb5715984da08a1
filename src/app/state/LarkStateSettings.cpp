#include "state/LarkState.h"

#include "geometry/ResizeGeometry.h"
#include "models/TerminalSession.h"
#include "platform/LoginItem.h"
#include "style/HexColor.h"

namespace wendlark {

void LarkState::connectPreferences()
{
    PreferencesStore *stored = m_preferences;
    connect(stored, &PreferencesStore::appearanceChanged, this, [this] {
        emit appearanceChanged();
        applyAppearanceToAllSessions();
    });
    connect(stored, &PreferencesStore::accentHexChanged, this, &LarkState::accentHexChanged);
    connect(stored, &PreferencesStore::fontSizeChanged, this, [this] {
        emit fontSizeChanged();
        applyFontToAllSessions();
    });
    connect(stored, &PreferencesStore::fontNameChanged, this, [this] {
        emit fontNameChanged();
        applyFontToAllSessions();
    });
    connect(stored, &PreferencesStore::tabLayoutChanged, this, &LarkState::tabLayoutChanged);
    connect(stored, &PreferencesStore::settingsSaveProblemChanged, this, &LarkState::settingsSaveProblemChanged);
}

// The store notifies a change, which reaches the tabs through connectPreferences; this state's
// own setters notify every write, the same value too. The record the store writes holds the
// panel's size too: each change stores it beside.
void LarkState::setAppearance(Appearance v)
{
    const bool same = v == appearance();
    m_preferences->setAppearance(v);
    if (same)
        emit appearanceChanged();
    saveSettings();
}

void LarkState::setAccentHex(const QString &v)
{
    const bool same = v == accentHex();
    m_preferences->setAccentHex(v);
    if (same)
        emit accentHexChanged();
    saveSettings();
}

void LarkState::setFontSize(double v)
{
    const bool same = v == fontSize();
    m_preferences->setFontSize(v);
    if (same)
        emit fontSizeChanged();
    saveSettings();
}

void LarkState::setFontName(const QString &v)
{
    const bool same = v == fontName();
    m_preferences->setFontName(v);
    if (same)
        emit fontNameChanged();
    saveSettings();
}

QColor LarkState::accentColor() const
{
    return colorFromHex(accentHex()).value_or(LarkTheme::defaultAccent());
}

LarkTheme LarkState::theme() const
{
    return LarkTheme(appearance(), accentColor());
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

void LarkState::saveSettings()
{
    m_preferences->setExpandedSize(m_panel->expandedSize());
}

void LarkState::writeSettingsNow()
{
    m_preferences->writeNow();
}

void LarkState::restoreSettings()
{
    m_preferences->restore();
    if (const std::optional<QSizeF> stored = m_preferences->expandedSize()) {
        // The panel starts on the main screen: a height stored on a taller one would be cut.
        const auto screen = m_env.screens().mainOrFirst();
        m_panel->setExpandedSize(ResizeGeometry::clampExpandedSize(
                *stored, screen ? std::optional<double>(screen->visibleFrame.height()) : std::nullopt));
    }
    saveSettings();
}

void LarkState::toggleAppearance()
{
    setAppearance(isDark() ? Appearance::light : Appearance::dark);
}

void LarkState::zoomIn()
{
    setFontSize(std::min(fontSize() + fontSizeStep, maxFontSize));
}

void LarkState::zoomOut()
{
    setFontSize(std::max(fontSize() - fontSizeStep, minFontSize));
}

void LarkState::applyFontToAllSessions()
{
    const QFont font = TerminalSession::resolveFont(fontName(), fontSize());
    for (TerminalSession *session : m_tabs->sessions())
        session->setFont(font);
}

void LarkState::applyAppearanceToAllSessions()
{
    for (TerminalSession *session : m_tabs->sessions())
        session->applyAppearance(appearance());
}

} // namespace wendlark
