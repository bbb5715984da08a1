#include "models/PreferencesStore.h"

#include "base/AssignIfChanged.h"
#include "models/SettingsKeys.h"
#include "models/SettingsSnapshot.h"
#include "services/SettingsFile.h"
#include "style/HexColor.h"
#include "terminal/TerminalFontSize.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

// Construction, the appearance record and the phone and relay options.

namespace wendlark {

namespace {

// What earlier versions stored as their default: a family that no Linux system has, so it names
// no choice of the user's.
const QString formerDefaultFontName = QStringLiteral("SF Mono");
// 128 bits.
constexpr int tokenBytes = 16;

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
    const std::optional<QString> legacy = legacyFont.isValid()
                                            ? std::optional<QString>(legacyFont.toString())
                                            : std::nullopt;
    return namesAFont(legacy) ? legacy : std::nullopt;
}

bool isTokenText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{22}$"));
    return form.match(text).hasMatch();
}

} // namespace

PreferencesStore::PreferencesStore(QSettings &settings, Options options, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_options(std::move(options))
    , m_accentHex(LarkTheme::defaultAccentHex())
    , m_fontSize(defaultTerminalFontSize)
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(0);
    connect(&m_writeTimer, &QTimer::timeout, this, &PreferencesStore::writeNow);
    m_notesListTimer.setSingleShot(true);
    m_notesListTimer.setInterval(notesListWriteIntervalMs);
    connect(&m_notesListTimer, &QTimer::timeout, this, &PreferencesStore::notesListIntervalEnded);
    m_settings.installEventFilter(this);
    findKeptNotes();
    // Notes taken back from a kept file reach the settings through the notes' owner; that file
    // goes once they are written.
    writeSoon();
}

PreferencesStore::~PreferencesStore()
{
    if (m_notesListPending)
        writeNow();
}

void PreferencesStore::restore()
{
    restoreRecord();
    restoreRelayOptions();
    restorePhoneOptions();
    restorePairedDevices();
    restoreForgottenPhones();
    restorePanelPlacement();
    restoreHotKey();
    restoreTabOptions();
}

void PreferencesStore::restoreRecord()
{
    const QString key = SettingsKeys::settings;
    // Present but not loadable by QSettings counts as unreadable, like a record that does not
    // decode; both are kept aside before the record below replaces them.
    const bool stored = m_settings.contains(key);
    const auto snapshot = stored ? SettingsSnapshot::decode(m_settings.value(key).toByteArray())
                                 : std::nullopt;
    if (stored && !snapshot)
        SettingsFile::keepUnreadable(m_settings, key);
    // Without a stored name the default family is resolved here, once, and stored with the
    // rest, so later starts keep it even if the system's choice changes.
    const std::optional<QString> name = storedFontName(snapshot,
                                                       m_settings.value(SettingsKeys::legacyFontName));
    assignIfChanged(this, m_fontName, name ? *name : m_options.defaultFontName(),
                    &PreferencesStore::fontNameChanged);
    if (snapshot) {
        // Plain assignment, then one write of the whole record (D8).
        if (snapshot->appearance)
            assignIfChanged(this, m_appearance, *snapshot->appearance,
                            &PreferencesStore::appearanceChanged);
        if (snapshot->tabLayout)
            assignIfChanged(this, m_tabLayout, *snapshot->tabLayout,
                            &PreferencesStore::tabLayoutChanged);
        if (snapshot->accentHex)
            assignIfChanged(this, m_accentHex, *snapshot->accentHex,
                            &PreferencesStore::accentHexChanged);
        if (snapshot->fontSize) {
            // An unusable size alone leaves the default; the rest of the record still applies.
            const auto size = SettingsSnapshot::usableFontSize(*snapshot->fontSize, minFontSize,
                                                               maxFontSize);
            if (size)
                assignIfChanged(this, m_fontSize, *size, &PreferencesStore::fontSizeChanged);
            else
                SettingsFile::keepUnreadable(m_settings, key);
        }
        restorePanel(*snapshot);
    }
    storeRecord();
}

void PreferencesStore::restoreRelayOptions()
{
    const QString relayKey = SettingsKeys::relayServerURL;
    const QVariant relay = m_settings.value(relayKey);
    // Not an address the relay client could join: kept aside as it was before the default (the
    // relay of our own) is written in its place.
    const bool readable = relay.typeId() == QMetaType::QString
                       && m_options.isReadableRelayAddress(relay.toString());
    if (m_settings.contains(relayKey) && !readable)
        SettingsFile::keepUnreadable(m_settings, relayKey);
    setRelayServerURL(readable ? relay.toString() : QString());
    setTunnelURL(m_settings.value(SettingsKeys::tunnelURL).toString());
    // Only a stored true lets plain phones in, or switches the relay on.
    setAllowPlainRelayPhones(
        SettingsFile::readBool(m_settings, SettingsKeys::allowPlainRelayPhones, false));
    setRelayEnabled(SettingsFile::readBool(m_settings, SettingsKeys::relayEnabled, false));
    // Read, not written: a file without the key keeps the default until the user changes it.
    assignIfChanged(this, m_promptInPhoneNotifications,
                    SettingsFile::readBool(m_settings, SettingsKeys::promptInPhoneNotifications, true),
                    &PreferencesStore::promptInPhoneNotificationsChanged);
}

