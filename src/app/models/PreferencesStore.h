#pragma once

#include "base/HotKey.h"
#include "base/LarkStateTypes.h"
#include "base/ForgottenPhone.h"
#include "base/PairedDevice.h"
#include "models/Note.h"
#include "models/NoteDraft.h"
#include "models/NotesKeptFile.h"
#include "models/NotesListEncoding.h"
#include "models/StoredPanel.h"
#include "services/SettingsSaveCheck.h"
#include "style/LarkTheme.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QSettings;

namespace wendlark {

struct SettingsSnapshot;

// The one writer of the settings file: the preferences (appearance, accent, font, layout), the
// phone and relay options, and, for the stores that own them, the panel's frame, dock and pin
// (the panel store's), the notes' stored parts (the notes store's) and the tabs' snapshots (the
// tab list's), each under its key from SettingsKeys. What another store owns is only written and
// read here, never kept as a value of this store's: its owner hands each change over. Every write
// reaches the disk on a later turn of the event loop, the changes of one turn together, so no caller has
// to ask for it; while a write fails, settingsSaveProblem says why and the notes wait in a file of their
// own (NotesKeptFile). What cannot be read is kept under "<key>.unreadable" before anything replaces it.
// Properties notify only when their value changes; a setter given the value already held still stores
// it. Main thread only.
class PreferencesStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        wendlark::Appearance appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(QString accentHex READ accentHex WRITE setAccentHex NOTIFY accentHexChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName NOTIFY fontNameChanged)
    Q_PROPERTY(wendlark::TabLayout tabLayout READ tabLayout WRITE setTabLayout NOTIFY tabLayoutChanged)
    Q_PROPERTY(bool relayEnabled READ relayEnabled WRITE setRelayEnabled NOTIFY relayEnabledChanged)
    Q_PROPERTY(bool allowPlainRelayPhones READ allowPlainRelayPhones WRITE setAllowPlainRelayPhones
                   NOTIFY allowPlainRelayPhonesChanged)
    Q_PROPERTY(
        QString relayServerURL READ relayServerURL WRITE setRelayServerURL NOTIFY relayServerURLChanged)
    Q_PROPERTY(QString tunnelURL READ tunnelURL WRITE setTunnelURL NOTIFY tunnelURLChanged)
    Q_PROPERTY(bool promptInPhoneNotifications READ promptInPhoneNotifications WRITE
                   setPromptInPhoneNotifications NOTIFY promptInPhoneNotificationsChanged)
    Q_PROPERTY(
        bool phoneOnNetwork READ phoneOnNetwork WRITE setPhoneOnNetwork NOTIFY phoneOnNetworkChanged)
    Q_PROPERTY(int remotePort READ remotePort WRITE setRemotePort NOTIFY remotePortChanged)
    Q_PROPERTY(QString trustedRelayCertificate READ trustedRelayCertificate WRITE
                   setTrustedRelayCertificate NOTIFY trustedRelayCertificateChanged)
    Q_PROPERTY(QString openOnScreen READ openOnScreen WRITE setOpenOnScreen NOTIFY openOnScreenChanged)
    Q_PROPERTY(bool panelFillsScreen READ panelFillsScreen WRITE setPanelFillsScreen NOTIFY
                   panelFillsScreenChanged)
    Q_PROPERTY(wendlark::HotKey::Chord hotKey READ hotKey WRITE setHotKey NOTIFY hotKeyChanged)
    Q_PROPERTY(bool gnomeShortcutOfferAnswered READ gnomeShortcutOfferAnswered WRITE
                   setGnomeShortcutOfferAnswered NOTIFY gnomeShortcutOfferAnsweredChanged)
    Q_PROPERTY(bool newTabsInActiveDirectory READ newTabsInActiveDirectory WRITE
                   setNewTabsInActiveDirectory NOTIFY newTabsInActiveDirectoryChanged)
    Q_PROPERTY(QString settingsSaveProblem READ settingsSaveProblem NOTIFY settingsSaveProblemChanged)

public:
    // The zoom range: a stored size outside it is restored clamped into it.
    static constexpr double minFontSize = 9;
    static constexpr double maxFontSize = 28;
    // How far one zoom in or out moves the font size.
    static constexpr double fontSizeStep = 2;

