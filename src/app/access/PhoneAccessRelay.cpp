#include "access/PhoneAccess.h"

#include "access/PhoneTabs.h"

#include "models/PreferencesStore.h"
#include "models/TerminalSession.h"
#include "relay/CloudflaredManager.h"
#include "relay/RelayAddress.h"
#include "relay/RelayClient.h"
#include "relayserver/RelayServer.h"
#include "remote/SessionEvent.h"
#include "remote/SessionInfo.h"
#include "remote/SessionListPayload.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTimer>

namespace wendlark {

namespace {

Q_LOGGING_CATEGORY(lcAccess, "com.wendlark.PhoneAccess", QtInfoMsg)

RelayStatus relayStatusFor(const RelayClientStatus &status)
{
    switch (status.kind()) {
    case RelayClientStatus::Kind::registered:
        return RelayStatus::waitingForCode(status.code(), status.linkSecret());
    case RelayClientStatus::Kind::connecting: return RelayStatus::connecting();
    case RelayClientStatus::Kind::paired: return RelayStatus::paired();
    case RelayClientStatus::Kind::disconnected: break;
    }
    return RelayStatus::disconnected();
}

} // namespace

void PhoneAccess::setTunnelURL(const QString &v)
{
    m_preferences.setTunnelURL(v);
}

void PhoneAccess::setRelayServerURL(const QString &v)
{
    m_preferences.setRelayServerURL(v);
}

void PhoneAccess::setRelayEnabled(bool v)
{
    // The switch does its whole job also when it stays where it was: switched off, a stale
    // tunnel address goes; switched on, a relay that is not running starts.
    if (v == relayEnabled())
        applyRelayEnabled();
    else
        m_preferences.setRelayEnabled(v);
}

void PhoneAccess::setAllowPlainRelayPhones(bool v)
{
    m_preferences.setAllowPlainRelayPhones(v);
}

std::optional<QString> PhoneAccess::relayPairingLink() const
{
    if (m_relayStatus.kind() != RelayStatus::Kind::waitingForCode || m_tunnelFailure
        || m_relayStatus.linkSecret().isEmpty())
        return std::nullopt;
    const QString named = trimmedRelayAddress(relayServerURL());
    const QString page = relayPageAddress(named.isEmpty() ? tunnelURL() : named);
    if (page.isEmpty())
        return std::nullopt;
    return wendlark::relayPairingLink(page, m_relayStatus.code(), m_relayStatus.linkSecret());
}

// Everything here runs to its end on the main thread, so a second start requested meanwhile finds
// the client already set and leaves.
void PhoneAccess::startCloudRelay()
{
    if (!relayEnabled() || m_relayClient)
        return;
    setRelayStatus(RelayStatus::connecting());
    // A quick tunnel's address lives as long as that tunnel; whatever an earlier run reported is
    // gone, so nothing is shown until this start's tunnel reports its own.
    if (!tunnelURL().isEmpty())
        setTunnelURL(QString());
    setTunnelFailure(std::nullopt);

    const QString address = trimmedRelayAddress(relayServerURL());
    if (!address.isEmpty()) {
        m_relayClient = makeRelayClient();
        m_relayClient->setIssueDevices(true);
        m_relayClient->connectTo(relayAddressWithoutHostToken(address), relayHostToken(address));
        startDeviceRoutes();
        return;
    }

    // Every phone reaches this relay through the tunnel, on loopback; the tunnel names each one.
    RelayServer::Options options = m_env.relayServerOptions;
    options.clientAddressHeader = CloudflaredManager::clientAddressHeader;
    auto *server = new RelayServer(options, this);
    const std::optional<int> port = server->start();
    if (!port) {
        delete server;
        setRelayStatus(RelayStatus::disconnected());
        return;
    }
    m_embeddedRelayServer = server;

    auto *manager = new CloudflaredManager(this);
    connect(manager, &CloudflaredManager::urlFound, this, &PhoneAccess::setTunnelURL);
    // Without the tool no phone reaches this relay: the settings say why instead of waiting.
    connect(manager, &CloudflaredManager::launchFailed, this,
            [this](const TunnelFailure &failure) { setTunnelFailure(failure); });
    QString failure;
    if (!manager->start(*port, &failure))
        qCCritical(lcAccess, "Failed to start cloudflared: %s", qPrintable(failure));
    m_cloudflaredManager = manager;

    // The tunnel's address only serves the phone; the host joins its own relay directly.
    m_relayClient = makeRelayClient();
    m_relayClient->connectTo(QStringLiteral("ws://localhost:%1").arg(*port), server->hostToken());
}

RelayClient *PhoneAccess::makeRelayClient()
{
    auto *client = new RelayClient(m_env.relayClientOptions, this);
    client->setAllowPlainPhones(allowPlainRelayPhones());
    client->setTrustedCertificate(m_preferences.trustedRelayCertificate());
    connect(client, &RelayClient::onFailure, this, [this, client](const RelayFailure &failure) {
        if (client == m_relayClient)
            setRelayFailure(failure);
    });
    connect(client, &RelayClient::onDeviceIssued, this,
            [this](const QString &id, const QByteArray &secret) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Its route is registered as the store announces the new device.
        m_preferences.addPairedDevice({id, QStringLiteral("Phone"), secret, now, now});
    });
    connect(client, &RelayClient::onDeviceSeen, this, [this](const QString &id, const QString &name) {
        m_preferences.notePairedDeviceSeen(id, name, QDateTime::currentDateTimeUtc());
    });
    installPhoneCallbacks(client);
    connect(client, &RelayClient::onStatusChange, this, [this, client](const RelayClientStatus &status) {
        // A client being let go still reports its end; only the current one speaks.
        if (client == m_relayClient)
            relayClientStatusChanged(status);
    });
    return client;
}

