#pragma once

#include "base/LarkStateTypes.h"
#include "base/ScreenPacer.h"
#include "models/TerminalCellSize.h"
#include "relay/RelayClient.h"
#include "relay/RelayFailure.h"
#include "relayserver/RelayServer.h"
#include "relay/TunnelFailure.h"
#include "remote/SessionEvent.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace wendlark {

class CloudflaredManager;
class DaemonClient;
struct ForgottenPhone;
struct PairedDevice;
class PhoneTabs;
class PreferencesStore;
class RelayClientStatus;
class RemoteServer;
class SessionEventLog;
class TerminalSession;
struct SessionInfo;

// Everything that hands the tabs to a phone: the local server with the install's token, the relay
// (the embedded one with its tunnel, or the user's), the log of every tab's output that a phone
// catches up from, the screens read from each tab's own terminal and the pacing of them. It
// reaches the tabs only through PhoneTabs, and knows nothing of views. Main thread only.
class PhoneAccess : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString tunnelURL READ tunnelURL WRITE setTunnelURL NOTIFY tunnelURLChanged)
    Q_PROPERTY(
        QString relayServerURL READ relayServerURL WRITE setRelayServerURL NOTIFY relayServerURLChanged)
    Q_PROPERTY(bool relayEnabled READ relayEnabled WRITE setRelayEnabled NOTIFY relayEnabledChanged)
    Q_PROPERTY(bool allowPlainRelayPhones READ allowPlainRelayPhones WRITE setAllowPlainRelayPhones
                   NOTIFY allowPlainRelayPhonesChanged)
    Q_PROPERTY(wendlark::RelayStatus relayStatus READ relayStatus WRITE setRelayStatus NOTIFY
                   relayStatusChanged)
    Q_PROPERTY(int remotePort READ remotePort NOTIFY remotePortChanged)
    Q_PROPERTY(
        bool phoneOnNetwork READ phoneOnNetwork WRITE setPhoneOnNetwork NOTIFY phoneOnNetworkChanged)
    Q_PROPERTY(std::optional<wendlark::TunnelFailure> tunnelFailure READ tunnelFailure NOTIFY
                   tunnelFailureChanged)
    Q_PROPERTY(
        std::optional<wendlark::RelayFailure> relayFailure READ relayFailure NOTIFY relayFailureChanged)
    Q_PROPERTY(bool relayKeepsPhones READ relayKeepsPhones NOTIFY relayKeepsPhonesChanged)

