#pragma once

#include "relay/TunnelFailure.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QProcess;

namespace wendlark {

// Runs the tunnel tool `cloudflared` as a child that publishes a local port through a quick
// tunnel, reads the public address from its error output, starts it again when it exits on its
// own, and terminates it on stop. Main thread only; it never waits on the tool but at its own end.
class CloudflaredManager : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds initialRestartDelay{1000};
    static constexpr std::chrono::milliseconds maxRestartDelay{30'000};
    // How long the tool has to end after it was asked to, before it is killed; the manager's end
    // waits this long at most for each.
    static constexpr std::chrono::milliseconds stopWait{2000};
    // The longest line of the tool's error output that is kept; the rest of a longer line is
    // dropped, so a tool that never ends a line cannot take the application's memory.
    static constexpr qsizetype maxLineBytes = 64 * 1024;
    // The header in which the tunnel names the client of each request it forwards; its edge
    // writes it, so a client cannot put its own there.
    static constexpr char clientAddressHeader[] = "Cf-Connecting-Ip";

    // "CLOUDFLARED_PATH" when the environment has it (whatever its value, empty included), else
    // "/usr/local/bin/cloudflared".
    static QString programPath(const QProcessEnvironment &environment);
    // "tunnel", "--url", "http://localhost:<port>".
    static QStringList arguments(int port);
    // The first quick-tunnel address in a line of the tool's error output, exactly as matched.
    static std::optional<QString> tunnelAddressIn(const QString &line);

    // The program comes from the application's own environment.
    explicit CloudflaredManager(QObject *parent = nullptr);
    CloudflaredManager(QString program, QObject *parent = nullptr);
    // Ends a tool that is still running or still ending, waiting for it briefly (as quitting
    // does), so none outlives the manager.
    ~CloudflaredManager() override;

    // Launches the tool for the port; false (with the failure's description, and launchFailed)
    // when it could not be launched. Does nothing on a stopped manager or while the tool runs.
    bool start(int port, QString *error = nullptr);
    // Asks the tool to end and finishes the stream of addresses at once; the tool's end is
    // awaited by the event loop, killed after stopWait, and toolEnded follows it. Final: a
    // stopped manager never starts again.
    void stop();

    bool isRunning() const;
    // The running tool's process id, or 0.
    qint64 processId() const;

signals:
    // Every address found, in the order found; an address printed twice comes twice.
    void urlFound(const QString &url);
    // The stream of addresses has ended (stop()).
    void urlStreamFinished();
    // A launch failed, the first or a restart; no further restart follows it.
    void launchFailed(const wendlark::TunnelFailure &failure);
    // After stop(), on a later turn: no tool of the manager runs any more.
    void toolEnded();

private:
    void takeLines(const QByteArray &chunk, bool outputEnded);
    void publishAddressIn(const QByteArray &line);
    void handleTermination(QProcess *process, int exitCode);
    void scheduleRestart(int port, std::chrono::milliseconds delay);
    // Asks the tool to end and lets it go: it is killed when it has not ended within stopWait,
    // and reaped when it ends.
    void endTool();
    void toolGone(QProcess *process);
    // For the manager's end: the ending tool gets the rest of its time, then the kill.
    static void waitBrieflyForEnd(QProcess *process);
    TunnelFailure failureOf(const QProcess &tool) const;

    QString m_program;
    QProcess *m_process = nullptr;
    // Tools asked to end that have not ended yet.
    QList<QProcess *> m_endingTools;
    // The unfinished last line of the tool's error output.
    QByteArray m_partialLine;
    bool m_isStopping = false;
    int m_activePort = 0;
    std::chrono::milliseconds m_reconnectDelay = initialRestartDelay;
};

} // namespace wendlark
