/*
 * Sends the launch ping at most once per service. pingLaunch marks it done before any check,
 * builds the address with pingURL from currentPing's values, and hands it to BoundedFetch with a
 * short deadline and a small answer cap, dropping whatever comes back.
 */
#include "services/AnalyticsService.h"

#include "services/AppVersion.h"
#include "services/BoundedFetch.h"
#include "services/ServiceAddress.h"

#include <QNetworkAccessManager>
#include <QUrlQuery>

namespace wendlark {

AnalyticsService::AnalyticsService(std::optional<QUrl> service, QNetworkAccessManager *network,
                                   QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_network(network)
{
}

void AnalyticsService::pingLaunch()
{
    if (m_didPing)
        return;
    // Set before the checks, so that with no service, no network or an invalid address, later
    // calls still do nothing.
    m_didPing = true;
    if (!m_service || !m_network)
        return;
    const QUrl url = pingURL(*m_service, currentPing());
    if (!url.isValid())
        return;
    // `this` is the context: if the service is destroyed first, the empty callback never runs.
    BoundedFetch::get(*m_network, QNetworkRequest(url), {timeoutMs, maxAnswerBytes}, this,
                      [](const FetchResult &) {});
}

QUrl AnalyticsService::pingURL(const QUrl &service, const Ping &ping)
{
    QUrl url = ServiceAddress::endpoint(service, u"/api/ping");
    QUrlQuery query;
    // Each value is encoded whole, so a '&', '=' or '+' in it stays part of the value.
    const auto encoded = [](const QString &value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    query.addQueryItem(QStringLiteral("version"), encoded(ping.version));
    query.addQueryItem(QStringLiteral("build"), encoded(ping.build));
    query.addQueryItem(QStringLiteral("os"), encoded(ping.operatingSystem));
    url.setQuery(query);
    return url;
}

AnalyticsService::Ping AnalyticsService::currentPing()
{
    return {AppVersion::current(), AppVersion::build(), AppVersion::operatingSystem()};
}

} // namespace wendlark
