/*
 * Runs the server a phone on the same network talks to. start() builds the HttpServer, puts a Host
 * check on every request, serves three fixed files, guards the "/session" upgrade with the token
 * and Origin, then binds and optionally advertises. Each accepted socket gets its own PhonePacing
 * with a new-tab budget shared by address, then the session list, the replay and the shown tab's
 * screen. Its messages decode into SessionEvents, which go first to deliverWithoutAnswer and
 * endedTabCommand, and otherwise to the few kinds answered here. m_clients and m_screensOnly
 * decide who gets broadcasts and raw output; the disconnected handler keeps both current.
 */
#include "remote/RemoteServer.h"

#include "base/LogText.h"
#include "base/RateBudget.h"
#include "net/ClientAddress.h"
#include "net/HttpServer.h"
#include "net/TokenCompare.h"
#include "net/WebSocketConnection.h"
#include "platform/BonjourAdvertiser.h"
#include "platform/BonjourService.h"
#include "remote/HostAllowList.h"
#include "relayserver/MobilePage.h"
#include "remote/SessionEventLog.h"
#include "remote/SessionListPayload.h"

#include <QLoggingCategory>
#include <QSysInfo>

#include <algorithm>

namespace wendlark {

Q_LOGGING_CATEGORY(lcRemoteServer, "com.wendlark.RemoteServer", QtInfoMsg)

RemoteServer::RemoteServer(SessionEventLog *eventLog, QByteArray token, Options options, QObject *parent)
    : QObject(parent)
    , m_eventLog(eventLog)
    , m_token(std::move(token))
    , m_options(std::move(options))
{
}

RemoteServer::~RemoteServer() = default;

std::optional<int> RemoteServer::start()
{
    // A second start while serving binds nothing new and returns the port already bound.
    if (m_http)
        return m_assignedPort;
    // Parented to this server; stop() later hands it to deleteLater and clears the pointer so a
    // new start builds a fresh one.
    m_http = new HttpServer(m_options.limits, this);
    m_http->checkEveryRequest([this](const HttpRequest &request) { return hostRefusal(request); });
    m_http->route("GET", QStringLiteral("/"),
                  [](const HttpRequest &) { return MobilePage::response(MobilePage::Via::local); });
    m_http->route("GET", QStringLiteral("/sealed-channel.js"),
                  [](const HttpRequest &) { return MobilePage::sealedChannelResponse(); });
    m_http->route("GET", QStringLiteral("/sw.js"),
                  [](const HttpRequest &) { return MobilePage::serviceWorkerResponse(); });
    // The refusal check runs on the upgrade request before the handler is given the connection.
    m_http->webSocketRoute(
        QStringLiteral("/session"),
        [this](const HttpRequest &request) { return upgradeRefusal(request); },
        [this](WebSocketConnection *connection) { handleWebSocket(connection); });
    bool listening = m_http->listen(m_options.address, m_options.port);
    // Only a preferred port that fails is retried with 0, letting the system pick; when 0 was
    // already asked, a second try would be the same request.
    if (!listening && m_options.port != 0) {
        qCWarning(lcRemoteServer, "Remote server port %ld is taken; another is chosen",
                  long(m_options.port));
        listening = m_http->listen(m_options.address, 0);
    }
    // The failed server is deleted at once and m_http cleared, so a later start() tries again from
    // the beginning.
    if (!listening) {
        qCCritical(lcRemoteServer, "Remote server error: %s", qPrintable(m_http->errorString()));
        delete m_http;
        m_http = nullptr;
        return std::nullopt;
    }
    // The real port even when 0 was asked; hostRefusal also judges each Host against it.
    m_assignedPort = m_http->serverPort();
    if (m_options.advertise)
        startBonjourAdvertising(quint16(m_assignedPort));
    qCInfo(lcRemoteServer, "Remote server started on port %ld", long(m_assignedPort));
    return m_assignedPort;
}

void RemoteServer::stop(const std::optional<SessionEvent> &farewell)
{
    if (m_bonjour) {
        m_bonjour->stop();
        delete m_bonjour;
        m_bonjour = nullptr;
    }
    // m_clients is emptied before any connection is closed, so broadcasts from here on reach none
    // of them and their disconnected handlers find an empty list.
    const QList<QPointer<WebSocketConnection>> clients = std::exchange(m_clients, {});
    // Encoded once so every phone gets the same bytes; when encoding gives nothing, no farewell is
    // sent.
    const std::optional<QByteArray> lastWord = farewell ? farewell->encode() : std::nullopt;
    if (lastWord) {
        for (const QPointer<WebSocketConnection> &client : clients) {
            if (client)
                client->closeWithLastWord(*lastWord);
        }
    }
    // m_assignedPort is left as it was, so port() still answers after stop.
    if (m_http) {
        m_http->close();
        m_http->deleteLater();
        m_http = nullptr;
    }
    qCInfo(lcRemoteServer, "Remote server stopped");
}

std::optional<HttpResponse> RemoteServer::hostRefusal(const HttpRequest &request) const
{
    const QString host = QString::fromLatin1(request.header("Host"));
    // Built per request from the machine's host name plus ".local" and the bound port.
    HostAllowList allowed{{QSysInfo::machineHostName() + QStringLiteral(".local")},
                          quint16(m_assignedPort)};
    HostAllowList::Verdict verdict = allowed.judge(host);
    // The address shown is asked for only when nothing cheaper matched, so a flood of requests
    // to loopback never walks the interfaces.
    if (verdict == HostAllowList::Verdict::foreign && m_options.localAddress) {
        // When no address is shown, the verdict stays foreign and the request is refused.
        if (const std::optional<QString> shown = m_options.localAddress()) {
            allowed.ownNames.append(*shown);
            verdict = allowed.judge(host);
        }
    }
    switch (verdict) {
    case HostAllowList::Verdict::allowed: return std::nullopt;
    case HostAllowList::Verdict::missing:
        qCDebug(lcRemoteServer, "Refused a request without a host");
        return HttpResponse::error(400);
    case HostAllowList::Verdict::foreign: break;
    }
    // The Host is whatever the peer sent, so it passes through loggableText before it is logged.
    qCDebug(lcRemoteServer, "Refused a request for host %s", qUtf8Printable(loggableText(host)));
    return HttpResponse::error(403);
}

std::optional<HttpResponse> RemoteServer::upgradeRefusal(const HttpRequest &request) const
{
    const QByteArray given =
        request.query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded).toUtf8();
    // The token arrives as the fully decoded "t" query item and is compared with tokensMatch.
    if (!tokensMatch(given, m_token))
        return HttpResponse::error(403);
    // A browser names the page that opened the socket: only our own page may, so a page from
    // anywhere else cannot drive a shell even where it learnt the token.
    if (request.hasHeader("Origin")) {
        const QByteArray expected = "http://" + request.header("Host").trimmed();
        if (request.header("Origin").trimmed().compare(expected, Qt::CaseInsensitive) != 0)
            return HttpResponse::error(403);
    }
    return std::nullopt;
}