void PreferencesStore::restorePhoneOptions()
{
    // Only what is there is read; nothing is written back, so a file of an earlier build stays
    // as it was. Such a file holds the token its phones use, and they keep working.
    // The port first: the switch turning on starts the server at once, on the port it keeps.
    bool isNumber = false;
    const int port = m_settings.value(SettingsKeys::remotePort).toInt(&isNumber);
    assignIfChanged(this, m_remotePort, isNumber && port > 0 && port <= 65535 ? port : 0,
                    &PreferencesStore::remotePortChanged);
    const bool fromBefore = m_settings.contains(SettingsKeys::remoteToken);
    assignIfChanged(this, m_phoneOnNetwork,
                    SettingsFile::readBool(m_settings, SettingsKeys::phoneOnNetwork, fromBefore),
                    &PreferencesStore::phoneOnNetworkChanged);
    static const QRegularExpression sha256(QStringLiteral("^[0-9a-f]{64}$"));
    const QString trusted = m_settings.value(SettingsKeys::trustedRelayCertificate).toString();
    assignIfChanged(this, m_trustedRelayCertificate,
                    sha256.match(trusted).hasMatch() ? trusted : QString(),
                    &PreferencesStore::trustedRelayCertificateChanged);
}

void PreferencesStore::restorePanelPlacement()
{
    // Read, not written back: a file without them stays as it was. A name that is not text means
    // no choice, the monitor with the pointer.
    const QVariant screen = m_settings.value(SettingsKeys::openOnScreen);
    assignIfChanged(this, m_openOnScreen,
                    screen.typeId() == QMetaType::QString ? screen.toString() : QString(),
                    &PreferencesStore::openOnScreenChanged);
    assignIfChanged(this, m_panelFillsScreen,
                    SettingsFile::readBool(m_settings, SettingsKeys::panelFillsScreen, false),
                    &PreferencesStore::panelFillsScreenChanged);
}

void PreferencesStore::setOpenOnScreen(const QString &v)
{
    assignIfChanged(this, m_openOnScreen, v, &PreferencesStore::openOnScreenChanged);
    storeValue(SettingsKeys::openOnScreen, v);
}

void PreferencesStore::setPanelFillsScreen(bool v)
{
    assignIfChanged(this, m_panelFillsScreen, v, &PreferencesStore::panelFillsScreenChanged);
    storeValue(SettingsKeys::panelFillsScreen, v);
}

void PreferencesStore::restoreHotKey()
{
    assignIfChanged(this, m_gnomeShortcutOfferAnswered,
                    SettingsFile::readBool(m_settings, SettingsKeys::gnomeShortcutOfferAnswered, false),
                    &PreferencesStore::gnomeShortcutOfferAnsweredChanged);
    m_portalBoundTrigger = m_settings.value(SettingsKeys::portalBoundTrigger).toString();
    const QString key = SettingsKeys::hotKey;
    if (!m_settings.contains(key))
        return;
    const std::optional<HotKey::Chord> chord = HotKey::decode(m_settings.value(key).toString());
    if (!chord)
        SettingsFile::keepUnreadable(m_settings, key);
    setHotKey(chord.value_or(HotKey::defaultChord()));
}

void PreferencesStore::setHotKey(const HotKey::Chord &v)
{
    assignIfChanged(this, m_hotKey, v, &PreferencesStore::hotKeyChanged);
    storeValue(SettingsKeys::hotKey, HotKey::encode(v));
}

void PreferencesStore::setGnomeShortcutOfferAnswered(bool v)
{
    assignIfChanged(this, m_gnomeShortcutOfferAnswered, v,
                    &PreferencesStore::gnomeShortcutOfferAnsweredChanged);
    storeValue(SettingsKeys::gnomeShortcutOfferAnswered, v);
}

void PreferencesStore::setPortalBoundTrigger(const QString &v)
{
    if (v == m_portalBoundTrigger)
        return;
    m_portalBoundTrigger = v;
    storeValue(SettingsKeys::portalBoundTrigger, v);
}

void PreferencesStore::setAppearance(Appearance v)
{
    assignIfChanged(this, m_appearance, v, &PreferencesStore::appearanceChanged);
    storeRecord();
}

void PreferencesStore::setAccentHex(const QString &v)
{
    assignIfChanged(this, m_accentHex, v, &PreferencesStore::accentHexChanged);
    storeRecord();
}

void PreferencesStore::setFontSize(double v)
{
    assignIfChanged(this, m_fontSize, v, &PreferencesStore::fontSizeChanged);
    storeRecord();
}

