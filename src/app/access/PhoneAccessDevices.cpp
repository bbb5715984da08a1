#include "access/PhoneAccess.h"

#include "models/PreferencesStore.h"
#include "net/DeviceSecret.h"
#include "relay/RelayAddress.h"
#include "relay/RelayClient.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

// Phones that stay paired: one route per stored device on the relay the user names, and one per
// phone forgotten lately, which tells that phone so when it comes back. A quick tunnel's address
// dies with the tunnel, so its phones are given no device.

namespace wendlark {

bool PhoneAccess::relayAddressChangesAtStart() const
{
    return trimmedRelayAddress(relayServerURL()).isEmpty();
}

void PhoneAccess::setRelayKeepsPhones(bool v)
{
    if (v == m_relayKeepsPhones)
        return;
    m_relayKeepsPhones = v;
    emit relayKeepsPhonesChanged();
}

RelayClient *PhoneAccess::makeRouteClient(const PairedDevice &device)
{
    auto *client = new RelayClient(m_env.relayClientOptions, this);
    client->setRoute(
        {device.id, devicesecret::routingName(device.secret), devicesecret::linkSecret(device.secret)});
    client->setTrustedCertificate(m_preferences.trustedRelayCertificate());
    installPhoneCallbacks(client);
    connect(client, &RelayClient::onStatusChange, this, [this, client](const RelayClientStatus &status) {
        if (status.kind() == RelayClientStatus::Kind::paired
            && m_routeClients.value(client->route()->deviceID) == client)
            greetRelayPhone(client);
    });
    connect(client, &RelayClient::onFailure, this, [this](const RelayFailure &failure) {
        if (failure.kind == RelayFailure::Kind::routesUnsupported)
            setRelayKeepsPhones(false);
    });
    connect(client, &RelayClient::onDeviceSeen, this, [this](const QString &id, const QString &name) {
        m_preferences.notePairedDeviceSeen(id, name, QDateTime::currentDateTimeUtc());
    });
    return client;
}

RelayClient *PhoneAccess::makeForgottenRouteClient(const ForgottenPhone &phone)
{
    auto *client = new RelayClient(m_env.relayClientOptions, this);
    client->setForgottenRoute(phone.route, phone.proof);
    client->setTrustedCertificate(m_preferences.trustedRelayCertificate());
    return client;
}

void PhoneAccess::startDeviceRoutes()
{
    // Stored devices come and go while the relay runs: the store's word is the one that counts.
    connect(&m_preferences, &PreferencesStore::pairedDevicesChanged, this,
            &PhoneAccess::syncDeviceRoutes, Qt::UniqueConnection);
    connect(&m_preferences, &PreferencesStore::forgottenPhonesChanged, this,
            &PhoneAccess::syncDeviceRoutes, Qt::UniqueConnection);
    syncDeviceRoutes();
}

void PhoneAccess::syncDeviceRoutes()
{
    const QString address = trimmedRelayAddress(relayServerURL());
    const bool running = m_relayClient && !address.isEmpty();
    QSet<QString> stored;
    if (running) {
        for (const PairedDevice &device : m_preferences.pairedDevices()) {
            stored.insert(device.id);
            if (m_routeClients.contains(device.id))
                continue;
            RelayClient *client = makeRouteClient(device);
            m_routeClients.insert(device.id, client);
            client->connectTo(relayAddressWithoutHostToken(address), relayHostToken(address));
        }
    }
    for (auto it = m_routeClients.begin(); it != m_routeClients.end();) {
        if (stored.contains(it.key())) {
            ++it;
            continue;
        }
        RelayClient *client = it.value();
        it = m_routeClients.erase(it);
        // A device deleted from the store is refused at once; a relay that stops lets go.
        if (running)
            client->forgetDevice();
        else
            client->disconnectFromRelay();
        client->deleteLater();
    }
    syncForgottenRoutes(running);
}

void PhoneAccess::syncForgottenRoutes(bool running)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString address = trimmedRelayAddress(relayServerURL());
    QSet<QString> kept;
    if (running) {
        for (const ForgottenPhone &phone : m_preferences.forgottenPhones()) {
            if (!phone.isKept(now))
                continue;
            kept.insert(phone.route);
            if (m_forgottenRouteClients.contains(phone.route))
                continue;
            RelayClient *client = makeForgottenRouteClient(phone);
            m_forgottenRouteClients.insert(phone.route, client);
            client->connectTo(relayAddressWithoutHostToken(address), relayHostToken(address));
        }
    }
    for (auto it = m_forgottenRouteClients.begin(); it != m_forgottenRouteClients.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->disconnectFromRelay();
        it.value()->deleteLater();
        it = m_forgottenRouteClients.erase(it);
    }
}

void PhoneAccess::stopDeviceRoutes()
{
    disconnect(&m_preferences, &PreferencesStore::pairedDevicesChanged, this,
               &PhoneAccess::syncDeviceRoutes);
    disconnect(&m_preferences, &PreferencesStore::forgottenPhonesChanged, this,
               &PhoneAccess::syncDeviceRoutes);
    for (RelayClient *client : std::as_const(m_routeClients)) {
        client->disconnectFromRelay();
        client->deleteLater();
    }
    m_routeClients.clear();
    syncForgottenRoutes(false);
}

void PhoneAccess::forgetPairedPhone(const QString &deviceID)
{
    const auto device = std::find_if(m_preferences.pairedDevices().cbegin(),
                                     m_preferences.pairedDevices().cend(),
                                     [&](const PairedDevice &d) { return d.id == deviceID; });
    if (device == m_preferences.pairedDevices().cend())
        return;
    const ForgottenPhone forgotten{devicesecret::routingName(device->secret),
                                   devicesecret::forgottenProof(device->secret),
                                   QDateTime::currentDateTimeUtc()};
    // The device's own route client tells a phone that is there and gives up the route first;
    // the forgotten route then takes it over for the phone that is away.
    m_preferences.forgetPairedDevice(deviceID);
    m_preferences.addForgottenPhone(forgotten);
}

} // namespace wendlark
