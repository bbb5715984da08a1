#pragma once

#include "protocol/LineBuffer.h"
#include "protocol/Protocol.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstdint>
#include <deque>
#include <sys/types.h>

namespace wendlark {

// One client of the daemon: its socket, the requests it is sending, the lines waiting to go out
// and which sessions it uses. Each queued line is one element, so nothing is ever put inside a
// line, and output lines shared with other connections are not copied.
class Connection {
public:
    static constexpr qsizetype kMaxLineLength = protocol::maxLineLength;
    // Past the high mark the sessions it receives stop being read until it is below the low mark.
    static constexpr qsizetype kHighWater = qsizetype(1) * 1024 * 1024;
    static constexpr qsizetype kLowWater = 256 * 1024;
    // A client that does not read would hold back every session it receives, for good: it is
    // closed once it stays over the high mark this long without taking any of it, or at once past
    // the hard cap. Taking some restarts the clock only for a client that named its sessions, so
    // one that receives every session's output cannot hold the others back by reading slowly.
    static constexpr qint64 kStallLimitMs = protocol::stallLimitMs;
    static constexpr qsizetype kHardCap = 8 * kHighWater;
    // Session ids one connection may name.
    static constexpr qsizetype kMaxUsedIds = 1024;
    // Across all connections: unfinished request lines, and the session ids they name. Past
    // either, the connection holding the most is closed. The lines' total is that of one line of
    // the longest kind, so however many clients a user runs, the daemon never holds much more
    // than one such line unread; the number of connections itself is not capped, since every tab
    // (and every phone's tab) has its own.
    static constexpr qsizetype kMaxTotalPartialBytes = kMaxLineLength;
    static constexpr qsizetype kMaxTotalUsedIds = 16 * 1024;

    Connection(int fd, std::uint64_t serial);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    int fd() const { return m_fd; }
    std::uint64_t serial() const { return m_serial; }

    enum class ReadStatus { Open, PeerDone, Failed };
    // Reads at most `budget` bytes through `scratch` into the line buffer.
    ReadStatus receive(char *scratch, qsizetype scratchSize, qsizetype budget);
    std::optional<QByteArray> takeLine();
    bool overflowed() const { return m_lines.overflowed(); }
    // Bytes received that are not yet a whole line.
    qsizetype partialBytes() const { return m_partial; }

    // Until it names a session it receives every session; afterwards only those it named.
    bool receives(const QString &sessionId) const;
    bool names(const QString &sessionId) const { return m_used.contains(sessionId); }
    // True when the id was new to it.
    bool use(const QString &sessionId);
    qsizetype usedCount() const { return m_used.size(); }

    void enqueue(const QByteArray &line);
    // Ahead of everything not yet started, never inside a line that is partly written.
    void enqueueAhead(const QByteArray &line);
    enum class FlushStatus { Drained, Pending, Failed };
    FlushStatus flush();
    qsizetype unsent() const { return m_unsent; }
    bool hasUnsent() const { return m_unsent > 0; }
    // Re-evaluates the high/low marks; true when the answer changed.
    bool updateThrottle();
    bool isThrottling() const { return m_throttling; }

    enum class Backlog { Fine, Stalled, OverCap };
    // Judges what waits unsent at `now`, starting or ending the stall clock.
    Backlog judgeBacklog(qint64 now);
    // When it counts as stalled unless it reads; -1 while it is not over the high mark.
    qint64 stallDeadline() const;

    // Bookkeeping of the server's loop.
    std::uint32_t registeredEvents = 0;
    bool closing = false;
    bool readClosed = false; // the peer shut its sending side; it may still read
    // What the server's totals hold for it.
    qsizetype countedPartial = 0;
    qsizetype countedIds = 0;

private:
    LineBuffer m_lines{kMaxLineLength};
    std::deque<QByteArray> m_queue;
    QSet<QString> m_used;
    qsizetype m_frontOffset = 0; // bytes of m_queue.front() already written
    qsizetype m_unsent = 0;
    qsizetype m_partial = 0;
    qint64 m_overHighSince = -1;
    // Output was sent since the backlog was last judged.
    bool m_tookOutput = false;
    std::uint64_t m_serial;
    int m_fd;
    bool m_throttling = false;
};

} // namespace wendlark