void PreferencesStore::setFontName(const QString &v)
{
    assignIfChanged(this, m_fontName, v, &PreferencesStore::fontNameChanged);
    storeRecord();
}

void PreferencesStore::setTabLayout(TabLayout v)
{
    assignIfChanged(this, m_tabLayout, v, &PreferencesStore::tabLayoutChanged);
    storeRecord();
}

QColor PreferencesStore::accentColor() const
{
    return colorFromHex(m_accentHex).value_or(LarkTheme::defaultAccent());
}

LarkTheme PreferencesStore::theme() const
{
    return LarkTheme(m_appearance, accentColor());
}

void PreferencesStore::toggleAppearance()
{
    setAppearance(isDark() ? Appearance::light : Appearance::dark);
}

void PreferencesStore::zoomIn()
{
    setFontSize(std::min(m_fontSize + fontSizeStep, maxFontSize));
}

void PreferencesStore::zoomOut()
{
    setFontSize(std::max(m_fontSize - fontSizeStep, minFontSize));
}

void PreferencesStore::setRelayEnabled(bool v)
{
    assignIfChanged(this, m_relayEnabled, v, &PreferencesStore::relayEnabledChanged);
    storeValue(SettingsKeys::relayEnabled, v);
}

void PreferencesStore::setAllowPlainRelayPhones(bool v)
{
    assignIfChanged(this, m_allowPlainRelayPhones, v, &PreferencesStore::allowPlainRelayPhonesChanged);
    storeValue(SettingsKeys::allowPlainRelayPhones, v);
}

void PreferencesStore::setPromptInPhoneNotifications(bool v)
{
    assignIfChanged(this, m_promptInPhoneNotifications, v,
                    &PreferencesStore::promptInPhoneNotificationsChanged);
    storeValue(SettingsKeys::promptInPhoneNotifications, v);
}

void PreferencesStore::setRelayServerURL(const QString &v)
{
    assignIfChanged(this, m_relayServerURL, v, &PreferencesStore::relayServerURLChanged);
    storeValue(SettingsKeys::relayServerURL, v);
}

void PreferencesStore::setTunnelURL(const QString &v)
{
    assignIfChanged(this, m_tunnelURL, v, &PreferencesStore::tunnelURLChanged);
    storeValue(SettingsKeys::tunnelURL, v);
}

void PreferencesStore::setPhoneOnNetwork(bool v)
{
    assignIfChanged(this, m_phoneOnNetwork, v, &PreferencesStore::phoneOnNetworkChanged);
    storeValue(SettingsKeys::phoneOnNetwork, v);
}

void PreferencesStore::setRemotePort(int v)
{
    assignIfChanged(this, m_remotePort, v, &PreferencesStore::remotePortChanged);
    storeValue(SettingsKeys::remotePort, v);
}

void PreferencesStore::setTrustedRelayCertificate(const QString &v)
{
    assignIfChanged(this, m_trustedRelayCertificate, v,
                    &PreferencesStore::trustedRelayCertificateChanged);
    storeValue(SettingsKeys::trustedRelayCertificate, v);
}

QString PreferencesStore::remoteToken()
{
    if (!m_remoteToken.isEmpty())
        return m_remoteToken;
    const QString key = SettingsKeys::remoteToken;
    if (m_settings.contains(key)) {
        const QString stored = m_settings.value(key).toString();
        if (isTokenText(stored))
            return m_remoteToken = stored;
        SettingsFile::keepUnreadable(m_settings, key);
    }
    quint32 words[tokenBytes / sizeof(quint32)];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray raw(reinterpret_cast<const char *>(words), tokenBytes);
    m_remoteToken = QString::fromLatin1(
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    storeValue(SettingsKeys::remoteToken, m_remoteToken);
    // A phone may be shown the address before the next turn, and the app may never get to it.
    writeNow();
    return m_remoteToken;
}

QString PreferencesStore::serviceURL() const
{
    return m_settings.value(SettingsKeys::serviceURL).toString();
}

QString PreferencesStore::statsRepository() const
{
    return m_settings.value(SettingsKeys::statsRepository).toString();
}

void PreferencesStore::storeRecord()
{
    SettingsSnapshot snapshot;
    snapshot.appearance = m_appearance;
    snapshot.tabLayout = m_tabLayout;
    snapshot.accentHex = m_accentHex;
    snapshot.fontSize = m_fontSize;
    snapshot.fontName = m_fontName;
    snapshot.expandedSize = m_panel.expandedSize;
    snapshot.panelPosition = m_panel.panelPosition;
    if (m_panel.dock) {
        snapshot.dockedEdge = m_panel.dock->edge;
        snapshot.pillEdgeOffset = m_panel.dock->offset;
    }
    storeValue(SettingsKeys::settings, snapshot.encode());
}

void PreferencesStore::storeValue(QLatin1StringView key, const QVariant &value)
{
    m_settings.setValue(key, value);
    writeSoon();
}

} // namespace wendlark