    struct Options {
        // The font a start that finds no stored name uses (and stores): the system's monospace
        // family. Floors below the platform cannot ask for it themselves.
        std::function<QString()> defaultFontName = [] { return QString(); };
        // Whether a stored relay address can be joined as it stands; one that cannot is kept
        // aside and the relay of our own takes its place.
        std::function<bool(const QString &)> isReadableRelayAddress = [](const QString &) {
            return true;
        };
    };

    // Reads the notes' stored parts and whatever notes were kept aside at an earlier failure, and
    // writes the file on the next turn (a kept file goes once the notes are on disk).
    PreferencesStore(QSettings &settings, Options options, QObject *parent = nullptr);
    ~PreferencesStore() override;

    // Reads the appearance record and the phone and relay options, keeps aside what cannot be
    // read, and stores them back as they were read (D8, S3).
    void restore();

    // ---- appearance (the "Wendlark.Settings" record)
    Appearance appearance() const { return m_appearance; }
    void setAppearance(Appearance v);
    QString accentHex() const { return m_accentHex; }
    void setAccentHex(const QString &v);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double v);
    QString fontName() const { return m_fontName; }
    void setFontName(const QString &v);
    TabLayout tabLayout() const { return m_tabLayout; }
    void setTabLayout(TabLayout v);
    bool isDark() const { return m_appearance == Appearance::dark; }
    // The stored accent, else the default one when what is stored names no colour.
    QColor accentColor() const;
    LarkTheme theme() const;
    void toggleAppearance();
    // One step, within the zoom range.
    void zoomIn();
    void zoomOut();

    // ---- the panel's frame, dock and pin, the panel store's (PreferencesStoreTabs.cpp)
    // What the settings hold: as restore() read them, then as last handed over.
    StoredPanel storedPanel() const { return m_panel; }
    // Writes what changed: the frame and dock with the record, the pin under its own key.
    void storePanel(const StoredPanel &v);

    // ---- phone and relay options
    bool relayEnabled() const { return m_relayEnabled; }
    void setRelayEnabled(bool v);
    bool allowPlainRelayPhones() const { return m_allowPlainRelayPhones; }
    void setAllowPlainRelayPhones(bool v);
    QString relayServerURL() const { return m_relayServerURL; }
    void setRelayServerURL(const QString &v);
    QString tunnelURL() const { return m_tunnelURL; }
    void setTunnelURL(const QString &v);
    // The install's secret for the local server (R1): the stored one, else a new one of 128
    // random bits in base64url, on disk before it is returned. A stored text of another form is
    // kept aside first.
    QString remoteToken();
    // Whether a phone's system notification of a waiting tab shows the prompt's line (on by
    // default); the page's own banner shows it either way.
    bool promptInPhoneNotifications() const { return m_promptInPhoneNotifications; }
    void setPromptInPhoneNotifications(bool v);
    // Whether the phone server listens on the local network. Off on a new install; a file that
    // holds a token from before the switch existed reads as on.
    bool phoneOnNetwork() const { return m_phoneOnNetwork; }
    void setPhoneOnNetwork(bool v);
    // The port the phone server took first and takes again; 0 before it ever listened.
    int remotePort() const { return m_remotePort; }
    void setRemotePort(int v);
    // The SHA-256 fingerprint of the relay certificate the user trusts, lower-case hex without
    // separators; empty when none.
    QString trustedRelayCertificate() const { return m_trustedRelayCertificate; }
    void setTrustedRelayCertificate(const QString &v);
    // The phones that stay paired through the relay, in the order they paired (with their
    // secrets: the settings file is private). PreferencesStorePhones.cpp.
    const QList<PairedDevice> &pairedDevices() const { return m_pairedDevices; }
    void addPairedDevice(const PairedDevice &device);
    // A device's name from its page and the time it was last seen; nothing for an unknown id.
    void notePairedDeviceSeen(const QString &id, const QString &name, const QDateTime &when);
    void forgetPairedDevice(const QString &id);
    // The phones forgotten lately, whose routes are still answered (ForgottenPhone).
    const QList<ForgottenPhone> &forgottenPhones() const { return m_forgottenPhones; }
    void addForgottenPhone(const ForgottenPhone &phone);

    // ---- where the panel opens and how large it may grow
    // A monitor's name; empty: the monitor that has the pointer.
    QString openOnScreen() const { return m_openOnScreen; }
    void setOpenOnScreen(const QString &v);
    // Off: the panel keeps within its usual largest size; on: within the monitor's visible area.
    bool panelFillsScreen() const { return m_panelFillsScreen; }
    void setPanelFillsScreen(bool v);

    // ---- the global hot key: Control+backtick until the user records another chord; a stored
    // text that is no chord is kept aside and the default takes its place
    HotKey::Chord hotKey() const { return m_hotKey; }
    void setHotKey(const HotKey::Chord &v);
    // On GNOME the hot key is offered once as a GNOME shortcut: whether the user answered.
    bool gnomeShortcutOfferAnswered() const { return m_gnomeShortcutOfferAnswered; }
    void setGnomeShortcutOfferAnswered(bool v);
    // The preferred trigger the desktop's shortcuts portal last bound for us (KDE); empty for none.
    QString portalBoundTrigger() const { return m_portalBoundTrigger; }
    void setPortalBoundTrigger(const QString &v);

    // ---- the tabs' options and what the next start brings back (PreferencesStoreTabs.cpp)
    bool newTabsInActiveDirectory() const { return m_newTabsInActiveDirectory; }
    void setNewTabsInActiveDirectory(bool v);
    enum class NotesTabState { closed, open, shown };
    NotesTabState notesTab() const { return m_notesTab; }
    void setNotesTab(NotesTabState v);

    // ---- set by hand, only read
    // The product web service's address as stored; empty when none.
    QString serviceURL() const;
    // The repository whose releases the statistics count; empty when none.
    QString statsRepository() const;

    // ---- the notes' stored parts, the notes store's (PreferencesStoreNotes.cpp)
    struct StoredNotes {
        // The single note of older versions, and whether it has moved into the list.
        QString legacyNote;
        bool legacyNoteMigrated = false;
        // Empty when none are stored, or when what is stored cannot be read whole.
        QList<Note> notes;
        NotesViewMode viewMode = NotesViewMode::list;
        // The draft kept while its title is blank; none when nothing readable is kept.
        std::optional<NoteDraft> draft;
        // Notes kept aside while an earlier run could not write the settings, as found at start.
        QList<NotesKeptFile::Found> kept;
    };
    // Read from the settings as they are now, for the notes' owner to load.
    StoredNotes storedNotes() const;
    void storeLegacyNote(const QString &v);
    void storeLegacyNoteMigrated();
    // `saved`, when given, is the one note that changed since the list was last stored.
    void storeNotesList(const QList<Note> &v, const std::optional<NoteSaved> &saved = std::nullopt);
    void storeNotesViewMode(NotesViewMode v);
    // None removes it; written only when it differs from what is stored.
    void storeNoteDraft(const std::optional<NoteDraft> &v);
    // When the settings file was last written; invalid when there is none.
    QDateTime fileModified() const;

    // ---- the tabs' snapshots (PreferencesStoreNotes.cpp)
    // The bytes the tab list stored; none when nothing loadable is.
    std::optional<QByteArray> sessionSnapshots() const;
    // Written to disk at once: saving before the quit is for the process that never gets to quit.
    void setSessionSnapshots(const QByteArray &encoded);
    // The tab list could not read them: kept aside before anything replaces them.
    void keepUnreadableSessionSnapshots();

    // ---- writing (PreferencesStoreWriting.cpp)
    // Why the settings file could not be written at the last try, for the user; empty since a
    // write succeeded.
    QString settingsSaveProblem() const { return m_settingsSaveProblem; }
    // Writes whatever is pending now instead of on the next turn (the quit does).
    void writeNow();
    // While one note is typed into, the list changes at every key and each write rewrites the
    // whole file: after a list write, further list changes wait this long and go in one write
    // (any other change, and the quit, writes them at once).
    static constexpr int notesListWriteIntervalMs = 300;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void appearanceChanged();
    void accentHexChanged();
    void fontSizeChanged();
    void fontNameChanged();
    void tabLayoutChanged();
    void relayEnabledChanged();
    void allowPlainRelayPhonesChanged();
    void relayServerURLChanged();
    void tunnelURLChanged();
    void promptInPhoneNotificationsChanged();
    void phoneOnNetworkChanged();
    void remotePortChanged();
    void trustedRelayCertificateChanged();
    void pairedDevicesChanged();
    void forgottenPhonesChanged();
    void hotKeyChanged();
    void gnomeShortcutOfferAnsweredChanged();
    void settingsSaveProblemChanged();
    void openOnScreenChanged();
    void panelFillsScreenChanged();
    void newTabsInActiveDirectoryChanged();

