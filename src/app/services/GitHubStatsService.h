#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace wendlark {

// How often the product's published releases were downloaded, from the code-hosting service's
// public releases list. One fetch per service, no retry; only the first page is read. Main thread
// only. Nothing shows it yet.
class GitHubStatsService : public QObject {
    Q_OBJECT
    Q_PROPERTY(wendlark::GitHubStatsService::State state READ state NOTIFY stateChanged)

public:
    static constexpr int timeoutMs = 60000;
    // A page of releases with their notes and files stays far below this.
    static constexpr qint64 maxAnswerBytes = 8 * 1024 * 1024;

    struct Asset {
        QString name;
        qint64 downloadCount = 0;
        friend bool operator==(const Asset &, const Asset &) = default;
    };

    struct Release {
        qint64 id = 0;
        QString tagName;
        QString name;
        // As sent; not read as a date.
        QString publishedAt;
        QList<Asset> assets;
        friend bool operator==(const Release &, const Release &) = default;
    };

    class State {
    public:
        enum class Kind { idle, loading, loaded, error };

        State() = default;
        static State loading() { return State(Kind::loading); }
        static State loaded(QList<Release> releases, qint64 totalDownloads);
        static State error() { return State(Kind::error); }

        Kind kind() const { return m_kind; }
        // Empty and 0 unless kind() is loaded.
        QList<Release> releases() const { return m_releases; }
        qint64 totalDownloads() const { return m_totalDownloads; }

        friend bool operator==(const State &, const State &) = default;

    private:
        explicit State(Kind kind) : m_kind(kind) {}

        Kind m_kind = Kind::idle;
        QList<Release> m_releases;
        qint64 m_totalDownloads = 0;
    };

    // `releasesURL`: the list to ask, none when no repository is known (fetch() then ends in
    // error without asking). `network` must outlive the service.
    GitHubStatsService(std::optional<QUrl> releasesURL, QNetworkAccessManager *network,
                       QObject *parent = nullptr);

    State state() const { return m_state; }
    // Starts the service's one fetch; later calls do nothing.
    void fetch();

    // The releases list of `repository` ("owner/name", each part of letters, digits, '-', '_'
    // and '.', neither "." nor "..") under `apiBase`; none when the name is not of that form or
    // the base is neither https nor a loopback address.
    static std::optional<QUrl> releasesURL(const QUrl &apiBase, QStringView repository);
    // The releases list of `repository` as the settings store it (surrounding spaces allowed), on
    // the service's public API host.
    static std::optional<QUrl> releasesURL(const QString &storedRepository);

    // A JSON array of release objects with every field present and of its type, download counts
    // whole and not negative; anything else: none.
    static std::optional<QList<Release>> decodeReleases(const QByteArray &body);
    // The sum of every asset's downloads; none when it does not fit in 64 bits.
    static std::optional<qint64> totalDownloads(const QList<Release> &releases);

signals:
    void stateChanged();

private:
    void setState(const State &state);

    std::optional<QUrl> m_releasesURL;
    QNetworkAccessManager *m_network;
    bool m_didFetch = false;
    State m_state;
};

} // namespace wendlark

Q_DECLARE_METATYPE(wendlark::GitHubStatsService::State)
