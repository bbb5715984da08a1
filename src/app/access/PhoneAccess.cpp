#include "access/PhoneAccess.h"

#include "access/PhoneTabs.h"
#include "relay/CloudflaredManager.h"
#include "remote/RemoteServer.h"
#include "remote/SessionEventLog.h"
#include "remote/SessionViewport.h"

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
    setRelayServerURL(settings.value(QStringLiteral("Wendlark.relayServerURL")).toString());
    setTunnelURL(settings.value(QStringLiteral("Wendlark.tunnelURL")).toString());
    // Only a stored true lets plain phones in; anything else keeps them out.
    const QVariant plain = settings.value(QStringLiteral("Wendlark.allowPlainRelayPhones"));
    setAllowPlainRelayPhones(plain.typeId() == QMetaType::Bool ? plain.toBool()
                                                                : plain.toString() == u"true");
    setRelayEnabled(settings.value(QStringLiteral("Wendlark.relayEnabled"), false).toBool());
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
