#include "models/TabAttachment.h"

#include "models/ShellLine.h"
#include "services/DaemonClient.h"
#include "services/DaemonLauncher.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace wendlark {

Q_LOGGING_CATEGORY(lcSession, "com.wendlark.TerminalSession", QtInfoMsg)

DaemonEndpoint DaemonEndpoint::standard()
{
    DaemonLauncher &launcher = DaemonLauncher::shared();
    return {launcher.socketPath(), &launcher};
}

TabAttachment::TabAttachment(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_lastSessionID(m_options.adoptedSessionID)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &TabAttachment::attempt);
}

TabAttachment::~TabAttachment() = default;

DaemonClient *TabAttachment::client() const
{
    return m_client;
}

void TabAttachment::setState(State state)
{
    if (state == State::attached && m_state != State::attached)
        m_attachedFor.start();
    if (std::exchange(m_state, state) != state)
        emit stateChanged();
}

void TabAttachment::setSessionID(const std::optional<QString> &id)
{
    m_sessionID = id;
    emit sessionIDChanged();
    if (id)
        setLastSessionID(id);
}

void TabAttachment::setLastSessionID(const std::optional<QString> &id)
{
    m_lastSessionID = id;
    emit lastSessionIDChanged();
}

void TabAttachment::setRestoreDirectory(const std::optional<QString> &directory)
{
    m_restoreDirectory = directory;
    emit restoreDirectoryChanged();
}

// ---- attaching

void TabAttachment::adoptConnectedClient(DaemonClient *client)
{
    client->setParent(this);
    m_client = client;
}

void TabAttachment::start()
{
    if (m_state == State::starting && m_attempts == 0)
        attempt();
}

void TabAttachment::reattachNow()
{
    if (m_state != State::reconnecting)
        return;
    m_attempts = 0;
    attempt();
}

void TabAttachment::attempt()
{
    m_retryTimer.stop();
    if (m_state == State::attached || m_state == State::ended)
        return;
    ++m_attempts;
    const bool adopting = m_options.adoptedSessionID.has_value();
    // The shell it was on while the daemon may have it still; else its own.
    const QString sessionID = m_lastSessionID.value_or(m_options.ownSessionID);

    if (m_client && m_client->state() == DaemonClient::State::connected) {
        // Handed over by the start-up listing, which found the shell alive.
        m_options.adoptedSessionID.reset();
        installCallbacks(m_client, sessionID);
        setSessionID(sessionID);
        setState(State::attached);
        sendSize();
        return;
    }

    auto *client = new DaemonClient(this);
    if (const auto error = client->connect(m_options.endpoint.socketPath, true)) {
        client->deleteLater();
        attemptFailedWith(*error);
        return;
    }
    installCallbacks(client, sessionID);
    m_client = client;
    std::optional<DaemonError> error;
    if (adopting) {
        // Listed alive a moment ago: naming it attaches it, and the daemon shows its screen.
        m_options.adoptedSessionID.reset();
        setSessionID(sessionID);
        setState(State::attached);
        m_failureLogged = false;
        m_attempts = 0;
        sendSize();
        return;
    } else {
        // A shell that outlived a lost connection is attached again, not made anew: it is where
        // it was, and a directory typed into it would land in whatever it runs now. The daemon
        // answers on this connection before it takes the create that follows, and the tab goes
        // on meanwhile: a busy or stopped daemon holds the restore, never the panel.
        const bool askFirst = m_restoreDirectory.has_value() || m_lastSessionID.has_value();
        if (askFirst)
            error = client->sendListSessions();
        if (!error)
            error = client->sendCreateSession(sessionID, m_options.environment());
        if (!error) {
            setSessionID(sessionID);
            setState(State::attached);
            m_failureLogged = false;
            m_attempts = 0;
            sendSize();
            if (askFirst)
                m_awaitingAnswer = true;
            else
                requestRestoreDirectory();
            sendPendingCommandSoon();
            return;
        }
    }
    releaseClient(true);
    setSessionID(std::nullopt);
    attemptFailedWith(*error);
}

