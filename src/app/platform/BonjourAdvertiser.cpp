#include "platform/BonjourAdvertiser.h"

#include "platform/QtAvahiPoll.h"

#include <QLoggingCategory>

#include <algorithm>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

namespace wendlark {

namespace {

Q_LOGGING_CATEGORY(lcBonjour, "com.wendlark.BonjourAdvertiser", QtInfoMsg)

// Alternative names always differ from the one before; the bound only keeps a daemon that calls
// every name taken from holding the main thread.
constexpr int maxNameAttempts = 100;

} // namespace

struct BonjourAdvertiserCallbacks {
    static void client(AvahiClient *client, AvahiClientState state, void *self)
    {
        static_cast<BonjourAdvertiser *>(self)->clientStateChanged(client, state);
    }
    static void group(AvahiEntryGroup *group, AvahiEntryGroupState state, void *self)
    {
        static_cast<BonjourAdvertiser *>(self)->groupStateChanged(group, state);
    }
};

BonjourAdvertiser::BonjourAdvertiser(QObject *parent)
    : QObject(parent)
    , m_poll(std::make_unique<QtAvahiPoll>())
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &BonjourAdvertiser::connectClient);
}

BonjourAdvertiser::~BonjourAdvertiser()
{
    stop();
}

void BonjourAdvertiser::start(const BonjourService &service)
{
    stop();
    m_service = service;
    m_name = BonjourService::fitName(service.name);
    m_started = true;
    m_retryDelay = retryDelayMin;
    connectClient();
}

void BonjourAdvertiser::stop()
{
    m_started = false;
    m_retry.stop();
    dropClient();
}

void BonjourAdvertiser::connectClient()
{
    dropClient();
    if (!m_started)
        return;
    int error = 0;
    // The client reports its first state from inside this call, before it is returned; the
    // callbacks therefore work on the client they are handed, never on m_client.
    AvahiClient *client = avahi_client_new(m_poll->api(), AVAHI_CLIENT_NO_FAIL,
                                           BonjourAdvertiserCallbacks::client, this, &error);
    if (!client) {
        // With AVAHI_CLIENT_NO_FAIL a missing daemon is waited for inside the client; only an
        // unreachable bus makes the call fail.
        waitingFor("no system bus");
        scheduleReconnect();
        return;
    }
    m_client = client;
}

void BonjourAdvertiser::dropClient()
{
    // Freeing the group withdraws the service from the network.
    if (m_group)
        avahi_entry_group_free(m_group);
    m_group = nullptr;
    if (m_client)
        avahi_client_free(m_client);
    m_client = nullptr;
}

void BonjourAdvertiser::scheduleReconnect()
{
    if (!m_started || m_retry.isActive())
        return;
    m_retry.start(m_retryDelay);
    m_retryDelay = std::min(m_retryDelay * 2, retryDelayMax);
}

void BonjourAdvertiser::clientStateChanged(AvahiClient *client, int state)
{
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        m_retryDelay = retryDelayMin;
        publish(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The daemon is renaming its host; our records go out again once it runs.
        if (m_group)
            avahi_entry_group_reset(m_group);
        break;
    case AVAHI_CLIENT_CONNECTING: waitingFor("the Avahi daemon is not running"); break;
    case AVAHI_CLIENT_FAILURE:
        // The daemon or the bus went away. The client cannot be freed from inside its own
        // callback, so the retry replaces it.
        waitingFor(avahi_strerror(avahi_client_errno(client)));
        scheduleReconnect();
        break;
    default: break;
    }
}

void BonjourAdvertiser::groupStateChanged(AvahiEntryGroup *group, int state)
{
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        m_loggedWaiting = false;
        m_loggedFailure = false;
        qCInfo(lcBonjour, "Bonjour service published as \"%s\"", qUtf8Printable(m_name));
        emit published(m_name);
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        // Another host on the network holds the name.
        takeAlternativeName();
        avahi_entry_group_reset(group);
        publish(avahi_entry_group_get_client(group));
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        if (!m_loggedFailure) {
            m_loggedFailure = true;
            qCWarning(lcBonjour, "Bonjour publication failed: %s",
                      avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
        }
        break;
    default: break;
    }
}

void BonjourAdvertiser::publish(AvahiClient *client)
{
    if (!m_group)
        m_group = avahi_entry_group_new(client, BonjourAdvertiserCallbacks::group, this);
    if (!m_group || !avahi_entry_group_is_empty(m_group)) {
        if (!m_group)
            qCWarning(lcBonjour, "Bonjour publication failed: %s",
                      avahi_strerror(avahi_client_errno(client)));
        return;
    }
    AvahiStringList *txt = nullptr;
    for (auto it = m_service.txt.crbegin(); it != m_service.txt.crend(); ++it)
        txt = avahi_string_list_add_pair_arbitrary(
            txt, it->first.constData(), reinterpret_cast<const uint8_t *>(it->second.constData()),
            size_t(it->second.size()));
    const QByteArray type = m_service.type.toUtf8();
    int result = AVAHI_OK;
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        // A name taken by another client of the same daemon is refused at once rather than
        // reported as a collision later.
        result = avahi_entry_group_add_service_strlst(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                      AvahiPublishFlags(0), m_name.toUtf8().constData(),
                                                      type.constData(), BonjourService::domain, nullptr,
                                                      m_service.port, txt);
        if (result != AVAHI_ERR_COLLISION)
            break;
        takeAlternativeName();
        avahi_entry_group_reset(m_group);
    }
    avahi_string_list_free(txt);
    if (result == AVAHI_OK)
        result = avahi_entry_group_commit(m_group);
    if (result < 0 && !m_loggedFailure) {
        m_loggedFailure = true;
        qCWarning(lcBonjour, "Bonjour publication failed: %s", avahi_strerror(result));
    }
}

void BonjourAdvertiser::takeAlternativeName()
{
    char *alternative = avahi_alternative_service_name(m_name.toUtf8().constData());
    const QString next = QString::fromUtf8(alternative);
    avahi_free(alternative);
    qCInfo(lcBonjour, "Bonjour name \"%s\" is taken; trying \"%s\"", qUtf8Printable(m_name),
           qUtf8Printable(next));
    m_name = next;
}

void BonjourAdvertiser::waitingFor(const char *reason)
{
    if (m_loggedWaiting)
        return;
    m_loggedWaiting = true;
    qCInfo(lcBonjour, "Bonjour advertising waits for the Avahi daemon: %s", reason);
}

} // namespace wendlark
