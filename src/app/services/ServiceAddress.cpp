/*
 * Decides which service base addresses are accepted and builds request addresses from one.
 * resolve() prefers the environment value over the setting and checks the chosen one with
 * isAcceptable(); endpoint() swaps a request path into an accepted base.
 */
#include "services/ServiceAddress.h"

#include <QHostAddress>

namespace wendlark::ServiceAddress {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool isAcceptable(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty()
        || url.hasFragment())
        return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

std::optional<QUrl> resolve(QStringView environmentValue, QStringView settingValue)
{
    QStringView chosen = environmentValue.trimmed();
    if (chosen.isEmpty())
        chosen = settingValue.trimmed();
    if (chosen.isEmpty())
        return std::nullopt;
    const QUrl url(chosen.toString(), QUrl::StrictMode);
    if (!isAcceptable(url) || url.hasQuery())
        return std::nullopt;
    return url;
}

QUrl endpoint(const QUrl &base, QStringView path)
{
    QUrl url = base;
    QString prefix = base.path();
    // For example, base path "/svc//" and path "/api/version" give "/svc/api/version".
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path.toString());
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace wendlark::ServiceAddress