public:
    struct Environment {
        // Where the token and the relay's options are stored. Required.
        PreferencesStore *preferences = nullptr;
        // The address a phone on the same network reaches this machine at, as numeric text.
        std::function<std::optional<QString>()> localAddress;
        // The local server on loopback only and never advertised (tests).
        bool loopbackOnly = false;
        RelayServer::Options relayServerOptions;
        RelayClient::Options relayClientOptions;
    };

    // While a tab's output keeps arriving, its screen goes to the phones at most once per this
    // many milliseconds, and the last screen of a burst always goes; the first change after a
    // quiet spell (no output for screenQuietMs) goes at once, so a typed key is not held back.
    static constexpr int screenIntervalMs = 16;
    static constexpr int screenQuietMs = 16;
    // A phone's reported size outside these bounds is dropped.
    static constexpr int maxRemoteColumns = 500;
    static constexpr int maxRemoteRows = 300;
    // The most lines of history one answer to a phone holds.
    static constexpr qint64 maxHistoryLines = 500;
    // The output events a new phone catches up from.
    static constexpr qsizetype eventLogCapacity = 10000;

    PhoneAccess(Environment environment, PhoneTabs &tabs, QObject *parent = nullptr);
    ~PhoneAccess() override;

    // Once the store has read the relay's options: a relay stored as on starts on a later turn,
    // one stored as off clears what an earlier run's tunnel left.
    void restoreSettings();

    // Logs a tab's output from its first chunk on, and shows its screen to phones.
    void watch(TerminalSession *tab);
    // A tab that closed: its screens stop, and every phone is given the list without it.
    void forget(TerminalSession *tab);
    // A tab that opened: every phone, local and through the relay, is given the list anew.
    void announce(TerminalSession *tab);

    // ---- the local server
    // The user's switch, stored: on starts the local server at once, off stops it and its
    // advertisement, so nothing of the application listens.
    bool phoneOnNetwork() const;
    void setPhoneOnNetwork(bool v);
    // Starts the one local server while the switch is on (a running one is kept) on the port it
    // kept, or on another when that one is taken: the bound port, or nothing when it did not
    // start or the switch is off.
    std::optional<int> startRemoteServer();
    // With `farewell`, each connected page is sent it before its connection ends.
    void stopRemoteServer(const std::optional<SessionEvent> &farewell = std::nullopt);
    int remotePort() const { return m_remotePort; }
    // The port this start found taken, so the address phones knew changed; 0 when the server
    // got the port it kept (or never had one). That port stays the one kept: the next start
    // takes it again when it is free.
    int displacedPort() const { return m_displacedPort; }
    // The phone's address of the page with the install's token, "http://IP:port/?t=<token>";
    // nothing while no server runs or no local address is known.
    std::optional<QString> remoteServerURL() const;

    // ---- the relay: its options live in the preferences store; a change made there, by
    // whoever, reaches the relay.
    QString tunnelURL() const;
    void setTunnelURL(const QString &v); // stored
    QString relayServerURL() const;
    void setRelayServerURL(const QString &v); // stored
    bool relayEnabled() const;
    void setRelayEnabled(bool v); // stored; starts or stops the relay
    // Whether a phone on the relay may speak plainly, without the link's secret: the relay and
    // the tunnel then read and can drive its shells.
    bool allowPlainRelayPhones() const;
    void setAllowPlainRelayPhones(bool v); // stored
    // The link that opens the page on the relay already paired, while a code waits for a phone
    // that can reach it; else nothing.
    std::optional<QString> relayPairingLink() const;
    RelayStatus relayStatus() const { return m_relayStatus; }
    // As the relay client reports it.
    void setRelayStatus(const RelayStatus &v);
    // Why the tunnel tool of the running embedded relay could not be launched; none while it
    // runs, or while no tunnel is needed.
    std::optional<TunnelFailure> tunnelFailure() const { return m_tunnelFailure; }
    void startCloudRelay();
    void stopRelayClient();
    // Why the relay could not be joined at the last attempt; none since a registration, or while
    // the relay is off.
    std::optional<RelayFailure> relayFailure() const { return m_relayFailure; }
    // The user confirmed the relay's certificate by its SHA-256 fingerprint (lower-case hex): it
    // is stored, and a running relay joins again at once.
    void trustRelayCertificate(const QString &sha256Hex);

    // ---- phones that stay paired (PhoneAccessDevices.cpp): through a relay at a fixed address
    // the phone that pairs with a code is given a device, which the preferences keep; each
    // stored device's route is registered while the relay is on, and one deleted from the
    // preferences, by whoever, is refused at once. A phone forgotten lately keeps its route
    // registered for a while, so that, back from away, it is told it was forgotten.
    // False once the relay answered a route's registration with an error: it pairs with codes
    // only, and the card says so. True again when the relay starts anew.
    bool relayKeepsPhones() const { return m_relayKeepsPhones; }
    // Whether phones pair through a quick tunnel, whose address changes at every start, so they
    // are given no device and pair again.
    bool relayAddressChangesAtStart() const;
    void forgetPairedPhone(const QString &deviceID);

    // Phones that are the only viewers of the active tab have it take the size of the phone with
    // the most columns, so the shell formats for the phones; a tab the desktop shows keeps the
    // desktop's size. The tabs' owner calls it when what the desktop shows changes.
    void fitPhoneTab();

    // Tests lengthen the pacing of a flood's screens (the quiet spell stays), to tell a screen
    // that went at once from one that waited; for the tabs whose screens have not gone yet.
    void setScreenInterval(int ms) { m_screenIntervalMs = ms; }

signals:
    void tunnelURLChanged();
    void relayServerURLChanged();
    void relayEnabledChanged();
    void allowPlainRelayPhonesChanged();
    void relayStatusChanged();
    void remotePortChanged();
    void phoneOnNetworkChanged();
    void tunnelFailureChanged();
    void relayFailureChanged();
    void relayKeepsPhonesChanged();

