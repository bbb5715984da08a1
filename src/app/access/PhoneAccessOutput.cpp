#include "access/PhoneAccess.h"

#include "access/PhoneTabs.h"

#include "models/TerminalSession.h"
#include "relay/RelayClient.h"
#include "remote/RemoteServer.h"
#include "remote/SessionEvent.h"
#include "remote/SessionEventLog.h"
#include "remote/SessionViewport.h"
#include "terminal/TerminalEngine.h"

#include <QTimer>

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
            [this, id = tab->idText()](const QByteArray &chunk) { fanOutOutput(id, chunk); });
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
}

void PhoneAccess::forget(TerminalSession *tab)
{
    stopScreens(tab->idText());
    m_toldStatus.remove(tab->idText());
}

bool PhoneAccess::phoneWatching() const
{
    return (m_remoteServer && m_remoteServer->hasCurrentClient()) || relayPhoneWatching();
}

// The same bytes to the local phone and the relay's phone. On both links a tab's events wait only
// behind that tab's, so a flood in one tab does not hold up another's screen.
void PhoneAccess::sendToPhones(const QByteArray &json, const QString &sessionID,
                               const QString &replaceKey)
{
    if (m_remoteServer)
        m_remoteServer->broadcastEncoded(json, replaceKey, sessionID);
    if (relayPhoneWatching())
        m_relayClient->broadcastEncoded(json, replaceKey, sessionID);
}

// Nothing is encoded while no phone listens, so a tab without a phone pays for little more than
// the log.
void PhoneAccess::fanOutOutput(const QString &sessionID, const QByteArray &chunk)
{
    SessionEvent event(m_eventLog->nextEventID(), EventType::TerminalOutput, chunk,
                       SessionEvent::timestampNow(), sessionID);
    if (phoneWatching()) {
        if (const auto json = event.encode())
            sendToPhones(*json, sessionID);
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
    return SessionEvent(m_eventLog->nextEventID(), EventType::TerminalScreen,
                        SessionViewport::snapshotOf(tab.engine(), tab.currentAppearance()).encode(),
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