private:
    void restoreRecord();
    // The record's panel part, as far as it reads.
    void restorePanel(const SettingsSnapshot &snapshot);
    void restoreRelayOptions();
    void restorePhoneOptions();
    void restorePairedDevices();
    void storePairedDevices(const QList<PairedDevice> &devices);
    void restoreForgottenPhones();
    void restorePanelPlacement();
    void restoreHotKey();
    void restoreTabOptions();
    void findKeptNotes();
    void storeRecord();
    void storeValue(QLatin1StringView key, const QVariant &value);
    void writeSoon();
    void writeNotesListSoon();
    void notesListIntervalEnded();
    void setSettingsSaveProblem(const QString &v);

    QSettings &m_settings;
    Options m_options;
    QTimer m_writeTimer;
    // Runs for the interval after a write of the notes list.
    QTimer m_notesListTimer;
    // A list change is in memory and waits for that interval to end.
    bool m_notesListPending = false;
    SettingsSaveCheck m_saveCheck;
    QString m_settingsSaveProblem;

    Appearance m_appearance = Appearance::dark;
    QString m_accentHex;
    double m_fontSize;
    QString m_fontName;
    TabLayout m_tabLayout = TabLayout::leftSidebar;
    // Written with the record and under the pin's key; the panel store's values.
    StoredPanel m_panel;

    bool m_relayEnabled = false;
    bool m_allowPlainRelayPhones = false;
    QString m_relayServerURL;
    QString m_tunnelURL;
    QString m_remoteToken;
    bool m_promptInPhoneNotifications = true;
    bool m_phoneOnNetwork = false;
    int m_remotePort = 0;
    QString m_trustedRelayCertificate;
    QList<PairedDevice> m_pairedDevices;
    QList<ForgottenPhone> m_forgottenPhones;

    QString m_openOnScreen;
    bool m_panelFillsScreen = false;

    HotKey::Chord m_hotKey;
    bool m_gnomeShortcutOfferAnswered = false;
    QString m_portalBoundTrigger;

    bool m_newTabsInActiveDirectory = true;
    NotesTabState m_notesTab = NotesTabState::closed;

    NotesListEncoding m_notesListEncoding;
    // What the draft's key holds: nothing, or its bytes (empty when they were unreadable).
    std::optional<QByteArray> m_storedDraft;
    QList<NotesKeptFile::Found> m_keptNotes;
    // Whether a kept file may exist (one was found or written since the last successful write).
    bool m_keptAside = false;
};

} // namespace wendlark
