#include "access/PhoneAccess.h"

#include "access/PhoneTabs.h"

#include "models/TerminalSession.h"
#include "relay/RelayClient.h"
#include "remote/RemoteServer.h"
#include "remote/SessionEvent.h"
#include "remote/SessionEventLog.h"
#include "remote/SessionViewport.h"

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
}

void PhoneAccess::forget(TerminalSession *tab)
{
    dropViewport(tab->idText());
}

bool PhoneAccess::phoneWatching() const
{
    return (m_remoteServer && m_remoteServer->hasCurrentClient()) || relayPhoneWatching();
}

// The same bytes to the local phone and the relay's phone.
void PhoneAccess::sendToPhones(const QByteArray &json, const QString &replaceKey)
{
    if (m_remoteServer)
        m_remoteServer->broadcastEncoded(json, replaceKey);
    if (relayPhoneWatching())
        m_relayClient->broadcastEncoded(json, replaceKey);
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
            sendToPhones(*json);
    }
    m_eventLog->append(std::move(event));
    if (viewport != m_viewports.end())
        screenChanged(sessionID);
}

void PhoneAccess::screenChanged(const QString &sessionID)
{
    if (!phoneWatching())
        return;
    ScreenPacing &pacing = m_screenPacing[sessionID];
    if (pacing.pending)
        return;
    const qint64 wait = pacing.lastSentMs < 0
        ? 0
        : pacing.lastSentMs + screenIntervalMs - m_screenClock.elapsed();
    if (wait <= 0) {
        broadcastScreenState(sessionID);
        return;
    }
    // The screen is taken when the wait ends, so it holds every chunk of the burst.
    pacing.pending = true;
    QTimer::singleShot(int(wait), Qt::PreciseTimer, this, [this, sessionID] {
        const auto pacing = m_screenPacing.find(sessionID);
        if (pacing == m_screenPacing.end() || !pacing->pending)
            return;
        pacing->pending = false;
        broadcastScreenState(sessionID);
    });
}

void PhoneAccess::broadcastScreenState(const QString &sessionID)
{
    const auto viewport = m_viewports.find(sessionID);
    if (viewport == m_viewports.end() || !phoneWatching())
        return;
    m_screenPacing[sessionID].lastSentMs = m_screenClock.elapsed();
    const QByteArray payload = viewport->second->snapshot().encode();
    const SessionEvent event(m_eventLog->nextEventID(), EventType::TerminalScreen, payload,
                             SessionEvent::timestampNow(), sessionID);
    if (const auto json = event.encode())
        sendToPhones(*json, screenKey(sessionID));
}

void PhoneAccess::updateViewports(int cols, int rows)
{
    for (const TerminalSession *session : m_tabs.sessions()) {
        const QString id = session->idText();
        auto &slot = m_viewports[id];
        if (slot) {
            slot->resize(cols, rows);
        } else {
            // Caught up from the log as it stands now; later chunks reach it through the hook,
            // so none is fed twice.
            slot = std::make_unique<SessionViewport>(cols, rows);
            for (const SessionEvent &event : m_eventLog->allEvents()) {
                if (event.type() == EventType::TerminalOutput && event.sessionID() == id)
                    slot->feed(event.payload());
            }
        }
        // A phone that reports its size gets the screens at that size now, not at the next output.
        screenChanged(id);
    }
}

void PhoneAccess::dropViewport(const QString &sessionID)
{
    m_screenPacing.remove(sessionID);
    m_viewports.erase(sessionID);
}

} // namespace wendlark