void TabAttachment::attemptFailedWith(const DaemonError &error)
{
    logFailure("could not reach its daemon session", error);
    setState(State::reconnecting);
    emit attemptFailed();
    // Without a socket there is no daemon to come: the tab stays ended.
    if (m_options.endpoint.socketPath.isEmpty()) {
        setState(State::ended);
        return;
    }
    scheduleRetry();
    // Asked once a round: a daemon it finds ready (or starts) is attached to at once; later
    // attempts of the round keep to their delays.
    if (DaemonLauncher *launcher = m_options.endpoint.launcher; launcher && m_attempts == 1) {
        QPointer<TabAttachment> self(this);
        QTimer::singleShot(0, launcher, [launcher, self] {
            launcher->ensureRunning([self](bool ready) {
                if (self && ready && self->m_state == State::reconnecting)
                    self->attempt();
            });
        });
    }
}

void TabAttachment::scheduleRetry()
{
    const qint64 delay = qint64(firstRetryMs) << std::min(m_attempts - 1, 6);
    m_retryTimer.start(int(std::min<qint64>(delay, longestRetryMs)));
}

void TabAttachment::logFailure(const char *what, const DaemonError &error)
{
    // Once until the tab attaches again: its retries would only repeat the same reason.
    if (std::exchange(m_failureLogged, true))
        return;
    const QString name = m_options.name ? m_options.name() : QString();
    qCWarning(lcSession, "%s %s: %s", qPrintable(name), what, qPrintable(error.description()));
}

void TabAttachment::installCallbacks(DaemonClient *client, const QString &sessionID)
{
    connect(client, &DaemonClient::onOutput, this,
            [this, sessionID](const QString &id, const QByteArray &bytes) {
        if (id == sessionID)
            emit output(bytes);
    });
    connect(client, &DaemonClient::onSessionClosed, this, [this, sessionID](const QString &id) {
        if (id == sessionID)
            setState(State::ended);
    });
    connect(client, &DaemonClient::onDirectory, this,
            [this, sessionID](const QString &id, const QString &directory) {
        // While a new shell waits to be taken back to the tab's directory, it stands where it
        // started only for the moment.
        if (id == sessionID && m_pendingRestore.isEmpty() && !directory.isEmpty())
            emit directoryReported(directory);
    });
    connect(client, &DaemonClient::onSessionList, this,
            [this, sessionID](const QList<DaemonSessionInfo> &sessions) {
        const auto listed = std::find_if(sessions.cbegin(), sessions.cend(),
                                         [&](const DaemonSessionInfo &info) {
            return info.id == sessionID && info.alive;
        });
        if (listed != sessions.cend())
            emit foregroundReported(listed->program, listed->echo, listed->canonical);
        runningAnswered(listed != sessions.cend());
    });
    connect(
        client, &DaemonClient::foregroundChanged, this,
        [this, sessionID](const QString &id, qint64, const QString &program, bool echo, bool canonical) {
        if (id == sessionID)
            emit foregroundReported(program, echo, canonical);
        });
    connect(client, &DaemonClient::onDisconnected, this, &TabAttachment::connectionEnded);
}

void TabAttachment::runningAnswered(bool running)
{
    if (!std::exchange(m_awaitingAnswer, false))
        return;
    if (running) {
        setRestoreDirectory(std::nullopt);
        emit screenReturns();
    } else {
        emit foregroundReported(QString(), true, true);
        requestRestoreDirectory();
        sendPendingCommandSoon();
    }
    const QByteArray held = std::exchange(m_heldInput, QByteArray());
    if (held.isEmpty() || !m_client || !m_sessionID)
        return;
    sendPendingRestore();
    (void)m_client->sendInput(*m_sessionID, held);
}

void TabAttachment::connectionEnded()
{
    // The daemon went, or let this connection go (the app stopped reading for too long): the
    // shell may still run, and the next attempt finds out.
    // A connection that ends as soon as it was made is not made again at once: a daemon that
    // keeps letting the tab go is tried at the retries' pace.
    const bool brief = m_attachedFor.isValid() && m_attachedFor.elapsed() < firstRetryMs;
    releaseClient(false);
    setSessionID(std::nullopt);
    setState(State::reconnecting);
    if (brief) {
        m_attempts = std::max(m_attempts, 1);
        scheduleRetry();
        return;
    }
    m_attempts = 0;
    QTimer::singleShot(0, this, &TabAttachment::attempt);
}