void PhoneAccess::relayClientStatusChanged(const RelayClientStatus &status)
{
    if (status.kind() == RelayClientStatus::Kind::registered
        || status.kind() == RelayClientStatus::Kind::paired)
        setRelayFailure(std::nullopt);
    setRelayStatus(relayStatusFor(status));
    if (status.kind() == RelayClientStatus::Kind::paired && m_relayClient)
        greetRelayPhone(m_relayClient);
}

void PhoneAccess::greetRelayPhone(RelayClient *client)
{
    sendSessionListToRelay(client);
    // The screen of the tab the list marks active, as the local server gives its phones.
    if (const TerminalSession *active = m_tabs.activeSession())
        client->broadcast(currentScreen(*active));
}

void PhoneAccess::sendSessionListToRelay(RelayClient *client)
{
    const SessionListPayload list{sessionInfoList()};
    const SessionEvent event(quint64(QDateTime::currentSecsSinceEpoch()), EventType::SessionList,
                             list.encode(), SessionEvent::timestampNow());
    client->broadcast(event);
}

void PhoneAccess::announce(TerminalSession *)
{
    tellTabs();
}

QList<RelayClient *> PhoneAccess::pairedRelayClients() const
{
    QList<RelayClient *> clients;
    const auto paired = [](const RelayClient *client) {
        return client && client->status().kind() == RelayClientStatus::Kind::paired;
    };
    if (paired(m_relayClient))
        clients.append(m_relayClient);
    for (RelayClient *client : m_routeClients) {
        if (paired(client))
            clients.append(client);
    }
    return clients;
}

bool PhoneAccess::relayPhoneWatching() const
{
    return !pairedRelayClients().isEmpty();
}

void PhoneAccess::stopRelayClient()
{
    stopDeviceRoutes();
    setRelayKeepsPhones(true);
    if (RelayClient *client = std::exchange(m_relayClient, nullptr)) {
        client->disconnectFromRelay();
        client->deleteLater();
    }
    if (CloudflaredManager *manager = std::exchange(m_cloudflaredManager, nullptr)) {
        // Let go once its tool has ended, which the panel does not wait for; at quit the
        // application's end takes the manager with it, and that waits for the tool briefly.
        connect(manager, &CloudflaredManager::toolEnded, manager, &QObject::deleteLater);
        manager->stop();
    }
    if (RelayServer *server = std::exchange(m_embeddedRelayServer, nullptr)) {
        server->stop();
        server->deleteLater();
    }
    setRelayStatus(RelayStatus::disconnected());
    setTunnelURL(QString());
    setTunnelFailure(std::nullopt);
    setRelayFailure(std::nullopt);
}

void PhoneAccess::restartRelay()
{
    if (!relayEnabled())
        return;
    stopRelayClient();
    startCloudRelay();
}

void PhoneAccess::trustRelayCertificate(const QString &sha256Hex)
{
    m_preferences.setTrustedRelayCertificate(sha256Hex);
    restartRelay();
}

void PhoneAccess::setRelayFailure(const std::optional<RelayFailure> &v)
{
    if (v == m_relayFailure)
        return;
    m_relayFailure = v;
    emit relayFailureChanged();
}

void PhoneAccess::setTunnelFailure(const std::optional<TunnelFailure> &v)
{
    if (v == m_tunnelFailure)
        return;
    m_tunnelFailure = v;
    emit tunnelFailureChanged();
}

} // namespace wendlark
