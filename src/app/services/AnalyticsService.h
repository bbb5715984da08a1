#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace wendlark {

// The launch ping: one GET per start to the product web service, carrying the version, the build
// number and the operating system, and nothing else. Its answer is never read; a failure is
// dropped. The application makes one for the life of the process.
class AnalyticsService : public QObject {
    Q_OBJECT

public:
    static constexpr int timeoutMs = 5000;
    static constexpr qint64 maxAnswerBytes = 4 * 1024;

    struct Ping {
        QString version;
        QString build;
        QString operatingSystem;
    };

    // With no service nothing is ever sent. `network` must outlive the service.
    AnalyticsService(std::optional<QUrl> service, QNetworkAccessManager *network,
                     QObject *parent = nullptr);

    // Sends the ping the first time it is called; later calls do nothing, whatever the first
    // one's fate.
    void pingLaunch();

    // The ping's address: the service's ping path with "version", "build" and "os", in this order.
    static QUrl pingURL(const QUrl &service, const Ping &ping);
    // What this build reports.
    static Ping currentPing();

private:
    std::optional<QUrl> m_service;
    QNetworkAccessManager *m_network;
    bool m_didPing = false;
};

} // namespace wendlark