void RemoteServer::handleWebSocket(WebSocketConnection *connection)
{
    qCInfo(lcRemoteServer, "WebSocket client connected");
    // Appended last, so m_clients stays oldest first.
    m_clients.append(connection);
    // Each connection keeps its own pace, and its waiting size report goes with it; new tabs are
    // paced per phone.
    auto *pacing = new PhonePacing(connection, {}, createBudgetFor(*connection));
    // The lambdas hold raw pointers to the connection and its pacing, which live exactly as long
    // as each other; `this` as context ends the connections when the server goes.
    connect(connection, &WebSocketConnection::textMessageReceived, this,
            [this, connection, pacing](const QString &text) {
        receive(connection, *pacing, text.toUtf8());
    });
    connect(connection, &WebSocketConnection::binaryMessageReceived, this,
            [this, connection, pacing](const QByteArray &bytes) {
        receive(connection, *pacing, bytes);
    });
    connect(connection, &WebSocketConnection::readError, this, [](const QString &description) {
        qCDebug(lcRemoteServer, "WebSocket read error: %s", qUtf8Printable(description));
    });
    // Read once, from the upgrade request; a later ScreensOnly event has the same effect.
    const bool screensOnly = connection->request().query.queryItemValue(QStringLiteral("screens"))
                          == QLatin1StringView("1");
    if (screensOnly)
        m_screensOnly.insert(connection);
    connect(connection, &WebSocketConnection::disconnected, this, [this, connection] {
        qCInfo(lcRemoteServer, "WebSocket client disconnected");
        m_screensOnly.remove(connection);
        // Also drops entries whose connection is already gone.
        m_clients.removeIf([connection](const QPointer<WebSocketConnection> &c) {
            return !c || c.data() == connection;
        });
    });

    // The list, the replay and the screen of the tab the list marks active (the one the page
    // shows) are this phone's alone, before anything it sends is read: a phone back from sleep
    // draws its tab at once, without waiting for output and without a size report.
    QString shown;
    // The list needs both the session callback and the event log, since answer takes its ids from
    // the log. When several sessions are marked active, the last wins.
    if (m_onGetSessions && m_eventLog) {
        const QList<SessionInfo> sessions = m_onGetSessions();
        answer(connection, EventType::SessionList, SessionListPayload{sessions}.encode());
        for (const SessionInfo &session : sessions) {
            if (session.isActive)
                shown = session.id;
        }
    }
    // Screens-only pages take no raw output, so they get no replay either.
    if (m_eventLog && !screensOnly) {
        for (const SessionEvent &event : m_eventLog->allEvents())
            sendEvent(connection, event);
    }
    // Sent after the replay, so the last thing the page draws is the current screen.
    if (!shown.isEmpty()) {
        if (const auto screen = currentScreen(shown))
            sendEvent(connection, *screen);
    }
}