private:
    void setRemotePort(int v);
    void applyPhoneOnNetwork();
    // The relay switch as stored: started on a later turn, or stopped.
    void applyRelayEnabled();
    // The seven phone commands and a tab's screen, the same over the local server and the relay.
    template<typename Transport>
    void installPhoneCallbacks(Transport *transport);
    // The tabs as a phone's list shows them, but `leaving`, which is closing.
    QList<SessionInfo> sessionInfoList(const TerminalSession *leaving = nullptr) const;
    // The whole list to every phone, which replaces its own with it: a tab opened, closed or
    // renamed.
    void tellTabs(const TerminalSession *leaving = nullptr);
    // PhoneAccessStatus.cpp: a tab as a phone's list shows it, with its status and, while it
    // waits, what it asks.
    SessionInfo sessionInfo(const TerminalSession &tab, bool isActive) const;
    // A tab whose status as the phone shows it changed: told to the phones.
    void tellStatus(const TerminalSession &tab);
    void typeFromPhone(TerminalSession *target, const QByteArray &bytes);
    void resizeFromPhone(const QObject *phone, const QByteArray &payload);
    // The size of the phone with the most columns (then rows): the tab takes it where phones
    // are its only viewers, and the other phones fit it as they fit the panel's size.
    std::optional<TerminalGridSize> widestPhone() const;
    // PhoneAccessOutput.cpp
    void fanOutOutput(const QString &sessionID, const QByteArray &chunk);
    // Every tab's screen to the phones, now and whenever it changes.
    void showScreensToPhones();
    // The tab's screen now, for a phone that is about to show it; its later changes follow.
    SessionEvent currentScreen(const TerminalSession &tab);
    SessionEvent screenEvent(const TerminalSession &tab);
    // The lines of the tab's history that a phone's request asks for, at most maxHistoryLines.
    std::optional<SessionEvent> historyEvent(const TerminalSession &tab, const QByteArray &request);
    void screenChanged(const QString &sessionID);
    ScreenPacer &screenPacer(const QString &sessionID);
    void broadcastScreenState(const QString &sessionID);
    void stopScreens(const QString &sessionID);
    bool phoneWatching() const;
    // Whether a phone that watches takes the tabs' raw output too.
    bool phoneWantsOutput() const;
    void sendToPhones(const QByteArray &json, const QString &sessionID, const QString &replaceKey = {});
    // PhoneAccessRelay.cpp
    RelayClient *makeRelayClient();
    void setTunnelFailure(const std::optional<TunnelFailure> &v);
    void setRelayFailure(const std::optional<RelayFailure> &v);
    // A running relay starts over with what is stored now.
    void restartRelay();
    void relayClientStatusChanged(const RelayClientStatus &status);
    void sendSessionListToRelay(RelayClient *client);
    bool relayPhoneWatching() const;
    // The relay's clients with a phone paired: the code's and the routes'.
    QList<RelayClient *> pairedRelayClients() const;
    // PhoneAccessDevices.cpp
    RelayClient *makeRouteClient(const PairedDevice &device);
    RelayClient *makeForgottenRouteClient(const ForgottenPhone &phone);
    void syncForgottenRoutes(bool running);
    void startDeviceRoutes();
    void stopDeviceRoutes();
    // The stored devices and the routes registered agree again.
    void syncDeviceRoutes();
    void setRelayKeepsPhones(bool v);
    // The list and the screen of the active tab to a phone that has just paired.
    void greetRelayPhone(RelayClient *client);

    Environment m_env;
    PreferencesStore &m_preferences;
    PhoneTabs &m_tabs;
    SessionEventLog *m_eventLog;
    // The tabs whose screens go to the phones: those a phone has seen. A screen is read from the
    // tab's own terminal, which keeps the size the shell formats its lines for.
    QSet<QString> m_screened;
    // When each tab's screen goes to the phones.
    QHash<QString, ScreenPacer> m_screenPacing;
    // Counts each tab's sizes: the line numbers of a tab's history hold within one of them.
    QHash<QString, qint64> m_layouts;
    QElapsedTimer m_screenClock;
    int m_screenIntervalMs = screenIntervalMs;
    RemoteServer *m_remoteServer = nullptr;
    int m_remotePort = 0;
    int m_displacedPort = 0;
    // The switch as read at start is the launch's to act on; later changes act at once.
    bool m_settingsRestored = false;
    RelayClient *m_relayClient = nullptr;
    // One client per stored device, by its id, while the relay at a fixed address is on.
    QHash<QString, RelayClient *> m_routeClients;
    // One client per phone forgotten lately, by its routing name, at the same times.
    QHash<QString, RelayClient *> m_forgottenRouteClients;
    bool m_relayKeepsPhones = true;
    RelayServer *m_embeddedRelayServer = nullptr;
    CloudflaredManager *m_cloudflaredManager = nullptr;
    std::optional<TunnelFailure> m_tunnelFailure;
    std::optional<RelayFailure> m_relayFailure;
    RelayStatus m_relayStatus;
    // The status each tab was last shown with, so a phone hears of a change once.
    QHash<QString, QString> m_toldStatus;
    // The size each connected phone last reported, within the bounds and at least a shell's
    // smallest, by the phone's pacing (which lives as long as its connection).
    QHash<const QObject *, TerminalGridSize> m_phoneSizes;
};

} // namespace wendlark
