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
    // A change of appearance changes the colours of the phone's screen as it does the tab's.
    connect(&tab->engine(), &TerminalEngine::colorsChanged, this, [this, id = tab->idText()] {
        if (m_viewports.contains(id))
            screenChanged(id);
    });
    // The mirror takes the tab's new size at the same point of the output as the tab's own
    // terminal, so the two keep the same rows; the phone sees the new size without new output.
    connect(&tab->engine(), &TerminalEngine::sizeChanged, this, [this, id = tab->idText()](int cols, int rows) {
        const auto viewport = m_viewports.find(id);
        if (viewport == m_viewports.end())
            return;
        viewport->second->resize(cols, rows);
        screenChanged(id);
    });
}

void PhoneAccess::forget(TerminalSession *tab)
{
    dropViewport(tab->idText());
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

// One step per chunk, on the main thread, in chunk order: the mirror is fed before the chunk is
// logged and sent, and its screen follows. Nothing is encoded while no phone listens, so a tab
// without a phone pays for little more than the log.
void PhoneAccess::fanOutOutput(const QString &sessionID, const QByteArray &chunk)
{
    const auto viewport = m_viewports.find(sessionID);
    if (viewport != m_viewports.end())
        viewport->second->feed(chunk);
    SessionEvent event(m_eventLog->nextEventID(), EventType::TerminalOutput, chunk,
                       SessionEvent::timestampNow(), sessionID);
    if (phoneWatching()) {
        if (const auto json = event.encode())
            sendToPhones(*json, sessionID);
    }
    m_eventLog->append(std::move(event));
    if (viewport != m_viewports.end())
        screenChanged(sessionID);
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
    const auto viewport = m_viewports.find(sessionID);
    if (viewport == m_viewports.end() || !phoneWatching())
        return;
    screenPacer(sessionID).sent(m_screenClock.elapsed());
    if (const auto json = screenEvent(sessionID, *viewport->second).encode())
        sendToPhones(*json, sessionID, screenKey(sessionID));
}

SessionEvent PhoneAccess::screenEvent(const QString &sessionID, const SessionViewport &viewport)
{
    const TerminalSession *tab = m_tabs.session(QUuid::fromString(sessionID));
    const Appearance appearance = tab ? tab->currentAppearance() : Appearance::dark;
    return SessionEvent(m_eventLog->nextEventID(), EventType::TerminalScreen,
                        viewport.snapshot(appearance).encode(), SessionEvent::timestampNow(), sessionID);
}

SessionEvent PhoneAccess::currentScreen(const TerminalSession &tab)
{
    return screenEvent(tab.idText(), mirror(tab));
}

SessionViewport &PhoneAccess::mirror(const TerminalSession &tab)
{
    auto &slot = m_viewports[tab.idText()];
    if (!slot) {
        slot = makeMirror(tab);
        catchUp({{tab.idText(), slot.get()}});
    }
    return *slot;
}

std::unique_ptr<SessionViewport> PhoneAccess::makeMirror(const TerminalSession &tab)
{
    // The tab's own size, whatever size a phone reported: the shell formats its lines for it, and
    // a mirror of another width would wrap them anew.
    return std::make_unique<SessionViewport>(tab.engine().columns(), tab.engine().rows());
}

void PhoneAccess::catchUp(const QHash<QString, SessionViewport *> &fresh)
{
    // From the log as it stands now; later chunks reach the mirrors through the hook, so none is
    // fed twice. One pass for all of them, however many tabs there are.
    for (const SessionEvent &event : m_eventLog->allEvents()) {
        if (event.type() != EventType::TerminalOutput || !event.sessionID())
            continue;
        if (SessionViewport *viewport = fresh.value(*event.sessionID()))
            viewport->feed(event.payload());
    }
}

void PhoneAccess::showScreensToPhones()
{
    const QList<TerminalSession *> tabs = m_tabs.sessions();
    QHash<QString, SessionViewport *> fresh;
    for (const TerminalSession *tab : tabs) {
        auto &slot = m_viewports[tab->idText()];
        if (!slot) {
            slot = makeMirror(*tab);
            fresh.insert(tab->idText(), slot.get());
        }
    }
    if (!fresh.isEmpty())
        catchUp(fresh);
    // A phone that reports its size gets the screens now, not at the next output.
    for (const TerminalSession *tab : tabs)
        screenChanged(tab->idText());
}

void PhoneAccess::dropViewport(const QString &sessionID)
{
    m_screenPacing.remove(sessionID);
    m_viewports.erase(sessionID);
}

} // namespace wendlark
