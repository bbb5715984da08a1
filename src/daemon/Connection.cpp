/*
 * Holds one client's socket, the request lines it sends and the output lines waiting for it.
 * `receive` fills the line buffer and counts bytes as partial until `takeLine` removes a whole
 * line. `enqueue` and `enqueueAhead` add lines to a deque, which `flush` writes with
 * scatter-gather `sendmsg`, remembering how far into the front line it got. `m_unsent` ties the
 * output side to `updateThrottle` and `judgeBacklog`. `flush` sets `m_tookOutput` and
 * `judgeBacklog` clears it, so it tells whether output was taken between two judgements.
 */
#include "Connection.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace wendlark {

namespace {

// Caps the slices given to one sendmsg; a longer queue goes out over further rounds of flush's
// loop.
constexpr int kMaxIov = 64;

} // namespace

Connection::Connection(int fd, std::uint64_t serial) : m_serial(serial), m_fd(fd)
{
}

// The connection owns the descriptor, which is why copying is deleted in the class.
Connection::~Connection()
{
    ::close(m_fd);
}

Connection::ReadStatus Connection::receive(char *scratch, qsizetype scratchSize, qsizetype budget)
{
    while (budget > 0) {
        const qsizetype want = std::min(scratchSize, budget);
        const ssize_t n = ::recv(m_fd, scratch, size_t(want), 0);
        if (n > 0) {
            // Every received byte stays counted in m_partial until takeLine subtracts the line it
            // belongs to.
            m_lines.append(QByteArrayView(scratch, n));
            m_partial += n;
            budget -= n;
            // A short read means less was waiting than asked, so another recv would only hit
            // EAGAIN. For example, want 4096 and n 100 returns Open at once.
            if (n < want)
                return ReadStatus::Open; // drained for now
        } else if (n == 0) {
            return ReadStatus::PeerDone;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN) {
            return ReadStatus::Open;
        } else {
            return ReadStatus::Failed;
        }
    }
    // Budget used up: more may be waiting, but it is left for a later call.
    return ReadStatus::Open;
}

std::optional<QByteArray> Connection::takeLine()
{
    std::optional<QByteArray> line = m_lines.takeLine();
    if (line)
        m_partial -= line->size() + 1;
    return line;
}

bool Connection::receives(const QString &sessionId) const
{
    return m_used.isEmpty() || m_used.contains(sessionId);
}

bool Connection::use(const QString &sessionId)
{
    if (m_used.contains(sessionId))
        return false;
    m_used.insert(sessionId);
    return true;
}

void Connection::enqueue(const QByteArray &line)
{
    m_queue.push_back(line);
    m_unsent += line.size();
}

void Connection::enqueueAhead(const QByteArray &line)
{
    auto position = m_queue.begin();
    // A partly written front line must stay first, or the new line's bytes would follow a
    // half-sent line. With m_frontOffset 5, the line goes in at index 1.
    if (m_frontOffset > 0)
        ++position;
    m_queue.insert(position, line);
    m_unsent += line.size();
}

Connection::FlushStatus Connection::flush()
{
    while (!m_queue.empty()) {
        iovec slices[kMaxIov];
        int count = 0;
        for (auto it = m_queue.begin(); it != m_queue.end() && count < kMaxIov; ++it, ++count) {
            // Only the first slice skips the bytes of it already written.
            const qsizetype skip = count == 0 ? m_frontOffset : 0;
            slices[count].iov_base = const_cast<char *>(it->constData() + skip);
            slices[count].iov_len = size_t(it->size() - skip);
        }
        msghdr message{};
        message.msg_iov = slices;
        message.msg_iovlen = size_t(count);
        // MSG_NOSIGNAL turns a gone peer into an error instead of SIGPIPE. MSG_DONTWAIT keeps the
        // call from blocking whatever the socket's mode.
        ssize_t n = ::sendmsg(m_fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN ? FlushStatus::Pending : FlushStatus::Failed;
        }
        if (n == 0)
            return FlushStatus::Pending;
        m_unsent -= n;
        m_tookOutput = m_tookOutput || n > 0;
        // Spreads the written count over the queue. Suppose the front has 10 bytes at offset 4 and
        // the next has 20, and n is 12. The front's 6 are popped, and the offset becomes 6 in the
        // next.
        while (n > 0) {
            const qsizetype left = m_queue.front().size() - m_frontOffset;
            if (n < left) {
                m_frontOffset += n;
                break;
            }
            n -= left;
            m_queue.pop_front();
            m_frontOffset = 0;
        }
    }
    return FlushStatus::Drained;
}

bool Connection::updateThrottle()
{
    // Hysteresis: once on, it stays on until m_unsent drops below kLowWater. At 500 KiB it stays
    // on if already throttling and stays off if not.
    const bool throttling = m_throttling ? m_unsent >= kLowWater : m_unsent > kHighWater;
    if (throttling == m_throttling)
        return false;
    m_throttling = throttling;
    return true;
}

Connection::Backlog Connection::judgeBacklog(qint64 now)
{
    // Past the hard cap it is judged at once, whatever the clock says.
    if (m_unsent > kHardCap)
        return Backlog::OverCap;
    if (m_unsent <= kHighWater) {
        m_overHighSince = -1;
        m_tookOutput = false;
        return Backlog::Fine;
    }
    // A client that never named a session keeps its first start time however much it reads.
    if (m_overHighSince < 0 || (m_tookOutput && !m_used.isEmpty()))
        m_overHighSince = now;
    m_tookOutput = false;
    return now - m_overHighSince >= kStallLimitMs ? Backlog::Stalled : Backlog::Fine;
}

qint64 Connection::stallDeadline() const
{
    // -1 mirrors the unset clock, which judgeBacklog clears whenever the backlog is at or under
    // the high mark.
    return m_overHighSince < 0 ? -1 : m_overHighSince + kStallLimitMs;
}

} // namespace wendlark
