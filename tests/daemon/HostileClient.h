#pragma once

#include <QString>

#include <sys/types.h>

namespace wendlark::test {

// A client in a child process of its own that misbehaves on a real connection; ended by pid.
// The test keeps its own copy of the socket, never reads from it, and only watches it for the
// daemon closing the connection.
class HostileClient {
public:
    enum class Kind {
        StoppedReader, // reads for a moment, then is stopped with SIGSTOP and never reads again
        ListFlooder,   // asks for the session list in a loop and never reads the answers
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

} // namespace wendlark::test
