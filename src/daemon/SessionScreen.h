#pragma once

#include <QByteArray>

#include <memory>
#include <mutex>

namespace wendlark {

class ScreenKeeper;
class TerminalEngine;

// What a session's program has drawn: its screen, its recent scrollback and the modes it set,
// kept by a terminal of the daemon's own that reads everything the program writes, so a client
// that attaches later is shown the session as it stands instead of an empty screen.
//
// The loop hands output over and goes on; the keeper's thread feeds it to the terminal once a
// slice has gathered. Resizing and replaying first feed whatever still waits, so they see every
// byte read before them.
class SessionScreen : public std::enable_shared_from_this<SessionScreen> {
public:
    // Lines kept above the screen.
    static constexpr int kScrollbackLines = 1000;
    // Beyond these the terminal keeps the top left part of the screen: they bound its memory
    // whatever size a client asks for.
    static constexpr int kMaxColumns = 500;
    static constexpr int kMaxRows = 200;
    // What one attach may cost a client's queue, a fraction of the daemon's hard cap on what
    // waits for a client, so one right after a pause is never closed for it.
    static constexpr qsizetype kReplayBudget = qsizetype(2) * 1024 * 1024;
    // Output waiting for the keeper's thread. A program that prints faster than the terminal
    // reads is never slowed down for it: past this much the oldest output waiting is dropped,
    // all but about the newest kKeptOnOverflow bytes from the start of a line, and the
    // terminal starts that part on a cleared screen. Thousands of lines still come through,
    // and an attach never waits on more than this.
    static constexpr qsizetype kMaxWaiting = qsizetype(1) * 1024 * 1024;
    static constexpr qsizetype kKeptOnOverflow = 512 * 1024;

    SessionScreen(ScreenKeeper &keeper, int columns, int rows);
    ~SessionScreen();
    SessionScreen(const SessionScreen &) = delete;
    SessionScreen &operator=(const SessionScreen &) = delete;

    // The loop's side.
    void feed(QByteArrayView bytes);
    void resize(int columns, int rows);
    // Nothing was written yet: an attach has nothing to show.
    bool isBlank() const { return m_blank; }
    // Bytes that draw the session on a terminal of its size, starting with a reset.
    QByteArray replay();

    // The keeper's side: feeds what waits, a slice at a time, so the loop waits for the
    // terminal at most one slice when it needs it.
    void work();

private:
    // With m_waitingLock held.
    void dropOldest();
    // What waits, up to `limit` bytes, with the clearing that a drop asks for first, into `out`.
    void takeWaiting(qsizetype limit, QByteArray &out);
    // With m_engineLock held.
    void catchUp();

    ScreenKeeper &m_keeper;
    std::mutex m_engineLock; // m_engine
    std::unique_ptr<TerminalEngine> m_engine;
    QByteArray m_slice; // what the terminal reads next; with m_engineLock held
    std::mutex m_waitingLock; // m_waiting, m_cleared and m_scheduled
    QByteArray m_waiting;
    bool m_cleared = false; // output was dropped: clear the screen before the rest
    bool m_scheduled = false;
    bool m_blank = true; // the loop's alone
};

} // namespace wendlark
