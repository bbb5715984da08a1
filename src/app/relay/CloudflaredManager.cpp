/*
 * Runs the tunnel tool as a QProcess, reads its standard error line by line for the quick-tunnel
 * address, and starts it again after a delay when it ends on its own. start holds the tool in
 * m_process only once it has started. handleTermination lets go of a tool that ended and schedules
 * a restart while a port is active. endTool lets go of a running tool, which then waits in
 * m_endingTools under a kill timer. stop is final: m_isStopping makes start return at once, and
 * toolEnded follows on a later turn once no ending tool is left. The destructor waits
 * synchronously for any tool still ending.
 */
#include "relay/CloudflaredManager.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace wendlark {

Q_LOGGING_CATEGORY(lcCloudflared, "com.wendlark.Cloudflared", QtInfoMsg)

QString CloudflaredManager::programPath(const QProcessEnvironment &environment)
{
    // value returns the variable whenever it is set, so CLOUDFLARED_PATH set to an empty value
    // gives an empty program, which failureOf then reports as missing.
    return environment.value(QStringLiteral("CLOUDFLARED_PATH"),
                             QStringLiteral("/usr/local/bin/cloudflared"));
}

QStringList CloudflaredManager::arguments(int port)
{
    return {QStringLiteral("tunnel"), QStringLiteral("--url"),
            QStringLiteral("http://localhost:%1").arg(port)};
}

std::optional<QString> CloudflaredManager::tunnelAddressIn(const QString &line)
{
    // Built once and shared by every call; only the first match in the line is returned, so a line
    // holding two addresses yields the first.
    static const QRegularExpression pattern(
        QStringLiteral(R"(https://[a-zA-Z0-9-]+\.trycloudflare\.com)"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0);
}

CloudflaredManager::CloudflaredManager(QObject *parent)
    : CloudflaredManager(programPath(QProcessEnvironment::systemEnvironment()), parent)
{
}

CloudflaredManager::CloudflaredManager(QString program, QObject *parent)
    : QObject(parent)
    , m_program(std::move(program))
{
}

CloudflaredManager::~CloudflaredManager()
{
    // No signal from here: whoever listens may be halfway through its own destruction.
    endTool();
    // exchange empties the list before the loop, and disconnect drops the toolGone handler, so no
    // finished signal reaches the manager while it is being destroyed.
    for (QProcess *process : std::exchange(m_endingTools, {})) {
        process->disconnect(this);
        waitBrieflyForEnd(process);
    }
}

bool CloudflaredManager::start(int port, QString *error)
{
    // True on a stopped manager, so a restart timer that fires after stop() logs no failure.
    if (m_isStopping)
        return true;
    if (m_process) {
        qCInfo(lcCloudflared, "Cloudflared already running");
        return true;
    }
    m_activePort = port;

    // Until the launch succeeds the process has no parent and no stored pointer; on failure
    // unique_ptr destroys it here.
    auto process = std::make_unique<QProcess>();
    process->setProgram(m_program);
    process->setArguments(arguments(port));
    process->setStandardOutputFile(QProcess::nullDevice());
    // The tool reads nothing; it must not take input meant for the application.
    process->setStandardInputFile(QProcess::nullDevice());
    // The kernel ends the tool when the application dies without stopping it (a crash, a kill),
    // so no tunnel outlives the relay it publishes.
    const pid_t application = ::getpid();
    // Runs in the child between fork and exec: the death signal is set first, and if the parent
    // already changed (the application died before prctl took effect), the child exits at once
    // instead of running unowned.
    process->setChildProcessModifier([application] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != application)
            ::_exit(1);
    });

    QProcess *tool = process.get();
    // Output from a tool that is no longer the current one is ignored.
    connect(tool, &QProcess::readyReadStandardError, this, [this, tool] {
        if (tool == m_process)
            takeLines(tool->readAllStandardError(), false);
    });
    connect(tool, &QProcess::finished, this,
            [this, tool](int exitCode) { handleTermination(tool, exitCode); });
    connect(tool, &QProcess::errorOccurred, this, [tool](QProcess::ProcessError failure) {
        if (failure == QProcess::ReadError)
            qCCritical(lcCloudflared, "Stderr read error: %s", qUtf8Printable(tool->errorString()));
    });

    tool->start();
    // Blocks the caller until the process has started or failed to start.
    if (!tool->waitForStarted()) {
        if (error)
            *error = tool->errorString();
        emit launchFailed(failureOf(*tool));
        return false;
    }
    // Parented only after a successful start, so the manager's destruction as a QObject also
    // deletes any tool it still holds.
    tool->setParent(this);
    m_process = process.release();
    m_partialLine.clear();
    // Each successful launch resets the restart delay to initialRestartDelay.
    m_reconnectDelay = initialRestartDelay;
    qCInfo(lcCloudflared, "Cloudflared started (pid %d)", int(m_process->processId()));
    return true;
}

void CloudflaredManager::stop()
{
    if (m_isStopping)
        return;
    m_isStopping = true;
    endTool();
    m_activePort = 0;
    emit urlStreamFinished();
    qCInfo(lcCloudflared, "Cloudflared stopped");
    // No tool is left ending (none ran, or it had already exited), so toolEnded is queued to keep
    // it on a later turn; otherwise toolGone emits it when the last tool finishes.
    if (m_endingTools.isEmpty())
        QMetaObject::invokeMethod(this, &CloudflaredManager::toolEnded, Qt::QueuedConnection);
}

