/*
 * Fetches a repository's releases from the GitHub API once, and reports them through a state that
 * goes from loading to loaded or error. The answer is decoded strictly: one release or asset with
 * a missing or mistyped member refuses the whole list. The download counts are summed with an
 * overflow check. releasesURL builds the address only from an owner and name that pass its checks.
 */
#include "services/GitHubStatsService.h"

#include "services/BoundedFetch.h"
#include "services/ServiceAddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

namespace wendlark {

namespace {

// Gives the string at the key, or none when it is missing or of any other type, null included.
std::optional<QString> text(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A JSON number that is a whole value within 64 bits. Qt keeps integers it can as integers, so
// large ids stay exact; a fraction or a value beyond the range is refused, never rounded.
std::optional<qint64> wholeNumber(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() gives its default for anything that is not such a number: two defaults tell.
    const qint64 whole = value.toInteger(0);
    if (value.toInteger(1) != whole)
        return std::nullopt;
    return whole;
}

std::optional<GitHubStatsService::Asset> decodeAsset(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto name = text(object, QLatin1StringView("name"));
    const auto count = wholeNumber(object, QLatin1StringView("download_count"));
    // A negative download count refuses the asset.
    if (!name || !count || *count < 0)
        return std::nullopt;
    return GitHubStatsService::Asset{*name, *count};
}

std::optional<GitHubStatsService::Release> decodeRelease(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = wholeNumber(object, QLatin1StringView("id"));
    const auto tag = text(object, QLatin1StringView("tag_name"));
    const auto name = text(object, QLatin1StringView("name"));
    const auto published = text(object, QLatin1StringView("published_at"));
    const QJsonValue assets = object.value(QLatin1StringView("assets"));
    // Any member that is missing or mistyped, a null name included, refuses the release.
    if (!id || !tag || !name || !published || !assets.isArray())
        return std::nullopt;
    GitHubStatsService::Release release{*id, *tag, *name, *published, {}};
    // One bad asset refuses the release; an empty assets array is kept.
    for (const QJsonValue &entry : assets.toArray()) {
        const auto asset = decodeAsset(entry);
        if (!asset)
            return std::nullopt;
        release.assets.append(*asset);
    }
    return release;
}

} // namespace

GitHubStatsService::State GitHubStatsService::State::loaded(QList<Release> releases,
                                                            qint64 totalDownloads)
{
    State state(Kind::loaded);
    state.m_releases = std::move(releases);
    state.m_totalDownloads = totalDownloads;
    return state;
}

GitHubStatsService::GitHubStatsService(std::optional<QUrl> releasesURL, QNetworkAccessManager *network,
                                       QObject *parent)
    : QObject(parent)
    , m_releasesURL(std::move(releasesURL))
    , m_network(network)
{
}

void GitHubStatsService::fetch()
{
    // The flag is set before the checks below, so a missing address or network also ends in error
    // for good, and later calls do nothing.
    if (m_didFetch)
        return;
    m_didFetch = true;
    // Listeners see loading first, even when error follows at once.
    setState(State::loading());
    if (!m_releasesURL || !m_network) {
        setState(State::error());
        return;
    }
    QNetworkRequest request(*m_releasesURL);
    request.setRawHeader("Accept", "application/vnd.github.v3+json");
    request.setRawHeader("User-Agent", "Wendlark/1.0");
    BoundedFetch::get(*m_network, request, {timeoutMs, maxAnswerBytes}, this,
                      [this](const FetchResult &result) {
        // A failed fetch, an answer that does not decode, and a total that overflows each end in
        // error.
        const auto releases = result.ok() ? decodeReleases(result.body) : std::nullopt;
        const auto total = releases ? totalDownloads(*releases) : std::nullopt;
        setState(total ? State::loaded(*releases, *total) : State::error());
    });
}

void GitHubStatsService::setState(const State &state)
{
    m_state = state;
    emit stateChanged();
}

std::optional<QUrl> GitHubStatsService::releasesURL(const QUrl &apiBase, QStringView repository)
{
    static const QRegularExpression part(QStringLiteral("^[A-Za-z0-9_.-]{1,100}$"));
    // "owner/repo" gives two parts. "owner" and "owner/repo/x" fail the count, and "/repo" fails
    // the pattern because its first part is empty.
    const QList<QStringView> parts = repository.split(QLatin1Char('/'));
    if (parts.size() != 2 || !ServiceAddress::isAcceptable(apiBase) || apiBase.hasQuery())
        return std::nullopt;
    // Each part must be 1 to 100 letters, digits, "_", "." or "-". Both "." and ".." match that
    // but would be read as path steps, so they are refused separately.
    for (const QStringView name : parts) {
        if (!part.match(name.toString()).hasMatch() || name == QLatin1String(".")
            || name == QLatin1String(".."))
            return std::nullopt;
    }
    // "owner/repo" becomes the path "/repos/owner/repo/releases" under apiBase.
    return ServiceAddress::endpoint(
        apiBase, QStringLiteral("/repos/%1/%2/releases").arg(parts[0].toString(), parts[1].toString()));
}

std::optional<QUrl> GitHubStatsService::releasesURL(const QString &storedRepository)
{
    // Whitespace around the stored text is dropped before the checks, and the address is built
    // against the public API.
    return releasesURL(QUrl(QStringLiteral("https://api.github.com")), storedRepository.trimmed());
}

std::optional<QList<GitHubStatsService::Release>> GitHubStatsService::decodeReleases(
    const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // The top level must be an array; an empty one gives an empty list and later a total of zero.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<Release> releases;
    for (const QJsonValue &entry : document.array()) {
        const auto release = decodeRelease(entry);
        if (!release)
            return std::nullopt;
        releases.append(*release);
    }
    return releases;
}

std::optional<qint64> GitHubStatsService::totalDownloads(const QList<Release> &releases)
{
    qint64 total = 0;
    for (const Release &release : releases) {
        for (const Asset &asset : release.assets) {
            // The builtin returns true when the sum overflows qint64, and then no total is given
            // at all.
            if (__builtin_add_overflow(total, asset.downloadCount, &total))
                return std::nullopt;
        }
    }
    return total;
}

} // namespace wendlark
