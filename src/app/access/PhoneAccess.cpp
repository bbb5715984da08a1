#include "access/PhoneAccess.h"

#include "access/PhoneTabs.h"
#include "relay/CloudflaredManager.h"
#include "relay/RelayAddress.h"
#include "remote/RemoteServer.h"
#include "remote/SessionEventLog.h"
#include "services/SettingsFile.h"

#include <QSettings>

namespace wendlark {

PhoneAccess::PhoneAccess(Environment environment, PhoneTabs &tabs, QObject *parent)
    : QObject(parent), m_env(std::move(environment)), m_tabs(tabs),
      m_eventLog(new SessionEventLog(eventLogCapacity, SessionEventLog::kMaxPayloadBytes, this))
{
    Q_ASSERT(m_env.settings);
    m_screenClock.start();
}

PhoneAccess::~PhoneAccess() = default;

void PhoneAccess::restoreSettings()
{
    QSettings &settings = *m_env.settings;
    const QString relayKey = QStringLiteral("Wendlark.relayServerURL");
    const QVariant relay = settings.value(relayKey);
    // Not an address the relay client could join: kept aside as it was before the default
    // (the relay of our own) is written in its place.
    const bool readable =
        relay.typeId() == QMetaType::QString && isReadableRelayAddress(relay.toString());
    if (settings.contains(relayKey) && !readable)
        SettingsFile::keepUnreadable(settings, relayKey);
    setRelayServerURL(readable ? relay.toString() : QString());
    setTunnelURL(settings.value(QStringLiteral("Wendlark.tunnelURL")).toString());
    // Only a stored true lets plain phones in, or switches the relay on.
    setAllowPlainRelayPhones(
        SettingsFile::readBool(settings, QStringLiteral("Wendlark.allowPlainRelayPhones"), false));
    setRelayEnabled(SettingsFile::readBool(settings, QStringLiteral("Wendlark.relayEnabled"), false));
}

void PhoneAccess::setRelayStatus(const RelayStatus &v)
{
    m_relayStatus = v;
    emit relayStatusChanged();
}

void PhoneAccess::setRemotePort(int v)
{
    m_remotePort = v;
    emit remotePortChanged();
}

} // namespace wendlark
