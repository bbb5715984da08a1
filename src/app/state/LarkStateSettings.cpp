#include "state/LarkState.h"

#include "geometry/ResizeGeometry.h"
#include "models/TerminalSession.h"
#include "platform/LoginItem.h"
#include "platform/SystemMonospaceFont.h"
#include "state/SettingsSnapshot.h"
#include "style/HexColor.h"

#include <QSettings>

namespace wendlark {

namespace {

const QString settingsKey = QStringLiteral("Wendlark.Settings");
const QString fontNameKey = QStringLiteral("Wendlark.fontName");
// What earlier versions stored as their default: a family that no Linux system has, so it names
// no choice of the user's.
const QString formerDefaultFontName = QStringLiteral("SF Mono");

bool namesAFont(const std::optional<QString> &name)
{
    return name && !name->isEmpty() && *name != formerDefaultFontName;
}

// The font name the settings hold: the record's, else the one under the older key that held the
// name alone; nothing when neither names a font.
std::optional<QString> storedFontName(const std::optional<SettingsSnapshot> &snapshot,
                                      const QVariant &legacyFont)
{
    if (snapshot && namesAFont(snapshot->fontName))
        return snapshot->fontName;
    const std::optional<QString> legacy =
        legacyFont.isValid() ? std::optional<QString>(legacyFont.toString()) : std::nullopt;
    return namesAFont(legacy) ? legacy : std::nullopt;
}

} // namespace

void LarkState::setAppearance(Appearance v)
{
    m_appearance = v;
    emit appearanceChanged();
    for (TerminalSession *session : m_tabs->sessions())
        session->applyAppearance(m_appearance);
    saveSettings();
}

void LarkState::setAccentHex(const QString &v)
{
    m_accentHex = v;
    emit accentHexChanged();
    saveSettings();
}

void LarkState::setFontSize(double v)
{
    m_fontSize = v;
    emit fontSizeChanged();
    applyFontToAllSessions();
    saveSettings();
}

void LarkState::setFontName(const QString &v)
{
    m_fontName = v;
    emit fontNameChanged();
    applyFontToAllSessions();
    saveSettings();
}

QColor LarkState::accentColor() const
{
    return colorFromHex(m_accentHex).value_or(LarkTheme::defaultAccent());
}

LarkTheme LarkState::theme() const
{
    return LarkTheme(m_appearance, accentColor());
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
    SettingsSnapshot snapshot;
    snapshot.appearance = m_appearance;
    snapshot.tabLayout = m_tabLayout;
    snapshot.accentHex = m_accentHex;
    snapshot.fontSize = m_fontSize;
    snapshot.fontName = m_fontName;
    snapshot.expandedSize = m_panel->expandedSize();
    m_env.settings->setValue(settingsKey, snapshot.encode());
    writeSettingsSoon();
}

void LarkState::restoreSettings()
{
    QSettings &settings = *m_env.settings;
    // Present but not loadable by QSettings counts as unreadable, like a record that does not
    // decode; both are kept aside before the save below replaces them.
    const bool stored = settings.contains(settingsKey);
    const auto snapshot = stored ? SettingsSnapshot::decode(settings.value(settingsKey).toByteArray())
                                 : std::nullopt;
    if (stored && !snapshot)
        keepUnreadable(settingsKey);
    // Without a stored name the system's monospace family is resolved here, once, and stored
    // with the rest, so later starts keep it even if the system's choice changes.
    const std::optional<QString> fontName = storedFontName(snapshot, settings.value(fontNameKey));
    m_fontName = fontName.value_or(systemMonospaceFamily());
    emit fontNameChanged();
    if (!snapshot) {
        if (!fontName)
            saveSettings();
        return;
    }
    // Plain assignment, then one save: a saving setter here would store the fields not yet
    // restored at their defaults.
    if (snapshot->appearance) {
        m_appearance = *snapshot->appearance;
        emit appearanceChanged();
    }
    if (snapshot->tabLayout) {
        // Not expanded at start-up, so the layout's width rule has nothing to do.
        m_tabLayout = *snapshot->tabLayout;
        emit tabLayoutChanged();
    }
    if (snapshot->accentHex) {
        m_accentHex = *snapshot->accentHex;
        emit accentHexChanged();
    }
    if (snapshot->fontSize) {
        // An unusable size alone leaves the default; the rest of the record still applies.
        const auto size = SettingsSnapshot::usableFontSize(*snapshot->fontSize, minFontSize, maxFontSize);
        if (size) {
            m_fontSize = *size;
            emit fontSizeChanged();
        } else {
            keepUnreadable(settingsKey);
        }
    }
    if (snapshot->expandedSize) {
        // The panel starts on the main screen: a height stored on a taller one would be cut.
        const auto screen = m_env.screens().mainOrFirst();
        m_panel->setExpandedSize(ResizeGeometry::clampExpandedSize(
                *snapshot->expandedSize,
                screen ? std::optional<double>(screen->visibleFrame.height()) : std::nullopt));
    }
    saveSettings();
}

void LarkState::toggleAppearance()
{
    setAppearance(m_appearance == Appearance::dark ? Appearance::light : Appearance::dark);
}

void LarkState::zoomIn()
{
    setFontSize(std::min(m_fontSize + fontSizeStep, maxFontSize));
}

void LarkState::zoomOut()
{
    setFontSize(std::max(m_fontSize - fontSizeStep, minFontSize));
}

void LarkState::applyFontToAllSessions()
{
    const QFont font = TerminalSession::resolveFont(m_fontName, m_fontSize);
    for (TerminalSession *session : m_tabs->sessions())
        session->setFont(font);
}

} // namespace wendlark