std::shared_ptr<RateBudget> RemoteServer::createBudgetFor(const WebSocketConnection &connection)
{
    const qint64 now = PhonePacing::now();
    // A budget no connection holds and that has refilled says nothing a new one would not.
    m_createBudgets.removeIf([now](const auto &entry) {
        // A use count of 1 means only this map still holds the budget. For example, a phone that
        // made five tabs and reconnects a second later finds its budget not yet full, so it is
        // kept and the burst is not renewed.
        return entry.value().use_count() == 1 && entry.value()->isFull(now);
    });
    // operator[] adds an empty pointer for a new address, which the next lines fill.
    std::shared_ptr<RateBudget> &budget =
        m_createBudgets[ClientAddress::limitKey(connection.request().peerAddress)];
    if (!budget)
        budget = PhonePacing::makeCreateBudget();
    return budget;
}

void RemoteServer::receive(WebSocketConnection *connection, PhonePacing &pacing, const QByteArray &bytes)
{
    // What does not decode is dropped without an answer; the connection stays.
    if (const auto event = SessionEvent::decode(bytes))
        processIncomingEvent(connection, pacing, *event);
}

void RemoteServer::processIncomingEvent(WebSocketConnection *from, PhonePacing &pacing,
                                        const SessionEvent &event)
{
    // Held across the callbacks, which may run the event loop's deferred deletes no sooner
    // than they return, but may close the connection.
    const QPointer<WebSocketConnection> asker(from);
    // Events handled without an answer stop here; a refused one is told to the phone for its tab;
    // the rest fall through.
    switch (deliverWithoutAnswer(event, pacing)) {
    case Delivery::delivered: return;
    case Delivery::refused:
        // asker is null if the connection was deleted during delivery, and answer then sends
        // nothing.
        answer(asker, EventType::InputRefused, QByteArray(), event.sessionID());
        return;
    case Delivery::notMine: break;
    }
    // When endedTabCommand reports true, nothing more is done with the event.
    if (endedTabCommand(event))
        return;
    switch (event.type()) {
    case EventType::Ping: answer(asker, EventType::Pong, QByteArray()); break;
    case EventType::ScreensOnly:
        // Only added here; the entry is removed when the connection disconnects.
        if (asker)
            m_screensOnly.insert(asker);
        break;
    case EventType::TerminalHistory:
        // Nothing is sent when historyWithinPace gives nothing. Sent as an answer, it waits behind
        // everything already sent to this phone.
        if (const auto history = historyWithinPace(event, pacing))
            sendEvent(asker, *history, true);
        break;
    case EventType::CreateSession:
        if (const auto created = createWithinPace(pacing))
            answer(asker, EventType::SessionCreated, created->encode());
        break;
    case EventType::SwitchSession:
        // A switch without an id is ignored. Otherwise the order is: the switch callback, the
        // SessionSwitched answer carrying the id, then that tab's screen.
        if (const auto &id = event.sessionID()) {
            if (m_onSwitchSession)
                m_onSwitchSession(*id);
            answer(asker, EventType::SessionSwitched, id->toUtf8(), *id);
            if (const auto screen = currentScreen(*id))
                sendEvent(asker, *screen);
        }
        break;
    default: break;
    }
}

