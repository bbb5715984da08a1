#pragma once

#include "net/HttpServerLimits.h"
#include "remote/PhoneCommands.h"
#include "remote/SessionCreatedPayload.h"
#include "remote/SessionEvent.h"
#include "remote/SessionInfo.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace wendlark {

class BonjourAdvertiser;
class RateBudget;
class HttpServer;
class PhonePacing;
class SessionEventLog;
class WebSocketConnection;
struct HttpRequest;
struct HttpResponse;

// The local server for a phone on the same network: GET "/" gives the phone's page (and
// "/sealed-channel.js" its script for the relay and "/sw.js" its service worker, so both servers
// serve the same files), and the
// WebSocket "/session" carries SessionEvents both ways; it is advertised by Bonjour. It knows
// nothing of tabs: what it needs of them comes through eight callbacks, and output reaches it
// through broadcast(). Main thread only; every callback runs to its end before the next message
// of any phone is read, so one phone's keys reach a tab in order.
//
// Only a peer that presents the install's token may open "/session", and a browser only from the
// server's own page. Every connected phone receives the broadcast events (each page draws the
// tabs it watches), none starved by a newer one; a phone's answers go to that phone. A page that
// draws only the screens says
// so (in its socket's address, "screens=1", or by a "screensOnly" event) and is sent no raw
// output, not even the catch-up.
class RemoteServer : public QObject, public PhoneCommands {
    Q_OBJECT

public:
    struct Options {
        // Every interface by default; tests keep to loopback.
        QHostAddress address = QHostAddress(QHostAddress::AnyIPv4);
        bool advertise = true;
        // Tried first, so a phone's bookmark and scanned code keep working across starts; when
        // it cannot be had, the system picks another. 0 lets the system pick at once.
        quint16 port = 0;
        // No tunnel feeds this server, so loopback (this machine's browser and programs) is one
        // peer like any other and cannot take every slot.
        HttpServerLimits limits = [] {
            HttpServerLimits own;
            own.loopbackIsOnePeer = true;
            return own;
        }();
        // The address a phone is shown, as numeric text: a Host the server answers to.
        std::function<std::optional<QString>()> localAddress;
    };

    // The event log gives the ids of the events built here and the replay for each new phone.
    RemoteServer(SessionEventLog *eventLog, QByteArray token, Options options,
                 QObject *parent = nullptr);
    ~RemoteServer() override;

    // The port learnt at start; kept after stop.
    int port() const { return m_assignedPort; }
    // Serves and advertises; the bound port, or nothing when the server did not start.
    std::optional<int> start();
    // Withdraws the advertisement and ends every connection. With `farewell`, each phone is
    // first sent that event (phone access switched off), so its page says why and stays away.
    void stop(const std::optional<SessionEvent> &farewell = std::nullopt);

    // To every connected phone.
    void broadcast(const SessionEvent &event);
    // An event already encoded, so that every transport sends the same bytes. A waiting message
    // with the same replace key is dropped in favour of this one. A tab's events wait only behind
    // that tab's; an event of no tab waits behind everything sent before it.
    void broadcastEncoded(const QByteArray &json, const QString &replaceKey = {},
                          const QString &sessionID = {});
    bool hasClients() const;
    // A tab's raw output, to every phone but those that draw only the screens.
    void broadcastOutput(const QByteArray &json, const QString &sessionID);
    bool anyWantsOutput() const;

private:
    // Every request: a Host that is not one of ours gets 403, a missing one 400.
    std::optional<HttpResponse> hostRefusal(const HttpRequest &request) const;
    std::optional<HttpResponse> upgradeRefusal(const HttpRequest &request) const;
    void handleWebSocket(WebSocketConnection *connection);
    void receive(WebSocketConnection *connection, PhonePacing &pacing, const QByteArray &bytes);
    void processIncomingEvent(WebSocketConnection *from, PhonePacing &pacing, const SessionEvent &event);
    void answer(WebSocketConnection *to, EventType type, QByteArray payload,
                std::optional<QString> sessionID = std::nullopt);
    // Waits behind the events of its own tab only, or behind everything when it belongs to no
    // tab; the answers wait behind everything, so they stay in order with what came before.
    void sendEvent(WebSocketConnection *to, const SessionEvent &event, bool isAnswer = false);
    void startBonjourAdvertising(quint16 port);
    // The new-tab budget of the phone a connection speaks for: every connection presents the
    // install's one token, so a phone is told apart by its address (IPv6 by its /64).
    std::shared_ptr<RateBudget> createBudgetFor(const WebSocketConnection &connection);

    QPointer<SessionEventLog> m_eventLog;
    const QByteArray m_token;
    const Options m_options;
    HttpServer *m_http = nullptr;
    BonjourAdvertiser *m_bonjour = nullptr;
    int m_assignedPort = 0;
    // Every open phone connection, oldest first.
    QList<QPointer<WebSocketConnection>> m_clients;
    // The open connections of pages that draw only the screens.
    QSet<const WebSocketConnection *> m_screensOnly;
    // Kept past the phone's connections until refilled, so coming back in new ones gains nothing.
    QHash<QString, std::shared_ptr<RateBudget>> m_createBudgets;
};

} // namespace wendlark
