#pragma once

#include "protocol/ClientMessage.h"
#include "protocol/LineBuffer.h"
#include "protocol/ServerMessage.h"
#include "TestWaits.h"

#include <QString>
#include <QStringList>
#include <sys/types.h>

#include <functional>

namespace wendlark::test {

// The real wendlarkd, started by a test on a socket path of its own and ended by pid.
class DaemonProcess {
public:
    DaemonProcess() = default;
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess &) = delete;
    DaemonProcess &operator=(const DaemonProcess &) = delete;

    static QString binaryPath();
    // Another build of the daemon (the sanitized one), for the next start.
    void setBinary(const QString &path) { m_binary = path; }
    // A program that runs the daemon in its own process (`prlimit --nofile=64:64 --`).
    void setWrapper(const QStringList &wrapper) { m_wrapper = wrapper; }

    // Starts the daemon and waits until its socket accepts a connection.
    bool start(const QString &socketPath, const QString &logPath = QString());
    // SIGKILL (default) or another signal, then reaps it.
    void stop(int signal = 9);
    pid_t pid() const { return m_pid; }
    bool isRunning() const;
    // Waits for the child to exit on its own; its wait status, or -1 on time-out.
    int waitForExit(int timeoutMs);

private:
    QString m_binary;
    QStringList m_wrapper;
    pid_t m_pid = -1;
};

// Whether something accepts connections on `path` right now.
bool socketAccepts(const QString &path);
// Polls until `path` accepts (or stops accepting, with `accepting` false) or the time runs out.
bool waitForSocket(const QString &path, int timeoutMs, bool accepting = true);
// The daemon that listens on `path` (one an application started, say): the peer of a connection
// to it, or -1.
pid_t daemonPidAt(const QString &path);
// Lists the sessions of the daemon at `path` as `uid` (and the group of that number), in a child
// process; its exit status: 0 when the list came, 1 when the daemon ended the connection before
// sending anything, 2 when the socket could not be reached, 10 when it could not become `uid`,
// 12 for an answer other than the list, 13 and 14 for a line too long or cut off; -1 when it did
// not exit. Only root can become another user.
int listAsUser(uid_t uid, const QString &path);

// A blocking protocol connection for tests: writes requests, reads messages with a time-out.
class DaemonConnection {
public:
    DaemonConnection() = default;
    ~DaemonConnection();
    DaemonConnection(const DaemonConnection &) = delete;
    DaemonConnection &operator=(const DaemonConnection &) = delete;

    bool connect(const QString &path);
    void close();
    int fd() const { return m_fd; }

    bool send(const ClientMessage &message);
    bool sendRaw(QByteArrayView bytes);
    // The next decodable message, or nothing on time-out or end of stream.
    std::optional<ServerMessage> next(int timeoutMs);
    // Reads until `accept` returns true for a message; false on time-out or end of stream.
    bool waitFor(const std::function<bool(const ServerMessage &)> &accept, int timeoutMs);
    // Collects the output of `id` until it contains `needle`; returns all of it.
    QByteArray waitForOutput(const QString &id, QByteArrayView needle, int timeoutMs);
    // list_sessions round trip.
    std::optional<QList<DaemonSessionInfo>> list(int timeoutMs = waitMs);
    bool endOfStream() const { return m_eof; }

private:
    int m_fd = -1;
    bool m_eof = false;
    LineBuffer m_lines;
};

// The sessions of the daemon at `path`, on a connection of its own.
std::optional<QList<DaemonSessionInfo>> listSessionsAt(const QString &path);

} // namespace wendlark::test
