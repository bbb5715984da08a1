/*
 * Ties PhoneAccess to its preferences store. Each stored relay or network-switch change is first
 * re-emitted as PhoneAccess's own signal, then acted on; the relay options are read back from the
 * store rather than kept here. Environment::preferences must be set before construction, because
 * the constructor dereferences it at once.
 */
#include "access/PhoneAccess.h"

#include "access/PhoneTabs.h"
#include "models/PreferencesStore.h"
#include "relay/CloudflaredManager.h"
#include "relay/RelayClient.h"
#include "remote/RemoteServer.h"
#include "remote/SessionEventLog.h"

#include <QTimer>

namespace wendlark {

PhoneAccess::PhoneAccess(Environment environment, PhoneTabs &tabs, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_preferences(*m_env.preferences)
    , m_tabs(tabs)
    , m_eventLog(new SessionEventLog(eventLogCapacity, SessionEventLog::kMaxPayloadBytes, this))
{
    m_screenClock.start();
    PreferencesStore *stored = &m_preferences;
    connect(stored, &PreferencesStore::tunnelURLChanged, this, &PhoneAccess::tunnelURLChanged);
    connect(stored, &PreferencesStore::relayServerURLChanged, this, [this] {
        emit relayServerURLChanged();
        // A new address is joined at once, not at the next start of the relay.
        restartRelay();
    });
    connect(stored, &PreferencesStore::relayEnabledChanged, this, [this] {
        emit relayEnabledChanged();
        applyRelayEnabled();
    });
    connect(stored, &PreferencesStore::phoneOnNetworkChanged, this, [this] {
        emit phoneOnNetworkChanged();
        // Until restoreSettings has run, a change to the switch is only signalled; after that it
        // also takes effect.
        if (m_settingsRestored)
            applyPhoneOnNetwork();
    });
    connect(stored, &PreferencesStore::allowPlainRelayPhonesChanged, this, [this] {
        emit allowPlainRelayPhonesChanged();
        // With no relay client running, the new value is only stored and signalled.
        if (m_relayClient)
            m_relayClient->setAllowPlainPhones(allowPlainRelayPhones());
    });
}

PhoneAccess::~PhoneAccess() = default;

void PhoneAccess::restoreSettings()
{
    m_settingsRestored = true;
    // A relay read as on was scheduled when the store read it; one that is off shows so, and
    // whatever tunnel an earlier run reported is gone.
    if (!relayEnabled())
        stopRelayClient();
}

void PhoneAccess::applyRelayEnabled()
{
    if (relayEnabled())
        QTimer::singleShot(0, this, &PhoneAccess::startCloudRelay);
    else
        stopRelayClient();
}

QString PhoneAccess::tunnelURL() const
{
    return m_preferences.tunnelURL();
}

QString PhoneAccess::relayServerURL() const
{
    return m_preferences.relayServerURL();
}

bool PhoneAccess::relayEnabled() const
{
    return m_preferences.relayEnabled();
}

bool PhoneAccess::allowPlainRelayPhones() const
{
    return m_preferences.allowPlainRelayPhones();
}

void PhoneAccess::setRelayStatus(const RelayStatus &v)
{
    // The signal is emitted even when the status did not change.
    m_relayStatus = v;
    emit relayStatusChanged();
}

void PhoneAccess::setRemotePort(int v)
{
    m_remotePort = v;
    emit remotePortChanged();
}

} // namespace wendlark
