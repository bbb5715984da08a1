/*
 * Keeps the terminal tabs: m_sessions holds them in display order, and m_activeSessionID picks one
 * by ID. Tabs come from makeSession, which uses the current font, appearance and panel size. At
 * startup they come from a live daemon shell or, failing that, from title and directory snapshots
 * kept in the settings. After a daemon restart, tabs without a client are queued and retried on a
 * timer until their shells start.
 */
#include "LarkState.h"

#include "DaemonClient.h"
#include "PanelContentLayout.h"
#include "SessionSnapshot.h"
#include "TerminalSession.h"

#include <QSettings>

namespace wendlark {

namespace {

const QString snapshotsKey = QStringLiteral("Wendlark.sessionSnapshots");

} // namespace

TerminalSession *LarkState::activeSession() const
{
    // Null when no ID is held or the held ID names no tab.
    return m_activeSessionID ? session(*m_activeSessionID) : nullptr;
}

TerminalSession *LarkState::session(const QUuid &id) const
{
    // A linear search by ID. Callers pass its null result to indexOf, which then gives -1 for an
    // unknown ID.
    for (TerminalSession *s : m_sessions) {
        if (s->id() == id)
            return s;
    }
    return nullptr;
}

QSizeF LarkState::terminalContentSize(TabLayout layout) const
{
    return PanelContentLayout::terminalArea(m_expandedSize, layout).size();
}

TerminalSession *LarkState::makeSession(const std::optional<QString> &daemonSessionID)
{
    // The counter goes up before it is read, so the tab's index is the new value: with the counter
    // at 3, the tab gets index 4.
    setSessionCounter(m_sessionCounter + 1);
    TerminalSession::Options options;
    options.index = int(m_sessionCounter);
    options.fontSize = m_fontSize;
    options.fontName = m_fontName;
    options.appearance = m_appearance;
    // The shell starts sized to the terminal area of the current panel size and layout.
    options.initialSize = terminalContentSize(m_tabLayout);
    options.existingDaemonSessionID = daemonSessionID;
    options.endpoint = m_env.endpoint;
    return new TerminalSession(options, this);
}

TerminalSession *LarkState::createSession()
{
    TerminalSession *session = makeSession(std::nullopt);
    m_sessions.append(session);
    emit sessionsChanged();
    setActiveSessionID(session->id());
    return session;
}

void LarkState::closeSession(const QUuid &id)
{
    const qsizetype index = m_sessions.indexOf(session(id));
    if (index < 0)
        return;
    // Closing the only tab first appends a fresh one and makes it active, so the list never
    // becomes empty. With one tab A, this adds B and activates it; A is then removed, and B stays
    // active.
    if (m_sessions.size() == 1)
        createSession();
    TerminalSession *closing = m_sessions.at(index);
    // The tab is still in the list while its shell is ended; it is removed after that.
    closing->terminate();
    m_sessions.removeAt(index);
    emit sessionsChanged();
    // The neighbour at the same index takes over, or the new last tab: closing B in [A,B,C]
    // selects C, and closing C selects B.
    if (m_activeSessionID == id)
        setActiveSessionID(m_sessions.at(std::min(index, m_sessions.size() - 1))->id());
    // Deleted from the event loop, so code that still holds the pointer during this call stack
    // does not use freed memory.
    closing->deleteLater();
}

void LarkState::switchToSession(const QUuid &id)
{
    // Any ID is set as given, and the notes and help tabs give way to the terminal.
    setActiveSessionID(id);
    setNotesTabActive(false);
    setHelpTabActive(false);
    if (TerminalSession *session = activeSession())
        session->setAttnAcknowledged(true);
}

void LarkState::reorderSessions(const QUuid &fromID, const QUuid &toID)
{
    if (fromID == toID)
        return;
    const qsizetype from = m_sessions.indexOf(session(fromID));
    const qsizetype to = m_sessions.indexOf(session(toID));
    if (from < 0 || to < 0)
        return;
    // QList::move puts the tab at the target's index: moving A onto C in [A,B,C] gives [B,C,A].
    m_sessions.move(from, to);
    emit sessionsChanged();
}

void LarkState::saveSessionSnapshots()
{
    QList<SessionSnapshot> snapshots;
    for (const TerminalSession *session : std::as_const(m_sessions))
        snapshots.append({session->title(), session->currentDirectory()});
    m_env.settings->setValue(snapshotsKey, SessionSnapshot::encodeList(snapshots));
}

bool LarkState::adoptFirstListedSession()
{
    auto client = std::make_unique<DaemonClient>();
    // A true result from connect is treated as failure: no tab is made, and the caller falls back
    // to snapshots.
    if (client->connect(m_env.endpoint.socketPath, false))
        return false;
    const DaemonClient::SessionListResult listing = client->requestSessionList();
    if (listing.error)
        return false;
    // Only a live shell is adopted; a listed session whose shell ended would show as a tab that
    // looks alive but can never run anything.
    const auto first = std::find_if(listing.sessions.cbegin(), listing.sessions.cend(),
                                    [](const DaemonSessionInfo &info) { return info.alive; });
    if (first == listing.sessions.cend()) {
        client->disconnect();
        return false;
    }
    // The read loop is started before the client is handed over, and release() gives up ownership
    // to the tab.
    client->startReadLoopIfNeeded();
    TerminalSession *session = makeSession(first->id);
    session->adoptConnectedClient(client.release());
    session->setTitle(first->title);
    m_sessions.append(session);
    emit sessionsChanged();
    setActiveSessionID(session->id());
    return true;
}

void LarkState::restoreSessionSnapshots()
{
    // A live daemon shell takes precedence: when one is adopted, the stored snapshots are not
    // read.
    if (adoptFirstListedSession())
        return;
    const QVariant stored = m_env.settings->value(snapshotsKey);
    // Nothing stored means no tabs are made here.
    if (!stored.isValid())
        return;
    const auto snapshots = SessionSnapshot::decodeList(stored.toByteArray());
    if (!snapshots) {
        // An unreadable value goes to keepUnreadable and gives no tabs.
        keepUnreadable(snapshotsKey);
        return;
    }
    if (snapshots->isEmpty())
        return;
    for (const SessionSnapshot &snapshot : *snapshots) {
        TerminalSession *session = makeSession(std::nullopt);
        session->setTitle(snapshot.title);
        session->setRestoreDirectory(snapshot.directory);
        m_sessions.append(session);
    }
    emit sessionsChanged();
    // The first restored tab becomes active.
    setActiveSessionID(m_sessions.first()->id());
}

void LarkState::recoverSessionsAfterDaemonRestart()
{
    for (TerminalSession *session : std::as_const(m_sessions)) {
        // Tabs that still hold a daemon client are left alone.
        if (session->daemonClient())
            continue;
        // Attached and lost (both set), or failed to start (both clear); a tab whose daemon
        // connection broke shows dead but is recovered too.
        if (session->processStarted() == session->isAlive() || session->connectionLost()) {
            session->prepareForReconnect();
            m_pendingReconnects.insert(session->id());
        }
    }
    if (!m_pendingReconnects.isEmpty())
        startReconnectRetryTimer();
}

void LarkState::startReconnectRetryTimer()
{
    // Replaces any earlier timer, which is destroyed with its connection.
    m_reconnectRetryTimer = std::make_unique<QTimer>();
    m_reconnectRetryTimer->setInterval(reconnectRetryIntervalMs);
    connect(m_reconnectRetryTimer.get(), &QTimer::timeout, this, [this] {
        // Queued, so each tick runs from the event loop after the timeout handler returns.
        QMetaObject::invokeMethod(this, &LarkState::tickReconnectRetry, Qt::QueuedConnection);
    });
    m_reconnectRetryTimer->start();
    emit reconnectRetryTimerChanged();
}

void LarkState::tickReconnectRetry()
{
    // Finished IDs are collected first and removed afterwards, because the set is not changed
    // while it is being iterated.
    QList<QUuid> done;
    for (const QUuid &id : std::as_const(m_pendingReconnects)) {
        TerminalSession *tab = session(id);
        // A tab closed since it was queued is dropped from the queue.
        if (!tab) {
            done.append(id);
            continue;
        }
        tab->startProcessIfNeeded();
        // A tab stays queued and is retried on every tick until its process has started.
        if (tab->processStarted())
            done.append(id);
    }
    for (const QUuid &id : done)
        m_pendingReconnects.remove(id);
    // Once nothing is pending, the timer is freed and listeners are told.
    if (m_pendingReconnects.isEmpty() && m_reconnectRetryTimer) {
        m_reconnectRetryTimer.reset();
        emit reconnectRetryTimerChanged();
    }
}

} // namespace wendlark
