#include "models/TerminalSession.h"

#include "base/FileAddress.h"
#include "models/TerminalPalette.h"
#include "services/DaemonClient.h"
#include "services/DaemonLauncher.h"
#include "style/LarkType.h"
#include "terminal/TerminalEngine.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace wendlark {

Q_LOGGING_CATEGORY(lcSession, "com.wendlark.TerminalSession", QtInfoMsg)

namespace {

constexpr auto kRestoreDelay = std::chrono::milliseconds(600);

} // namespace

DaemonEndpoint DaemonEndpoint::standard()
{
    DaemonLauncher &launcher = DaemonLauncher::shared();
    return {launcher.socketPath(), &launcher};
}

TerminalSession::TerminalSession(const Options &options, QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_title(QStringLiteral("Terminal %1").arg(options.index))
    , m_daemonSessionID(options.existingDaemonSessionID)
    , m_lastDaemonSessionID(options.existingDaemonSessionID)
    , m_engine(new TerminalEngine(std::max(options.gridSize.columns, minimumStartSize.columns),
                                  std::max(options.gridSize.rows, minimumStartSize.rows), this))
    , m_font(options.font)
    , m_endpoint(options.endpoint)
{
    applyAppearance(options.appearance);
    connect(m_engine, &TerminalEngine::bytesForProgram, this, &TerminalSession::sendProgramInput);
    connect(m_engine, &TerminalEngine::scrollPositionChanged, this, &TerminalSession::scrollReported);
    watchStatusInputs();
    // The engine reports from inside its parse; the tab acts on them once the parse is over.
    connect(m_engine, &TerminalEngine::sizeChanged, this, &TerminalSession::sendCurrentSize,
            Qt::QueuedConnection);
    connect(m_engine, &TerminalEngine::titleChanged, this, &TerminalSession::titleReported,
            Qt::QueuedConnection);
    connect(m_engine, &TerminalEngine::directoryChanged, this, &TerminalSession::directoryReported,
            Qt::QueuedConnection);
}

TerminalSession::~TerminalSession() = default;

QString TerminalSession::idText() const
{
    return m_id.toString(QUuid::WithoutBraces).toUpper();
}

// ---- observed members

DaemonClient *TerminalSession::daemonClient() const
{
    return m_client;
}

void TerminalSession::setTitle(const QString &title)
{
    m_title = title;
    emit titleChanged();
}

void TerminalSession::setIsCustomTitle(bool custom)
{
    m_isCustomTitle = custom;
    emit isCustomTitleChanged();
}

void TerminalSession::setAlive(bool alive)
{
    m_isAlive = alive;
    emit isAliveChanged();
}

void TerminalSession::setProcessStarted(bool started)
{
    m_processStarted = started;
    emit processStartedChanged();
}

void TerminalSession::setDaemonSessionID(const std::optional<QString> &id)
{
    m_daemonSessionID = id;
    emit daemonSessionIDChanged();
    if (id)
        setLastDaemonSessionID(id);
}

void TerminalSession::setLastDaemonSessionID(const std::optional<QString> &id)
{
    m_lastDaemonSessionID = id;
    emit lastDaemonSessionIDChanged();
}

void TerminalSession::setClient(DaemonClient *client)
{
    m_client = client;
}

void TerminalSession::setCurrentDirectory(const std::optional<QString> &directory)
{
    m_currentDirectory = directory;
    emit currentDirectoryChanged();
}

void TerminalSession::setRestoreDirectory(const std::optional<QString> &directory)
{
    m_restoreDirectory = directory;
    emit restoreDirectoryChanged();
}

void TerminalSession::setStartRetryCount(int count)
{
    m_startRetryCount = count;
}

// ---- attaching

void TerminalSession::adoptConnectedClient(DaemonClient *client)
{
    client->setParent(this);
    setClient(client);
}

void TerminalSession::startProcessIfNeeded()
{
    if (m_processStarted)
        return;
    setProcessStarted(true);
    const bool adopting = m_daemonSessionID.has_value();
    const QString sessionID = adopting ? *m_daemonSessionID : idText();

    if (m_client && m_client->state() == DaemonClient::State::connected) {
        installClientCallbacks(m_client, sessionID);
        sendCurrentSize();
        requestRestoreDirectory();
        sendPendingCommandSoon();
        return;
    }

    auto *client = new DaemonClient(this);
    if (const auto error = client->connect(m_endpoint.socketPath, true)) {
        logStartFailure("could not connect to the daemon", *error);
        client->deleteLater();
        setProcessStarted(false);
        setAlive(false);
        setStatus(SessionStatus::dead);
        if (DaemonLauncher *launcher = m_endpoint.launcher)
            QTimer::singleShot(0, launcher, [launcher] { launcher->ensureRunning(); });
        // Without a socket there is no daemon to come: the tab stays ended.
        if (!m_endpoint.socketPath.isEmpty())
            scheduleStartRetry();
        return;
    }
    m_connectionLost = false;
    setAlive(true);
    setStatus(SessionStatus::idle);
    installClientCallbacks(client, sessionID);
    if (adopting) {
        setClient(client);
        sendCurrentSize();
        return;
    }
    // A shell that outlived a lost connection under this id is attached again, not made anew:
    // it is where it was, and a directory typed into it would land in whatever it runs now.
    // The daemon answers on this connection before it takes the create that follows, and the
    // tab goes on meanwhile: a busy or stopped daemon holds the restore, never the panel.
    const bool askFirst = m_restoreDirectory.has_value();
    std::optional<DaemonError> error;
    if (askFirst)
        error = client->sendListSessions();
    if (!error)
        error = client->sendCreateSession(sessionID, shellEnvironment());
    if (error) {
        logStartFailure("could not create its daemon session", *error);
        setAlive(false);
        setStatus(SessionStatus::dead);
        client->QObject::disconnect(this);
        client->deleteLater();
        return;
    }
    setClient(client);
    setDaemonSessionID(sessionID);
    m_startFailureLogged = false;
    sendCurrentSize();
    if (askFirst)
        m_awaitingRunningAnswer = true;
    else
        requestRestoreDirectory();
    sendPendingCommandSoon();
}

void TerminalSession::sendPendingCommandSoon()
{
    // As the way back to a directory waits, so does the command: typed into a shell that has not
    // set up its line editor yet, it would be shown twice.
    if (!m_pendingCommand.isEmpty())
        QTimer::singleShot(kRestoreDelay, this, &TerminalSession::sendPendingCommand);
}

void TerminalSession::typeOnceStarted(const QByteArray &line)
{
    m_pendingCommand = line;
    sendPendingCommandSoon();
}

void TerminalSession::sendPendingCommand()
{
    // Kept through failed starts and their retries: the first shell that starts runs it.
    if (m_pendingCommand.isEmpty() || !m_processStarted || !m_client || !m_daemonSessionID)
        return;
    // After the way into the tab's directory, which sends the command on when it goes.
    if (!m_pendingRestore.isEmpty() || m_awaitingRunningAnswer)
        return;
    sendProgramInput(std::exchange(m_pendingCommand, QByteArray()), TerminalEngine::ProgramInput::typed);
}

void TerminalSession::runningSessionAnswered(bool running)
{
    if (!std::exchange(m_awaitingRunningAnswer, false))
        return;
    if (running) {
        setRestoreDirectory(std::nullopt);
    } else {
        requestRestoreDirectory();
        sendPendingCommandSoon();
    }
    const QByteArray held = std::exchange(m_heldInput, QByteArray());
    if (held.isEmpty() || !m_client || !m_daemonSessionID)
        return;
    sendPendingRestore();
    (void)m_client->sendInput(*m_daemonSessionID, held);
}

void TerminalSession::logStartFailure(const char *what, const DaemonError &error)
{
    // Once until the tab attaches again: its retries would only repeat the same reason.
    if (m_startFailureLogged)
        return;
    m_startFailureLogged = true;
    qCWarning(lcSession, "%s %s: %s", qPrintable(m_title), what, qPrintable(error.description()));
}

void TerminalSession::installClientCallbacks(DaemonClient *client, const QString &sessionID)
{
    connect(client, &DaemonClient::onOutput, this,
            [this, sessionID](const QString &id, const QByteArray &bytes) {
        if (id == sessionID)
            receiveOutput(bytes);
    });
    connect(client, &DaemonClient::onSessionClosed, this, [this, sessionID](const QString &id) {
        if (id != sessionID)
            return;
        setAlive(false);
        setStatus(SessionStatus::dead);
    });
    connect(client, &DaemonClient::onDirectory, this,
            [this, sessionID](const QString &id, const QString &directory) {
        if (id == sessionID)
            daemonDirectoryReported(directory);
    });
    connect(client, &DaemonClient::onSessionList, this,
            [this, sessionID](const QList<DaemonSessionInfo> &sessions) {
        runningSessionAnswered(std::any_of(sessions.cbegin(), sessions.cend(),
                                           [&](const DaemonSessionInfo &info) {
            return info.id == sessionID && info.alive;
        }));
    });
    connect(client, &DaemonClient::onDisconnected, this, &TerminalSession::connectionEnded);
    connect(client, &DaemonClient::onSessionList, this,
            [this, sessionID](const QList<DaemonSessionInfo> &sessions) {
        for (const DaemonSessionInfo &info : sessions) {
            if (info.id == sessionID)
                m_foregroundProgram = info.program;
        }
    });
}

void TerminalSession::askForegroundProgram()
{
    // A failed write is dropped: the client reports the lost connection on its own. While the
    // start waits for its own listing, a second one would only muddle which answer it acts on.
    if (m_client && m_daemonSessionID && m_isAlive && !m_awaitingRunningAnswer)
        (void)m_client->sendListSessions();
}

void TerminalSession::connectionEnded()
{
    // A lost daemon shows as an ended tab whose restart works, and the daemon is made sure to
    // run; its ready notice then reconnects the tab.
    m_connectionLost = true;
    releaseClient(false);
    setDaemonSessionID(std::nullopt);
    setAlive(false);
    setStatus(SessionStatus::dead);
    if (DaemonLauncher *launcher = m_endpoint.launcher)
        launcher->ensureRunning();
}

void TerminalSession::sendProgramInput(const QByteArray &bytes, TerminalEngine::ProgramInput origin)
{
    // Until the tab is attached there is no program to type into: the bytes are dropped.
    if (!m_processStarted || !m_client || !m_daemonSessionID)
        return;
    // Whoever typed them (a key in the view, a phone, a clicked command) and whatever floor
    // passed them on, typed bytes pass here: the tab is typed-in once they reach its shell.
    if (origin == TerminalEngine::ProgramInput::typed)
        markUserInput();
    if (m_awaitingRunningAnswer) {
        // Past the client's own bound a daemon that does not answer would not take them either.
        if (m_heldInput.size() + bytes.size() <= DaemonClient::maxQueuedBytes)
            m_heldInput += bytes;
        return;
    }
    // The way back to the stored directory goes first: typed after it, the user's keys neither
    // end up in the shell's old directory nor mangle the line that leaves it.
    sendPendingRestore();
    // A failed write is dropped: the client reports the lost connection on its own.
    (void)m_client->sendInput(*m_daemonSessionID, bytes);
}

void TerminalSession::receiveOutput(const QByteArray &chunk)
{
    ++m_outputCount;
    emit onOutput(chunk);
    m_engine->feed(chunk);
    if (m_userScrolledUp)
        m_engine->scrollToPosition(m_pinnedScrollPosition);
}

void TerminalSession::scrollReported(double position)
{
    if (m_engine->canScroll() && position < 1.0) {
        m_userScrolledUp = true;
        m_pinnedScrollPosition = position;
    } else if (position >= 1.0) {
        m_userScrolledUp = false;
    }
}

void TerminalSession::sendCurrentSize()
{
    if (!m_client || !m_daemonSessionID)
        return;
    const TerminalGridSize size{m_engine->columns(), m_engine->rows()};
    if (m_sentSize == size)
        return;
    m_sentSize = size;
    (void)m_client->sendResize(*m_daemonSessionID, size.columns, size.rows);
    emit sizeChanged();
}

void TerminalSession::releaseClient(bool closeSocket)
{
    m_pendingRestore.clear();
    m_awaitingRunningAnswer = false;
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
    setClient(nullptr);
}

QMap<QString, QString> TerminalSession::shellEnvironment() const
{
    QMap<QString, QString> env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        env.insert(key, system.value(key));
    // The native panel's shell integration is chosen for this process alone; until its first
    // window shows it stands in the environment, and programs run in a tab must not inherit it.
    const QString shellIntegration = QStringLiteral("QT_WAYLAND_SHELL_INTEGRATION");
    if (env.value(shellIntegration).startsWith(QLatin1String("wendlark-layer-shell")))
        env.remove(shellIntegration);
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    env.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    env.insert(QStringLiteral("COLORFGBG"), m_currentAppearance == Appearance::dark
                                                ? QStringLiteral("15;0")
                                                : QStringLiteral("0;15"));
    return env;
}

void TerminalSession::scheduleStartRetry()
{
    if (m_processStarted)
        return;
    setStartRetryCount(m_startRetryCount + 1);
    if (m_startRetryCount > 3)
        return;
    const auto delay = std::chrono::milliseconds(qint64(800 * std::pow(2.0, m_startRetryCount - 1)));
    QTimer::singleShot(delay, this, [this] {
        if (!m_processStarted)
            startProcessIfNeeded();
    });
}

QString TerminalSession::normalizeDirectory(const QString &text)
{
    if (!FileAddress::isFileAddress(text))
        return text;
    return FileAddress::localPath(text, FileAddress::machineHostName()).value_or(QString());
}

std::optional<QString> TerminalSession::shellQuoted(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    // Single-quoted, so the shell reads one argument and runs nothing else.
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

QByteArray TerminalSession::directoryChangeLine(const QString &directory)
{
    const std::optional<QString> quoted = shellQuoted(directory);
    return quoted ? QStringLiteral("cd -- %1\n").arg(*quoted).toUtf8() : QByteArray();
}

QString TerminalSession::restoreRefusal(const QString &directory)
{
    const QString home = QStringLiteral("the shell starts in the home folder.");
    if (directoryChangeLine(directory).isEmpty()) {
        QString shown = directory;
        for (QChar &c : shown) {
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char('?');
        }
        return QStringLiteral("\"%1\" has control characters in its name: %2").arg(shown, home);
    }
    const QFileInfo info(directory);
    if (!info.exists())
        return QStringLiteral("\"%1\" no longer exists: %2").arg(directory, home);
    if (!info.isDir())
        return QStringLiteral("\"%1\" is no longer a folder: %2").arg(directory, home);
    return {};
}

void TerminalSession::requestRestoreDirectory()
{
    if (!m_restoreDirectory || !m_client || !m_daemonSessionID)
        return;
    const QString directory = normalizeDirectory(*m_restoreDirectory);
    setRestoreDirectory(std::nullopt);
    if (directory.isEmpty())
        return;
    // Shown before the new shell's first output, which reaches the engine on a later turn.
    if (const QString refusal = restoreRefusal(directory); !refusal.isEmpty()) {
        showNotice(refusal);
        return;
    }
    m_pendingRestore = directoryChangeLine(directory);
    QTimer::singleShot(kRestoreDelay, this, &TerminalSession::sendPendingRestore);
}

void TerminalSession::sendPendingRestore()
{
    const QByteArray line = std::exchange(m_pendingRestore, QByteArray());
    // Dropping the client drops the line with it, so one that waits is for the current shell.
    if (!line.isEmpty() && m_isAlive && m_client && m_daemonSessionID) {
        (void)m_client->sendInput(*m_daemonSessionID, line);
        sendPendingCommand();
    }
}

// ---- lifecycle

void TerminalSession::restart()
{
    if (m_daemonSessionID && m_client)
        (void)m_client->sendClose(*m_daemonSessionID);
    releaseClient(true);
    setDaemonSessionID(std::nullopt);
    setLastDaemonSessionID(std::nullopt);
    m_connectionLost = false;
    setProcessStarted(false);
    setAlive(true);
    setStartRetryCount(0);
    // The new shell goes back to where the old one was.
    setRestoreDirectory(m_currentDirectory);
    startProcessIfNeeded();
}

void TerminalSession::terminate()
{
    setAlive(false);
    setStatus(SessionStatus::dead);
    if (m_daemonSessionID && m_client)
        (void)m_client->sendClose(*m_daemonSessionID);
    releaseClient(true);
    setDaemonSessionID(std::nullopt);
    setLastDaemonSessionID(std::nullopt);
}

void TerminalSession::disconnectFromDaemon()
{
    releaseClient(true);
    setDaemonSessionID(std::nullopt);
}

void TerminalSession::prepareForReconnect()
{
    m_connectionLost = false;
    setDaemonSessionID(std::nullopt);
    setLastDaemonSessionID(std::nullopt);
    setProcessStarted(false);
    setAlive(true);
    setStatus(SessionStatus::idle);
    setStartRetryCount(0);
    setRestoreDirectory(m_currentDirectory);
    clearScreenAndScrollback();
}

void TerminalSession::applyAppearance(Appearance appearance)
{
    m_currentAppearance = appearance;
    m_engine->setColors(TerminalPalette::forAppearance(appearance).colorTable());
}

void TerminalSession::setFont(const QFont &font)
{
    // The area the grid fills now, in the old cells, holds this many of the new ones.
    const QSizeF cell = terminalCellSize(m_font);
    const QSizeF area(m_engine->columns() * cell.width(), m_engine->rows() * cell.height());
    m_font = font;
    const TerminalGridSize grid = terminalGridSize(area, font);
    m_engine->resize(grid.columns, grid.rows);
    emit fontChanged();
}

void TerminalSession::send(const QString &text)
{
    if (!m_processStarted)
        return;
    m_engine->sendText(text);
}

void TerminalSession::sendInput(const QByteArray &bytes)
{
    if (!m_processStarted)
        return;
    sendProgramInput(bytes, TerminalEngine::ProgramInput::typed);
}

void TerminalSession::clearScreenAndScrollback()
{
    // Erase display, erase scrollback, cursor home.
    m_engine->feed("\x1b[2J\x1b[3J\x1b[H");
}

QFont TerminalSession::resolveFont(const QString &name, double size)
{
    const QStringList families = QFontDatabase::families();
    // A family that several foundries install is listed only as "Family [foundry]"; hasFamily()
    // knows it by its own name, the name fontconfig and the settings give.
    const auto installed = [&families](const QString &candidate) {
        return families.contains(candidate, Qt::CaseInsensitive) || QFontDatabase::hasFamily(candidate);
    };
    QString family = LarkType::monospaceFamily();
    for (const QString &candidate : {name, QStringLiteral("SFMono-Regular"),
                                     QStringLiteral("Menlo-Regular"), QStringLiteral("Menlo")}) {
        if (installed(candidate)) {
            family = candidate;
            break;
        }
    }
    QFont font(family);
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Normal);
    return font;
}

// ---- terminal reports

void TerminalSession::titleReported(const QString &title)
{
    if (!title.isEmpty() && !m_isCustomTitle)
        setTitle(title);
    // Programs title their terminal as they start: the one that runs now may be another.
    askForegroundProgram();
}

void TerminalSession::directoryReported(const QString &directory)
{
    m_shellReportsDirectory = true;
    const QString path = normalizeDirectory(directory);
    // Another host's directory (a shell over ssh) is not one a new tab could start in.
    if (path.isEmpty())
        return;
    setCurrentDirectory(path);
    if (m_isCustomTitle)
        return;
    const QString last = path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    if (!last.isEmpty())
        setTitle(last);
}

void TerminalSession::daemonDirectoryReported(const QString &directory)
{
    // While the new shell waits to be taken back to the tab's directory, it stands where it
    // started only for the moment: the tab's directory stays the one it returns to.
    if (m_shellReportsDirectory || !m_pendingRestore.isEmpty() || directory.isEmpty()
        || directory == m_currentDirectory)
        return;
    setCurrentDirectory(directory);
}

void TerminalSession::showNotice(const QString &line)
{
    // On a line of its own: a restarted tab still shows the text of its previous shell.
    QByteArray bytes = m_engine->cursorColumn() > 0 ? QByteArray("\r\n") : QByteArray();
    bytes += line.toUtf8() + "\r\n";
    m_engine->feed(bytes);
}

} // namespace wendlark