void RemoteServer::answer(WebSocketConnection *to, EventType type, QByteArray payload,
                          std::optional<QString> sessionID)
{
    // Without an event log no id can be given, so nothing is sent.
    if (!to || !m_eventLog)
        return;
    sendEvent(to,
              SessionEvent(m_eventLog->nextEventID(), type, std::move(payload),
                           SessionEvent::timestampNow(), std::move(sessionID)),
              true);
}

void RemoteServer::sendEvent(WebSocketConnection *to, const SessionEvent &event, bool isAnswer)
{
    if (!to)
        return;
    // An event that does not encode is dropped without notice. Answers send an empty session key
    // so they queue behind everything; other events queue behind their tab's.
    if (const auto json = event.encode())
        to->sendText(*json, {}, isAnswer ? QString() : event.sessionID().value_or(QString()));
}

void RemoteServer::broadcast(const SessionEvent &event)
{
    if (const auto json = event.encode())
        broadcastEncoded(*json, {}, event.sessionID().value_or(QString()));
}

void RemoteServer::broadcastEncoded(const QByteArray &json, const QString &replaceKey,
                                    const QString &sessionID)
{
    // Null pointers, left for connections whose disconnected handler has not run yet, are skipped.
    for (const QPointer<WebSocketConnection> &client : std::as_const(m_clients)) {
        if (client)
            client->sendText(json, replaceKey, sessionID);
    }
}

void RemoteServer::broadcastOutput(const QByteArray &json, const QString &sessionID)
{
    for (const QPointer<WebSocketConnection> &client : std::as_const(m_clients)) {
        // Skips pages that draw only the screens.
        if (client && !m_screensOnly.contains(client.data()))
            client->sendText(json, {}, sessionID);
    }
}

bool RemoteServer::anyWantsOutput() const
{
    return std::any_of(m_clients.cbegin(), m_clients.cend(), [this](const auto &client) {
        // Counts only open connections that take raw output.
        return client && client->isOpen() && !m_screensOnly.contains(client.data());
    });
}

bool RemoteServer::hasClients() const
{
    // A listed connection may be null or closing before its disconnected handler runs, so isOpen
    // is checked.
    return std::any_of(m_clients.cbegin(), m_clients.cend(),
                       [](const auto &client) { return client && client->isOpen(); });
}

void RemoteServer::startBonjourAdvertising(quint16 port)
{
    // Owned by this server; stop() stops and deletes it.
    m_bonjour = new BonjourAdvertiser(this);
    m_bonjour->start(BonjourService::remoteServer(port, QSysInfo::machineHostName()));
    qCInfo(lcRemoteServer, "Bonjour advertising started on _wendlark._tcp port %ld", long(port));
}

} // namespace wendlark
