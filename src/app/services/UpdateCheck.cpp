/*
 * Runs the release check. start() asks the service's version path through a fetch bounded in time
 * and size, and judge() turns the fetch result into an outcome. decodeAnswer() accepts only a JSON
 * object holding a plain version text and an https download address. isDue() decides from start
 * times the caller keeps whether another check may begin.
 */
#include "services/UpdateCheck.h"

#include "services/ReleaseVersion.h"
#include "services/ServiceAddress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace wendlark::UpdateCheck {

namespace {

bool isVersionText(const QString &text)
{
    if (text.isEmpty() || text.size() > maxVersionLength)
        return false;
    for (const QChar c : text) {
        const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                          || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                          || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('.')
                          || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('_');
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<QUrl> downloadAddress(const QString &text)
{
    if (text.isEmpty() || text.size() > maxAddressLength)
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // Only an https page is ever handed to the desktop to open.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()
        || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

bool isDue(std::optional<qint64> lastStartMs, qint64 nowMs)
{
    // Without a previous start a check is due at once. Otherwise the gap must reach (21600 - 60) *
    // 1000 = 21540000 ms: a gap of 21539999 ms is not due, and neither is a negative one.
    return !lastStartMs || nowMs - *lastStartMs >= qint64(intervalSeconds - slackSeconds) * 1000;
}

std::optional<Release> decodeAnswer(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A parse error, or a top-level array or scalar, yields none.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue address = object.value(QLatin1String("downloadUrl"));
    if (!version.isString() || !address.isString() || !isVersionText(version.toString()))
        return std::nullopt;
    const std::optional<QUrl> url = downloadAddress(address.toString());
    if (!url)
        return std::nullopt;
    return Release{version.toString(), *url};
}

Outcome judge(const QString &runningVersion, const FetchResult &result)
{
    // Any result whose ok() is false is failed without its body being looked at.
    if (!result.ok())
        return {};
    const std::optional<Release> release = decodeAnswer(result.body);
    if (!release)
        return {};
    // Only a running version that orders strictly before the answer's version gives newer; running
    // 1.9.0 against 1.10.0 is newer. An equal or later running version is current, with an empty
    // release.
    if (ReleaseVersion::compare(runningVersion, release->version) < 0)
        return {Outcome::Kind::newer, *release};
    return {Outcome::Kind::current, {}};
}

QNetworkReply *start(QNetworkAccessManager &network, const QUrl &service, int timeLimitMs,
                     const QString &runningVersion, QObject *context,
                     std::function<void(const Outcome &)> done)
{
    QNetworkRequest request(ServiceAddress::endpoint(service, u"/api/version"));
    return BoundedFetch::get(network, request, {timeLimitMs, maxAnswerBytes}, context,
                             [runningVersion, done = std::move(done)](const FetchResult &result) {
        done(judge(runningVersion, result));
    });
}

} // namespace wendlark::UpdateCheck
