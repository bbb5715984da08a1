#pragma once

#include "ForegroundPacer.h"
#include "ForegroundReader.h"
#include "protocol/DaemonSessionInfo.h"
#include "SessionScreen.h"
#include "TitleTracker.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace wendlark {

class ScreenKeeper;
struct ShellCommand;

// One shell on one pty. The master is non-blocking and close-on-exec; input that the pty does not
// take at once waits in a queue that the server drains when the master is writable.
class Session {
public:
    // Beyond this much unwritten input a request is dropped whole: the program is not reading.
    static constexpr qsizetype kMaxQueuedInput = qsizetype(64) * 1024 * 1024;

    // Starts the shell at 80x24; nullptr, with errno set, when no pty or process can be made.
    static std::unique_ptr<Session> start(const QString &id, const ShellCommand &command,
                                          std::uint64_t serial, ScreenKeeper &keeper);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const QString &id() const { return m_id; }
    const QByteArray &quotedId() const { return m_quotedId; }
    std::uint64_t serial() const { return m_serial; }
    pid_t pid() const { return m_pid; }
    int masterFd() const { return m_master; }

    // The shell has not exited yet.
    bool isAlive() const { return !m_exitStatus.has_value(); }
    DaemonSessionInfo info() const;
    // Reads what is in the terminal's foreground from the system; true when it differs from what
    // was read last. Nothing is read once the shell has exited.
    bool sampleForeground();
    // As last read; the shell itself (its pid, no program) until the first read.
    const ForegroundReader::Facts &foreground() const { return m_foreground; }

    void resize(qint64 cols, qint64 rows);

    // False when the bytes were dropped: the pty is gone or too much input is already waiting.
    bool sendInput(QByteArrayView bytes);
    void flushInput();
    bool hasPendingInput() const { return m_inputOffset < m_input.size(); }

    // Reads what the pty has, up to `size` bytes, and follows it for titles. After a read that
    // found the slave side gone for good (EIO or end of file), masterDone() is true.
    qsizetype readOutput(char *buffer, qsizetype size);
    bool masterDone() const { return m_masterDone; }
    // Output read, for the screen a client that attaches is shown; after the clients have it,
    // so keeping it never delays them.
    void keepScreen(QByteArrayView bytes);
    // What a client that attaches is first sent; empty while the program has written nothing.
    QByteArray replay();

    // Reads the working directory of the terminal's foreground program, else of the shell, from
    // the system; true when it differs from the last one read. A program that has gone leaves
    // the last directory in place.
    bool sampleDirectory();
    const QString &directory() const { return m_directory; }

    void setExitStatus(int waitStatus);
    // The exit status, or 128 + the signal that ended the shell; empty while it runs.
    std::optional<int> exitCode() const;

    void closeMaster();

    // Bookkeeping of the server's loop.
    std::uint32_t registeredEvents = 0; // what epoll watches on the master; 0: not registered
    bool paused = false; // output held back for a connection that is behind
    bool finished = false; // its end was reported; only the list still shows it
    qint64 drainDeadline = 0; // after the shell exited: give up on the slave then
    // An exited shell stays unreaped while jobs of its terminal session run, so that session's
    // id stays its own until the session is closed and they are ended.
    bool reaped = false;
    bool inputDropLogged = false; // input was dropped, and that has been logged
    ForegroundPacer foregroundPacer;

private:
    Session(const QString &id, std::uint64_t serial, int master, pid_t pid, const ShellCommand &command,
            ScreenKeeper &keeper);
    void dropInput();

    QString m_id;
    QByteArray m_quotedId;
    QByteArray m_shellName;
    QString m_created;
    QString m_directory;
    TitleTracker m_titles;
    ForegroundReader m_foregroundReader;
    ForegroundReader::Facts m_foreground;
    std::shared_ptr<SessionScreen> m_screen; // shared with the keeper's thread while it feeds it
    QByteArray m_input;
    qsizetype m_inputOffset = 0;
    std::uint64_t m_serial;
    int m_master;
    pid_t m_pid;
    std::optional<int> m_exitStatus;
    bool m_masterDone = false;
};

} // namespace wendlark
