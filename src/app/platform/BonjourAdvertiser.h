#pragma once

#include "platform/BonjourService.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

struct AvahiClient;
struct AvahiEntryGroup;

namespace wendlark {

class QtAvahiPoll;

// Publishes one Bonjour service through the Avahi daemon, driven by this thread's event loop.
// Publication is best effort and never blocks start-up: without a system bus or an Avahi daemon it
// logs once and keeps trying, and it publishes as soon as they appear. A name already taken on the
// network is replaced by Avahi's alternative ("name #2", ...) and published again. Stopping, or
// destroying the advertiser, withdraws the service.
class BonjourAdvertiser : public QObject {
    Q_OBJECT

public:
    // Without a system bus, the first retry comes after retryDelayMin; each later one waits twice
    // as long, up to retryDelayMax. With a bus but no Avahi daemon, Avahi itself watches for it.
    static constexpr std::chrono::milliseconds retryDelayMin{1000};
    static constexpr std::chrono::milliseconds retryDelayMax{32000};

    explicit BonjourAdvertiser(QObject *parent = nullptr);
    ~BonjourAdvertiser() override;

    // Starts advertising `service`, replacing whatever this advertiser published before.
    void start(const BonjourService &service);
    void stop();

    bool isStarted() const { return m_started; }

signals:
    // The service is on the network under `name`.
    void published(const QString &name);

private:
    friend struct BonjourAdvertiserCallbacks;

    void connectClient();
    void dropClient();
    void scheduleReconnect();
    void clientStateChanged(AvahiClient *client, int state);
    void groupStateChanged(AvahiEntryGroup *group, int state);
    void publish(AvahiClient *client);
    void takeAlternativeName();
    void waitingFor(const char *reason);

    std::unique_ptr<QtAvahiPoll> m_poll;
    AvahiClient *m_client = nullptr;
    AvahiEntryGroup *m_group = nullptr;
    QTimer m_retry;
    std::chrono::milliseconds m_retryDelay = retryDelayMin;
    BonjourService m_service;
    QString m_name;
    bool m_started = false;
    // One line per outage: set when waiting is logged, cleared once the service is published.
    bool m_loggedWaiting = false;
    bool m_loggedFailure = false;
};

} // namespace wendlark
