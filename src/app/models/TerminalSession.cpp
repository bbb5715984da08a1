#include "models/TerminalSession.h"

#include "models/ShellLine.h"
#include "models/TerminalPalette.h"
#include "services/DaemonClient.h"
#include "style/LarkType.h"
#include "terminal/TerminalEngine.h"

#include <QFontDatabase>
#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace wendlark {

TerminalSession::TerminalSession(const Options &options, QObject *parent)
    : QObject(parent)
    , m_id(options.id.value_or(QUuid::createUuid()))
    , m_title(QStringLiteral("Terminal %1").arg(options.index))
    , m_engine(new TerminalEngine(std::max(options.gridSize.columns, minimumStartSize.columns),
                                  std::max(options.gridSize.rows, minimumStartSize.rows), this))
    , m_font(options.font)
{
    TabAttachment::Options attach;
    attach.endpoint = options.endpoint;
    attach.adoptedSessionID = options.existingDaemonSessionID;
    attach.ownSessionID = idText();
    attach.size = [this] { return TerminalGridSize{m_engine->columns(), m_engine->rows()}; };
    attach.environment = [this] { return shellEnvironment(); };
    attach.name = [this] { return m_title; };
    m_attachment = new TabAttachment(std::move(attach), this);
    connect(m_attachment, &TabAttachment::stateChanged, this, &TerminalSession::attachmentStateChanged);
    connect(m_attachment, &TabAttachment::sessionIDChanged, this,
            &TerminalSession::daemonSessionIDChanged);
    connect(m_attachment, &TabAttachment::lastSessionIDChanged, this,
            &TerminalSession::lastDaemonSessionIDChanged);
    connect(m_attachment, &TabAttachment::restoreDirectoryChanged, this,
            &TerminalSession::restoreDirectoryChanged);
    connect(m_attachment, &TabAttachment::output, this, &TerminalSession::receiveOutput);
    connect(m_attachment, &TabAttachment::directoryReported, this,
            &TerminalSession::daemonDirectoryReported);
    connect(m_attachment, &TabAttachment::foregroundReported, this,
            &TerminalSession::foregroundReported);
    connect(m_attachment, &TabAttachment::notice, this, &TerminalSession::showNotice);
    connect(m_attachment, &TabAttachment::screenReturns, this,
            &TerminalSession::clearScreenAndScrollback);
    connect(m_attachment, &TabAttachment::sizeSent, this, &TerminalSession::sizeChanged);

    applyAppearance(options.appearance);
    connect(m_engine, &TerminalEngine::bytesForProgram, this, &TerminalSession::sendProgramInput);
    connect(m_engine, &TerminalEngine::scrollPositionChanged, this, &TerminalSession::scrollReported);
    watchStatusInputs();
    // The engine reports from inside its parse; the tab acts on them once the parse is over.
    connect(m_engine, &TerminalEngine::sizeChanged, m_attachment, &TabAttachment::sendSize,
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

void TerminalSession::setCurrentDirectory(const std::optional<QString> &directory)
{
    m_currentDirectory = directory;
    emit currentDirectoryChanged();
}

void TerminalSession::setRestoreDirectory(const std::optional<QString> &directory)
{
    m_attachment->setRestoreDirectory(directory);
}

bool TerminalSession::isAlive() const
{
    const TabAttachment::State state = m_attachment->state();
    return state == TabAttachment::State::starting || state == TabAttachment::State::attached;
}

bool TerminalSession::processStarted() const
{
    return m_attachment->state() == TabAttachment::State::attached;
}

bool TerminalSession::connectionLost() const
{
    return m_attachment->state() == TabAttachment::State::reconnecting;
}

void TerminalSession::attachmentStateChanged()
{
    const TabAttachment::State state = m_attachment->state();
    if (state == TabAttachment::State::reconnecting && !m_attachment->restoreDirectory()) {
        // Should the daemon no longer have the shell, the new one goes back to where it was.
        m_attachment->setRestoreDirectory(m_currentDirectory);
    }
    if (state != TabAttachment::State::attached)
        foregroundReported(QString(), true, true);
    if (const bool alive = isAlive(); alive != m_isAlive) {
        m_isAlive = alive;
        emit isAliveChanged();
    }
    if (const bool started = processStarted(); started != m_processStarted) {
        m_processStarted = started;
        emit processStartedChanged();
    }
    if (!m_isAlive) {
        if (m_status != SessionStatus::dead)
            setStatus(SessionStatus::dead);
    } else if (m_status == SessionStatus::dead) {
        setStatus(SessionStatus::idle);
        statusInputChanged();
    }
}

// ---- attaching

void TerminalSession::adoptConnectedClient(DaemonClient *client)
{
    m_attachment->adoptConnectedClient(client);
}

void TerminalSession::startProcessIfNeeded()
{
    m_attachment->start();
}

void TerminalSession::typeOnceStarted(const QByteArray &line)
{
    m_attachment->typeOnceStarted(line);
}

void TerminalSession::takeListedFacts(const DaemonSessionInfo &listed)
{
    if (listed.alive)
        foregroundReported(listed.program, listed.echo, listed.canonical);
}

void TerminalSession::sendProgramInput(const QByteArray &bytes, TerminalEngine::ProgramInput origin)
{
    // Until the tab is attached there is no program to type into: the bytes are dropped.
    if (!processStarted())
        return;
    // Whoever typed them (a key in the view, a phone, a clicked command) and whatever floor
    // passed them on, typed bytes pass here: the tab is typed-in once they reach its shell.
    if (origin == TerminalEngine::ProgramInput::typed) {
        markUserInput();
        // Read before the shell echoes it: the cursor still stands on the line being sent.
        if (bytes.contains('\r') || bytes.contains('\n'))
            m_questions.lineEnded(*m_engine, m_foregroundProgram, m_canonical);
    }
    m_attachment->send(bytes);
}

void TerminalSession::receiveOutput(const QByteArray &chunk)
{
    if (++m_outputCount == 1)
        screenBeginsToReturn();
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

// ---- lifecycle

void TerminalSession::restart()
{
    // A new shell goes back to where the old one was; one the daemon still has stays where it is.
    m_attachment->setRestoreDirectory(m_currentDirectory);
    m_attachment->restart();
}

void TerminalSession::terminate()
{
    m_attachment->terminate();
}

void TerminalSession::disconnectFromDaemon()
{
    m_attachment->detach();
}

void TerminalSession::reattachNow()
{
    m_attachment->reattachNow();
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
    if (!processStarted())
        return;
    m_engine->sendText(text);
}

void TerminalSession::sendInput(const QByteArray &bytes)
{
    if (!processStarted())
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
}

void TerminalSession::directoryReported(const QString &directory)
{
    m_shellReportsDirectory = true;
    const QString path = ShellLine::normalizeDirectory(directory);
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
    if (m_shellReportsDirectory || directory == m_currentDirectory)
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
