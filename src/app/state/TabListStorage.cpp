#include "state/TabList.h"

#include "models/TerminalSession.h"
#include "services/DaemonClient.h"
#include "state/SessionSnapshot.h"
#include "terminal/TerminalEngine.h"

#include <algorithm>

// The tabs' stored form: saving it, bringing it back at start-up with the daemon's live shells,
// and reconnecting the tabs after the daemon restarted.

namespace wendlark {

namespace {

// The daemon read them from the running shell: fresher than anything stored.
void takeListed(TerminalSession *session, const DaemonSessionInfo &listed)
{
    if (!listed.directory.isEmpty())
        session->setCurrentDirectory(listed.directory);
    session->takeListedFacts(listed);
}

// A shell the app started is named after its tab: a tab that comes back for it without a
// snapshot takes that id again.
std::optional<QUuid> tabIdOfShell(const QString &daemonSessionID)
{
    if (daemonSessionID.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(daemonSessionID);
    return id.isNull() ? std::nullopt : std::optional(id);
}

} // namespace

void TabList::scheduleSessionSnapshotSave()
{
    // Not restarted by later changes: a tab that retitles itself all the time is still saved
    // within one delay, and at most once per delay.
    if (!m_snapshotSaveTimer.isActive())
        m_snapshotSaveTimer.start();
}

void TabList::saveSessionSnapshots()
{
    m_snapshotSaveTimer.stop();
    QList<SessionSnapshot> snapshots;
    for (const TerminalSession *session : std::as_const(m_sessions)) {
        SessionSnapshot snapshot;
        snapshot.id = session->id();
        snapshot.title = session->title();
        snapshot.directory = session->currentDirectory();
        snapshot.daemonSessionID = session->lastDaemonSessionID();
        snapshot.isCustomTitle = session->isCustomTitle();
        snapshot.isActive = session->id() == m_activeSessionID;
        snapshot.gridSize = TerminalGridSize{session->engine().columns(), session->engine().rows()};
        snapshot.questionsSeen = session->questionsSeen();
        snapshots.append(snapshot);
    }
    const QByteArray encoded = SessionSnapshot::encodeList(snapshots);
    if (encoded == m_savedSnapshots)
        return;
    m_savedSnapshots = encoded;
    m_options.writeSnapshots(encoded);
}

QList<SessionSnapshot> TabList::readSessionSnapshots()
{
    const std::optional<QByteArray> stored = m_options.readSnapshots();
    if (!stored)
        return {};
    const auto snapshots = SessionSnapshot::decodeList(*stored);
    if (!snapshots) {
        m_options.keepUnreadableSnapshots();
        return {};
    }
    return *snapshots;
}

TabList::DaemonListing TabList::listAliveDaemonSessions() const
{
    DaemonListing listing;
    auto client = std::make_unique<DaemonClient>();
    if (client->connect(m_options.socketPath, false))
        return listing;
    const DaemonClient::SessionListResult result = client->requestSessionList();
    if (result.error)
        return listing;
    // Only live shells are adopted; a listed session whose shell ended would show as a tab that
    // looks alive but can never run anything.
    for (const DaemonSessionInfo &info : result.sessions) {
        if (info.alive)
            listing.alive.append(info);
    }
    listing.client = std::move(client);
    return listing;
}

TerminalSession *TabList::appendStoredTab(const SessionSnapshot &snapshot,
                                          const DaemonSessionInfo *listed)
{
    TerminalSession *session = makeSession(listed ? std::optional(listed->id) : std::nullopt,
                                           snapshot.gridSize, snapshot.id);
    session->restoreQuestionsSeen(snapshot.questionsSeen);
    session->setTitle(snapshot.title);
    if (snapshot.isCustomTitle)
        session->setIsCustomTitle(true);
    // The stored directory stays the tab's own until its shell reports another: a shell that
    // never reports one is still taken back there after the next start, and the one after.
    session->setCurrentDirectory(snapshot.directory);
    if (listed)
        takeListed(session, *listed);
    else
        session->setRestoreDirectory(snapshot.directory);
    m_sessions.append(session);
    return session;
}

void TabList::restore()
{
    DaemonListing listing = listAliveDaemonSessions();
    QList<SessionSnapshot> snapshots = readSessionSnapshots();
    // Beside live shells, stored tabs are used only when they name their shells: tabs stored
    // before they carried their daemon session cannot be matched, and would come back a second
    // time beside the shells they described.
    const bool named = std::any_of(snapshots.cbegin(), snapshots.cend(), [](const SessionSnapshot &s) {
        return s.daemonSessionID.has_value();
    });
    if (!listing.alive.isEmpty() && !named)
        snapshots.clear();
    QList<DaemonSessionInfo> unclaimed = listing.alive;
    QList<TerminalSession *> adopted;
    TerminalSession *active = nullptr;
    // Every stored tab comes back in its place: one whose shell still runs adopts it, the others
    // (never shown since the last start, or ended) start a new shell in their directory.
    for (const SessionSnapshot &snapshot : std::as_const(snapshots)) {
        const auto alive = std::find_if(unclaimed.begin(), unclaimed.end(),
                                        [&](const DaemonSessionInfo &info) {
            return snapshot.daemonSessionID == info.id;
        });
        std::optional<DaemonSessionInfo> listed;
        if (alive != unclaimed.end()) {
            listed = *alive;
            unclaimed.erase(alive);
        }
        TerminalSession *session = appendStoredTab(snapshot, listed ? &*listed : nullptr);
        if (listed)
            adopted.append(session);
        if (snapshot.isActive)
            active = session;
    }
    // Shells that no stored tab names (tabs opened after the last save, or an older version's
    // snapshots) follow in the daemon's order.
    for (const DaemonSessionInfo &info : std::as_const(unclaimed)) {
        TerminalSession *session = makeSession(info.id, std::nullopt, tabIdOfShell(info.id));
        session->setTitle(info.title);
        // Whatever it showed was the user's to see before: it raises no mark coming back.
        session->restoreQuestionsSeen(true);
        takeListed(session, info);
        m_sessions.append(session);
        adopted.append(session);
    }
    if (!active && !m_sessions.isEmpty())
        active = m_sessions.first();
    handOverListingClient(std::move(listing.client), adopted, active);
    for (TerminalSession *session : std::as_const(m_sessions))
        session->startProcessIfNeeded();
    if (!active) {
        createSession();
        return;
    }
    emit sessionsChanged();
    select(SelectedContent::terminal(active->id()));
}

void TabList::handOverListingClient(std::unique_ptr<DaemonClient> client,
                                    const QList<TerminalSession *> &adopted, TerminalSession *active)
{
    if (!client)
        return;
    if (adopted.isEmpty()) {
        client->disconnect();
        return;
    }
    // The listing connection serves the tab shown first; every other tab connects its own.
    TerminalSession *owner = adopted.contains(active) ? active : adopted.first();
    client->startReadLoopIfNeeded();
    owner->adoptConnectedClient(client.release());
}

void TabList::recoverSessionsAfterDaemonRestart()
{
    // Each tab's attachment keeps trying on its own; a daemon known to be ready is tried at once.
    for (TerminalSession *session : std::as_const(m_sessions))
        session->reattachNow();
}

} // namespace wendlark
