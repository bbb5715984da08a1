#include "LarkState.h"

#include <QSettings>
#include <QTimer>

namespace wendlark {

void LarkState::setTunnelURL(const QString &v)
{
    m_tunnelURL = v;
    emit tunnelURLChanged();
    m_env.settings->setValue(QStringLiteral("Wendlark.tunnelURL"), v);
}

void LarkState::setRelayServerURL(const QString &v)
{
    m_relayServerURL = v;
    emit relayServerURLChanged();
    m_env.settings->setValue(QStringLiteral("Wendlark.relayServerURL"), v);
}

void LarkState::setRelayEnabled(bool v)
{
    m_relayEnabled = v;
    emit relayEnabledChanged();
    m_env.settings->setValue(QStringLiteral("Wendlark.relayEnabled"), v);
    if (v)
        QTimer::singleShot(0, this, &LarkState::startCloudRelay);
    else
        stopRelayClient();
}

void LarkState::startCloudRelay()
{
    // The relay, its tunnel and its client are not part of this build yet: the link stays down.
    setRelayStatus(RelayStatus::disconnected());
}

void LarkState::stopRelayClient()
{
    setRelayStatus(RelayStatus::disconnected());
    setTunnelURL(QString());
}

} // namespace wendlark
