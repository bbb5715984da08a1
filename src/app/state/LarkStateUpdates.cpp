/*
 * Asks the product web service, when one is configured, whether a newer release exists, and tracks
 * the answer in updateState. The service address comes from the environment variable or the stored
 * setting. Requests go through the injected network manager, or through one made on first use.
 */
#include "state/LarkState.h"

#include "services/AppVersion.h"
#include "services/ServiceAddress.h"

#include <QNetworkAccessManager>

namespace wendlark {

void LarkState::checkForUpdates()
{
    const std::optional<QUrl> service = serviceURL();
    // With no service address, no check is made and updateState is left unchanged.
    if (!service)
        return;
    // UpdateCheck::isDue decides from the last start time whether enough time has passed; if not,
    // the call returns without changing anything.
    if (!UpdateCheck::isDue(m_lastUpdateCheck, nowMs()))
        return;
    // Counted from the start, whatever the outcome, so overlapping calls never ask twice.
    m_lastUpdateCheck = nowMs();
    // The state stays checking until the callback reports one of the three outcomes.
    setUpdateState(UpdateState::checking());
    // The answer is compared with the version that asked.
    UpdateCheck::start(*network(), *service, m_env.updateCheckTimeoutMs, currentVersion(), this,
                       [this](const UpdateCheck::Outcome &outcome) {
        switch (outcome.kind) {
        case UpdateCheck::Outcome::Kind::newer:
            setUpdateState(UpdateState::available(outcome.release.version, outcome.release.downloadURL));
            break;
        case UpdateCheck::Outcome::Kind::current: setUpdateState(UpdateState::upToDate()); break;
        case UpdateCheck::Outcome::Kind::failed: setUpdateState(UpdateState::error()); break;
        }
    });
}

QString LarkState::currentVersion()
{
    return AppVersion::current();
}

std::optional<QUrl> LarkState::serviceURL() const
{
    // The environment variable is passed first, ahead of the stored setting.
    return ServiceAddress::resolve(m_env.serviceURLVariable, m_preferences->serviceURL());
}

QNetworkAccessManager *LarkState::network()
{
    // An injected manager is used as given; otherwise one is made on first use, owned by this
    // object and reused after that.
    if (m_env.network)
        return m_env.network;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

} // namespace wendlark
