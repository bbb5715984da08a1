#pragma once

#include "DaemonProcess.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <memory>
#include <optional>
#include <vector>

namespace wendlark::test {

// A client in a child process of its own that misbehaves on a real connection; ended by pid.
// The test keeps its own copy of the socket, never reads from it, and only watches it for the
// daemon closing the connection.
class HostileClient {
public:
    enum class Kind {
        StoppedReader, // reads for a moment, then is stopped with SIGSTOP and never reads again
        ListFlooder, // asks for the session list in a loop and never reads the answers
        ConnectHammer, // connects, waits a moment, closes, and connects again, without end
    };

    HostileClient() = default;
    ~HostileClient();
    HostileClient(const HostileClient &) = delete;
    HostileClient &operator=(const HostileClient &) = delete;

    bool start(Kind kind, const QString &socketPath);
    // SIGKILL by pid and reap.
    void end();
    // The daemon has closed this client's connection (not for a ConnectHammer).
    bool closedByDaemon(int timeoutMs) const;

private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

// The daemon has closed the connection on `fd`, whatever is still unread on it.
bool peerClosed(int fd, int timeoutMs);
// The daemon closed the connection: an answer never comes, and the stream ends.
bool turnedAway(DaemonConnection &connection);
// Connects to `socketPath` until the daemon turns a connection away, holding each connection it
// took, `most` at the most; false when none was turned away or a connect failed.
bool holdUntilTurnedAway(const QString &socketPath, std::vector<std::unique_ptr<DaemonConnection>> &held,
                         int most);
// Connects afresh until the daemon answers a list, as a client does after a refusal; nothing when
// it does not answer in time or a connect fails.
std::optional<QList<DaemonSessionInfo>> listOnceServing(const QString &socketPath, int timeoutMs);
// A wrapper for DaemonProcess that starts the daemon with these descriptor limits; empty when
// prlimit is not installed.
QStringList withDescriptorLimits(int soft, int hard);
// Close requests for `count` ids of their own, which the daemon notes as named by the connection
// that sends them; `connection` keeps each connection's ids apart.
QByteArray namingIds(int connection, qsizetype count);

} // namespace wendlark::test
