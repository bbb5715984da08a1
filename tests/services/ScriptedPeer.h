#pragma once

#include "TestWaits.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace wendlark::test {

// A real Unix socket server that plays exact bytes to the one client that connects: the far end
// of a connection whose byte stream a test must control (splits, bad lines, silence, closing).
// It runs on a thread of its own, so it also serves a client that blocks the main thread.
class ScriptedPeer {
public:
    explicit ScriptedPeer(const QString &path);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    bool isListening() const { return m_listenFd >= 0; }

    // Accepts one client and writes each chunk with a write of its own, pausing between them so
    // that they reach the client as separate reads. Then shuts the connection down when
    // `closeAfter` is set; otherwise it collects what the client sends until the client closes.
    // With `afterRequest`, nothing is written before the client's first line has arrived, as a
    // daemon answers (a peer that closed first would fail the request's write instead).
    void serve(const QList<QByteArray> &chunks, bool closeAfter = false, bool afterRequest = false);
    // More bytes on the accepted connection, from the test's thread.
    bool write(QByteArrayView bytes);
    // Ends the accepted connection now (the client sees the end of the stream).
    void closeConnection();

    // Spins the event loop until the connection has ended.
    bool waitDone(int timeoutMs = waitMs);
    bool isDone() const { return m_done; }
    QByteArray received() const;

private:
    void run(QList<QByteArray> chunks, bool closeAfter, bool afterRequest);
    // Keeps what the client sends until it closes, or with `untilLine` until a whole line came.
    void collect(int fd, bool untilLine);

    QByteArray m_path;
    int m_listenFd = -1;
    std::atomic<int> m_connectionFd{-1};
    std::atomic<bool> m_done{false};
    mutable std::mutex m_mutex;
    QByteArray m_received;
    std::thread m_thread;
};

} // namespace wendlark::test
