#include "access/PhoneAccess.h"

#include "access/PhoneTabs.h"

#include "models/TerminalSession.h"
#include "relay/RelayClient.h"
#include "remote/RemoteServer.h"
#include "remote/SessionEvent.h"
#include "remote/SessionEventLog.h"
#include "remote/SessionListPayload.h"
#include "remote/SessionViewport.h"
#include "remote/TerminalHistoryPayload.h"
#include "remote/TerminalHistoryRequest.h"
#include "terminal/TerminalEngine.h"

#include <QTimer>

#include <algorithm>

namespace wendlark {

namespace {

// The key under which a waiting screen of a tab gives way to a newer one in a phone's queue.
QString screenKey(const QString &sessionID)
{
    return QStringLiteral("screen:") + sessionID;
}

} // namespace

void PhoneAccess::watch(TerminalSession *tab)
{
    connect(tab, &TerminalSession::onOutput, this,
            [this, tab](const QByteArray &chunk) { fanOutOutput(tab->idText(), chunk); });
    // Before the screen that shows the new size is read, so it carries the new layout.
    connect(&tab->engine(), &TerminalEngine::sizeChanged, this,
            [this, id = tab->idText()] { ++m_layouts[id]; });
    // The screen is read once the tab's terminal has taken the output; a new size and a change of
    // appearance show on the phone without new output.
    const auto changed = [this, id = tab->idText()] {
        if (m_screened.contains(id))
            screenChanged(id);
    };
    connect(&tab->engine(), &TerminalEngine::contentChanged, this, changed);
    connect(&tab->engine(), &TerminalEngine::colorsChanged, this, changed);
    connect(&tab->engine(), &TerminalEngine::sizeChanged, this, changed);
    connect(tab, &TerminalSession::effectiveStatusChanged, this, [this, tab] { tellStatus(*tab); });
    // The tab's own word on the daemon's facts, whichever connection brought it: the echo a
    // password prompt turns off.
    connect(tab, &TerminalSession::foregroundChanged, this, [this, tab] { tellStatus(*tab); });
    // An answer, from a phone or the desktop, clears the banner only once the program took it;
    // the next question, if one stands, takes the banner's place.
    connect(tab, &TerminalSession::questionTaken, this, [this, tab] { tellStatus(*tab); });
    connect(tab, &TerminalSession::titleChanged, this, [this] { tellTabs(); });
}

void PhoneAccess::forget(TerminalSession *tab)
{
    stopScreens(tab->idText());
    m_layouts.remove(tab->idText());
    m_toldStatus.remove(tab->idText());
    tellTabs(tab);
}

void PhoneAccess::tellTabs(const TerminalSession *leaving)
{
    if (!phoneWatching())
        return;
    const SessionEvent event(m_eventLog->nextEventID(), EventType::SessionList,
                             SessionListPayload{sessionInfoList(leaving)}.encode(),
                             SessionEvent::timestampNow());
    if (const auto json = event.encode())
        sendToPhones(*json, QString());
}

bool PhoneAccess::phoneWatching() const
{
    return (m_remoteServer && m_remoteServer->hasClients()) || relayPhoneWatching();
}

bool PhoneAccess::phoneWantsOutput() const
{
    return (m_remoteServer && m_remoteServer->anyWantsOutput()) || [this] {
        const QList<RelayClient *> clients = pairedRelayClients();
        return std::any_of(clients.cbegin(), clients.cend(),
                           [](const RelayClient *client) { return client->phoneWantsOutput(); });
    }();
}

// The same bytes to the local phone and the relay's phone. On both links a tab's events wait only
// behind that tab's, so a flood in one tab does not hold up another's screen.
void PhoneAccess::sendToPhones(const QByteArray &json, const QString &sessionID,
                               const QString &replaceKey)
{
    if (m_remoteServer)
        m_remoteServer->broadcastEncoded(json, replaceKey, sessionID);
    for (RelayClient *client : pairedRelayClients())
        client->broadcastEncoded(json, replaceKey, sessionID);
}

// Nothing is encoded while no phone takes the output, so a tab without a phone, or with pages
// that draw only the screens, pays for little more than the log.
void PhoneAccess::fanOutOutput(const QString &sessionID, const QByteArray &chunk)
{
    SessionEvent event(m_eventLog->nextEventID(), EventType::TerminalOutput, chunk,
                       SessionEvent::timestampNow(), sessionID);
    if (phoneWantsOutput()) {
        if (const auto json = event.encode()) {
            if (m_remoteServer)
                m_remoteServer->broadcastOutput(*json, sessionID);
            for (RelayClient *client : pairedRelayClients())
                client->broadcastOutput(*json, sessionID);
        }
    }
    m_eventLog->append(std::move(event));
}

void PhoneAccess::screenChanged(const QString &sessionID)
{
    if (!phoneWatching())
        return;
    const std::optional<qint64> wait = screenPacer(sessionID).changed(m_screenClock.elapsed());
    if (!wait)
        return;
    if (*wait == 0) {
        broadcastScreenState(sessionID);
        return;
    }
    // The screen is taken when the wait ends, so it holds every chunk of the burst.
    QTimer::singleShot(int(*wait), Qt::PreciseTimer, this, [this, sessionID] {
        const auto pacer = m_screenPacing.find(sessionID);
        if (pacer == m_screenPacing.end() || !pacer->waiting())
            return;
        // Also when no phone is left to send to, so the next change is not held for good.
        pacer->sent(m_screenClock.elapsed());
        broadcastScreenState(sessionID);
    });
}

ScreenPacer &PhoneAccess::screenPacer(const QString &sessionID)
{
    auto pacer = m_screenPacing.find(sessionID);
    if (pacer == m_screenPacing.end())
        pacer = m_screenPacing.insert(sessionID, ScreenPacer(m_screenIntervalMs, screenQuietMs));
    return *pacer;
}

void PhoneAccess::broadcastScreenState(const QString &sessionID)
{
    const TerminalSession *tab = m_tabs.session(QUuid::fromString(sessionID));
    if (!tab || !m_screened.contains(sessionID) || !phoneWatching())
        return;
    screenPacer(sessionID).sent(m_screenClock.elapsed());
    if (const auto json = screenEvent(*tab).encode())
        sendToPhones(*json, sessionID, screenKey(sessionID));
}

SessionEvent PhoneAccess::screenEvent(const TerminalSession &tab)
{
    TerminalScreenPayload screen = SessionViewport::snapshotOf(tab.engine(), tab.currentAppearance());
    screen.layout = m_layouts.value(tab.idText());
    return SessionEvent(m_eventLog->nextEventID(), EventType::TerminalScreen, screen.encode(),
                        SessionEvent::timestampNow(), tab.idText());
}

std::optional<SessionEvent> PhoneAccess::historyEvent(const TerminalSession &tab,
                                                      const QByteArray &request)
{
    const auto asked = TerminalHistoryRequest::decode(request);
    if (!asked)
        return std::nullopt;
    const TerminalEngine &engine = tab.engine();
    const TerminalGrid &grid = engine.grid();
    TerminalHistoryPayload history;
    history.layout = m_layouts.value(tab.idText());
    history.cols = engine.columns();
    history.first = grid.firstLine();
    history.top = grid.screenLine();
    // Numbers from another layout name other lines: the newest lines answer instead.
    const qint64 end = asked->layout == history.layout ? std::min(asked->end, history.top) : history.top;
    const qint64 count = std::clamp<qint64>(asked->count, 0, maxHistoryLines);
    history.start = std::max(history.first, end - count);
    history.lines = SessionViewport::historyOf(engine, history.start, end, tab.currentAppearance());
    return SessionEvent(m_eventLog->nextEventID(), EventType::TerminalHistory, history.encode(),
                        SessionEvent::timestampNow(), tab.idText());
}

SessionEvent PhoneAccess::currentScreen(const TerminalSession &tab)
{
    m_screened.insert(tab.idText());
    return screenEvent(tab);
}

void PhoneAccess::showScreensToPhones()
{
    const QList<TerminalSession *> tabs = m_tabs.sessions();
    for (const TerminalSession *tab : tabs)
        m_screened.insert(tab->idText());
    // A phone that reports its size gets the screens now, not at the next output.
    for (const TerminalSession *tab : tabs)
        screenChanged(tab->idText());
}

void PhoneAccess::stopScreens(const QString &sessionID)
{
    m_screenPacing.remove(sessionID);
    m_screened.remove(sessionID);
}

} // namespace wendlark