void TabAttachment::releaseClient(bool closeSocket)
{
    m_pendingRestore.clear();
    m_awaitingAnswer = false;
    m_heldInput.clear();
    m_sentSize.reset();
    DaemonClient *client = m_client;
    if (!client)
        return;
    client->QObject::disconnect(this);
    if (closeSocket)
        client->disconnect();
    // Released on a later turn: this may run inside one of the client's own callbacks.
    client->deleteLater();
    m_client = nullptr;
}

// ---- what the tab asks of it

void TabAttachment::restart()
{
    if (m_sessionID && m_client)
        (void)m_client->sendClose(*m_sessionID);
    // A shell that ended is not come back to: the new one is the tab's own.
    if (m_state != State::reconnecting)
        setLastSessionID(std::nullopt);
    releaseClient(true);
    setSessionID(std::nullopt);
    m_options.adoptedSessionID.reset();
    m_attempts = 0;
    setState(State::starting);
    attempt();
}

void TabAttachment::terminate()
{
    m_retryTimer.stop();
    if (m_sessionID && m_client)
        (void)m_client->sendClose(*m_sessionID);
    releaseClient(true);
    setSessionID(std::nullopt);
    setLastSessionID(std::nullopt);
    setState(State::ended);
}

void TabAttachment::detach()
{
    m_retryTimer.stop();
    releaseClient(true);
    setSessionID(std::nullopt);
    // Quietly: the shell goes on, and the tab is being let go with it.
    m_state = State::ended;
}

void TabAttachment::send(const QByteArray &bytes)
{
    if (m_state != State::attached || !m_client || !m_sessionID)
        return;
    if (m_awaitingAnswer) {
        // Past the client's own bound a daemon that does not answer would not take them either.
        if (m_heldInput.size() + bytes.size() <= DaemonClient::maxQueuedBytes)
            m_heldInput += bytes;
        return;
    }
    // The way back to the stored directory goes first: typed after it, the user's keys neither
    // end up in the shell's old directory nor mangle the line that leaves it.
    sendPendingRestore();
    // A failed write is dropped: the client reports the lost connection on its own.
    (void)m_client->sendInput(*m_sessionID, bytes);
}

bool TabAttachment::sendSize()
{
    if (!m_client || !m_sessionID || !m_options.size)
        return false;
    const TerminalGridSize size = m_options.size();
    if (m_sentSize == size)
        return false;
    m_sentSize = size;
    (void)m_client->sendResize(*m_sessionID, size.columns, size.rows);
    emit sizeSent();
    return true;
}

void TabAttachment::typeOnceStarted(const QByteArray &line)
{
    m_pendingCommand = line;
    sendPendingCommandSoon();
}

void TabAttachment::sendPendingCommandSoon()
{
    if (!m_pendingCommand.isEmpty())
        QTimer::singleShot(restoreDelayMs, this, &TabAttachment::sendPendingCommand);
}

void TabAttachment::sendPendingCommand()
{
    // Kept through failed starts and their retries: the first shell that starts runs it.
    if (m_pendingCommand.isEmpty() || m_state != State::attached || !m_client || !m_sessionID)
        return;
    // After the way into the tab's directory, which sends the command on when it goes.
    if (!m_pendingRestore.isEmpty() || m_awaitingAnswer)
        return;
    send(std::exchange(m_pendingCommand, QByteArray()));
}

void TabAttachment::requestRestoreDirectory()
{
    if (!m_restoreDirectory || !m_client || !m_sessionID)
        return;
    const QString directory = ShellLine::normalizeDirectory(*m_restoreDirectory);
    setRestoreDirectory(std::nullopt);
    if (directory.isEmpty())
        return;
    // Shown before the new shell's first output, which reaches the tab on a later turn.
    if (const QString refusal = ShellLine::restoreRefusal(directory); !refusal.isEmpty()) {
        emit notice(refusal);
        return;
    }
    m_pendingRestore = ShellLine::directoryChangeLine(directory);
    QTimer::singleShot(restoreDelayMs, this, &TabAttachment::sendPendingRestore);
}

void TabAttachment::sendPendingRestore()
{
    const QByteArray line = std::exchange(m_pendingRestore, QByteArray());
    // Dropping the client drops the line with it, so one that waits is for the current shell.
    if (!line.isEmpty() && m_state == State::attached && m_client && m_sessionID) {
        (void)m_client->sendInput(*m_sessionID, line);
        sendPendingCommand();
    }
}

} // namespace wendlark
