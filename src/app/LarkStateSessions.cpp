/*
 * Keeps LarkState's terminal tabs: creating, finding, closing, reordering and switching them, and
 * starting again the tabs whose daemon went away. Tabs sit in m_sessions in display order, are
 * parented to LarkState and are found by QUuid with a linear search, while m_activeSessionID names
 * the shown one. Every change to the list emits sessionsChanged. After a daemon restart, the tabs
 * that need it are put in m_pendingReconnects, and a retry timer calls tickReconnectRetry until
 * each has a process or is gone; then the timer is dropped.
 */
#include "LarkState.h"

#include "TerminalSession.h"

namespace wendlark {

TerminalSession *LarkState::activeSession() const
{
    // Null both when no id is set and when the set id matches no tab.
    return m_activeSessionID ? session(*m_activeSessionID) : nullptr;
}

TerminalSession *LarkState::session(const QUuid &id) const
{
    for (TerminalSession *s : m_sessions) {
        if (s->id() == id)
            return s;
    }
    return nullptr;
}

QSizeF LarkState::terminalContentSize(TabLayout layout) const
{
    const double w = m_expandedSize.width();
    const double h = m_expandedSize.height();
    // In leftSidebar layout with an expanded width of 800: 800 - 8 - 180 - 16 = 596. In the other
    // layouts: 800 - 16 = 784. Only topBar takes 86 off the height, so a height of 600 gives 490
    // there and 576 otherwise.
    const double width = (layout == TabLayout::leftSidebar ? w - 8 - 180 : w) - 16;
    const double height = (layout == TabLayout::topBar ? h - 86 : h) - 24;
    // Each side has a floor of 100, so a very small panel still hands the terminal a usable size.
    return QSizeF(width <= 100 ? 100 : width, height <= 100 ? 100 : height);
}

TerminalSession *LarkState::makeSession(const std::optional<QString> &daemonSessionID)
{
    // The counter goes up before it is read, so the new tab's index is one above the old counter;
    // closing a tab never lowers it.
    setSessionCounter(m_sessionCounter + 1);
    TerminalSession::Options options;
    options.index = int(m_sessionCounter);
    options.fontSize = m_fontSize;
    options.fontName = m_fontName;
    options.appearance = m_appearance;
    options.initialSize = terminalContentSize(m_tabLayout);
    options.existingDaemonSessionID = daemonSessionID;
    options.endpoint = m_env.endpoint;
    // Parented to LarkState, which owns it until closeSession hands it to deleteLater. The tab is
    // not added to m_sessions here; callers do that.
    auto *session = new TerminalSession(options, this);
    // What a stored tab is made of: a change to any of it is saved, so a crash loses nothing.
    for (const auto signal : {&TerminalSession::titleChanged, &TerminalSession::isCustomTitleChanged,
                              &TerminalSession::currentDirectoryChanged,
                              &TerminalSession::daemonSessionIDChanged})
        connect(session, signal, this, &LarkState::scheduleSessionSnapshotSave);
    return session;
}

TerminalSession *LarkState::createSession()
{
    TerminalSession *session = makeSession(std::nullopt);
    // The list changes and is announced before the tab becomes active, so observers of the active
    // id can already find it in the list.
    m_sessions.append(session);
    emit sessionsChanged();
    setActiveSessionID(session->id());
    return session;
}

void LarkState::closeSession(const QUuid &id)
{
    // An unknown id gives a null session, indexOf gives -1, and nothing happens.
    const qsizetype index = m_sessions.indexOf(session(id));
    if (index < 0)
        return;
    // Closing the only tab first appends a new one, so the list never empties. The append goes at
    // the end, so index still points at the closing tab.
    if (m_sessions.size() == 1)
        createSession();
    TerminalSession *closing = m_sessions.at(index);
    closing->terminate();
    m_sessions.removeAt(index);
    emit sessionsChanged();
    if (m_activeSessionID == id)
        setActiveSessionID(m_sessions.at(std::min(index, m_sessions.size() - 1))->id());
    // Deleted on a later turn of the event loop, not here, so code still running on this call
    // stack can keep using it.
    closing->deleteLater();
}

void LarkState::switchToSession(const QUuid &id)
{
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
    // The item lands at index to: from 0 to 2 in A B C gives B C A.
    m_sessions.move(from, to);
    emit sessionsChanged();
}

void LarkState::recoverSessionsAfterDaemonRestart()
{
    for (TerminalSession *session : std::as_const(m_sessions)) {
        // A tab with a daemon client is still attached and is left alone.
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
    // Assigning a new timer destroys any earlier one, so repeated recoveries never run two timers.
    m_reconnectRetryTimer = std::make_unique<QTimer>();
    m_reconnectRetryTimer->setInterval(reconnectRetryIntervalMs);
    connect(m_reconnectRetryTimer.get(), &QTimer::timeout, this, [this] {
        // Queued, not called directly, because the tick may reset m_reconnectRetryTimer, and that
        // would delete the timer while it is still emitting timeout.
        QMetaObject::invokeMethod(this, &LarkState::tickReconnectRetry, Qt::QueuedConnection);
    });
    m_reconnectRetryTimer->start();
    emit reconnectRetryTimerChanged();
}

void LarkState::tickReconnectRetry()
{
    // Ids are gathered first and removed after the loop, because removing from m_pendingReconnects
    // while iterating over it would break the loop.
    QList<QUuid> done;
    for (const QUuid &id : std::as_const(m_pendingReconnects)) {
        TerminalSession *tab = session(id);
        // A tab that was closed while it waited is dropped.
        if (!tab) {
            done.append(id);
            continue;
        }
        tab->startProcessIfNeeded();
        // A tab whose process still has not started stays pending for the next tick.
        if (tab->processStarted())
            done.append(id);
    }
    for (const QUuid &id : done)
        m_pendingReconnects.remove(id);
    // The timer is dropped only when no tab is left pending.
    if (m_pendingReconnects.isEmpty() && m_reconnectRetryTimer) {
        m_reconnectRetryTimer.reset();
        emit reconnectRetryTimerChanged();
    }
}

} // namespace wendlark