bool CloudflaredManager::isRunning() const
{
    return m_process != nullptr;
}

qint64 CloudflaredManager::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void CloudflaredManager::takeLines(const QByteArray &chunk, bool outputEnded)
{
    // The current tool, so that a urlFound listener which stops the manager ends this loop.
    QProcess *const from = m_process;
    qsizetype at = 0;
    while (at < chunk.size()) {
        const qsizetype newline = chunk.indexOf('\n', at);
        const qsizetype end = newline < 0 ? chunk.size() : newline;
        // Bytes past maxLineBytes are dropped while the newline is still searched for, so an
        // overlong line keeps its first part and the next line starts clean; with 65530 bytes held
        // and a 20-byte piece, only 6 are appended.
        const qsizetype room = std::max<qsizetype>(0, maxLineBytes - m_partialLine.size());
        m_partialLine.append(chunk.constData() + at, std::min(room, end - at));
        if (newline < 0)
            break;
        publishAddressIn(std::exchange(m_partialLine, {}));
        // A listener may have stopped the manager; nothing more of this tool is read then.
        if (m_process != from)
            return;
        at = newline + 1;
    }
    // A final line without its newline counts only once the output has ended.
    if (outputEnded && !m_partialLine.isEmpty())
        publishAddressIn(std::exchange(m_partialLine, {}));
}

void CloudflaredManager::publishAddressIn(const QByteArray &line)
{
    const std::optional<QString> address = tunnelAddressIn(QString::fromUtf8(line));
    if (!address)
        return;
    emit urlFound(*address);
    qCInfo(lcCloudflared, "Tunnel URL: %s", qUtf8Printable(*address));
}

void CloudflaredManager::handleTermination(QProcess *process, int exitCode)
{
    // Only the end of the current tool is handled.
    if (process != m_process)
        return;
    // The last words of the tool, including a final line without its newline, still count.
    takeLines(process->readAllStandardError(), true);
    // takeLines may emit urlFound, and a listener may stop the manager, which has then already let
    // go of this tool.
    if (process != m_process)
        return;
    m_process = nullptr;
    m_partialLine.clear();
    process->deleteLater();
    // No restart after stop, or when start was given a port below 1.
    if (m_isStopping || m_activePort < 1)
        return;

    // The wait is the stored delay; the stored delay is then doubled and capped at
    // maxRestartDelay.
    const auto delay = m_reconnectDelay;
    qCCritical(lcCloudflared, "Cloudflared terminated (exit %d) — restarting in %llus", exitCode,
               static_cast<unsigned long long>(
                   std::chrono::duration_cast<std::chrono::seconds>(delay).count()));
    m_reconnectDelay = std::min(delay * 2, maxRestartDelay);
    scheduleRestart(m_activePort, delay);
}

void CloudflaredManager::scheduleRestart(int port, std::chrono::milliseconds delay)
{
    // A stop() while this waits makes start() return at once; the manager's end cancels it.
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, port] {
        // The port is captured, so the restart publishes the same port as the tool that ended.
        QString error;
        if (!start(port, &error))
            qCCritical(lcCloudflared, "Cloudflared restart failed: %s", qUtf8Printable(error));
    });
}

TunnelFailure CloudflaredManager::failureOf(const QProcess &tool) const
{
    // A name without a slash is looked up in PATH, as the launch itself does.
    const bool missing = m_program.isEmpty()
                      || (m_program.contains(u'/')
                              ? !QFileInfo::exists(m_program)
                              : QStandardPaths::findExecutable(m_program).isEmpty());
    // missing tells a program that is not there apart from one that exists but failed to run.
    return {m_program, missing, tool.errorString()};
}

void CloudflaredManager::endTool()
{
    QProcess *const process = std::exchange(m_process, nullptr);
    m_partialLine.clear();
    if (!process)
        return;
    // Nothing more of it is read, and its end starts nothing again.
    process->disconnect(this);
    // A tool that has already ended needs no terminate and no timer; deleteLater keeps it valid
    // for any of its signal handlers still running.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    process->terminate();
    // The timer is a child of the process, so it dies with it, and waitBrieflyForEnd finds it with
    // findChild.
    auto *patience = new QTimer(process);
    patience->setSingleShot(true);
    // A coarse timer may fire a little early: the tool gets its whole time.
    patience->setTimerType(Qt::PreciseTimer);
    connect(patience, &QTimer::timeout, process, &QProcess::kill);
    patience->start(stopWait);
    // Connected after the disconnect above, so this is the only handler the manager keeps on an
    // ending tool.
    connect(process, &QProcess::finished, this, [this, process] { toolGone(process); });
    m_endingTools.append(process);
}

void CloudflaredManager::toolGone(QProcess *process)
{
    m_endingTools.removeOne(process);
    process->deleteLater();
    // toolEnded is emitted only while stopping, and only when the last ending tool is gone.
    if (m_isStopping && m_endingTools.isEmpty())
        emit toolEnded();
}

void CloudflaredManager::waitBrieflyForEnd(QProcess *process)
{
    const auto *patience = process->findChild<QTimer *>();
    // Waits for the rest of the kill timer, or not at all when it has already fired or is missing,
    // then kills and waits up to stopWait.
    const int untilKill = patience && patience->isActive() ? patience->remainingTime() : 0;
    if (process->waitForFinished(untilKill))
        return;
    process->kill();
    process->waitForFinished(int(stopWait.count()));
}

} // namespace wendlark
