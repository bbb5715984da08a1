#include "SessionScreen.h"

#include "ScreenKeeper.h"
#include "terminal/TerminalEngine.h"
#include "terminal/TerminalReplay.h"

#include <algorithm>

namespace wendlark {

namespace {

constexpr qsizetype kSlice = 64 * 1024;
// A slice of at least a pty's read (which hands over at most about 4 KiB) came from a flood:
// the buffers keep their room for the next one.
constexpr qsizetype kFloodSlice = 4000;
// The most room each of the two buffers keeps: a slice and a loop's turn of reading beside it.
constexpr qsizetype kKeptRoom = 2 * kSlice;

int bounded(int value, int limit)
{
    return std::clamp(value, 1, limit);
}

} // namespace

SessionScreen::SessionScreen(ScreenKeeper &keeper, int columns, int rows)
    : m_keeper(keeper)
    , m_engine(std::make_unique<TerminalEngine>(bounded(columns, kMaxColumns), bounded(rows, kMaxRows),
                                                nullptr, kScrollbackLines))
{
}

SessionScreen::~SessionScreen() = default;

void SessionScreen::feed(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    m_blank = false;
    bool schedule = false;
    {
        std::lock_guard lock(m_waitingLock);
        m_waiting.append(bytes);
        if (m_waiting.size() > kMaxWaiting)
            dropOldest();
        // Whatever reads the screen (a replay, a resize) first feeds what still waits, so the
        // keeper's thread is woken only once a slice's worth has gathered: a flood wakes it once
        // a slice instead of once a chunk.
        schedule = m_waiting.size() >= kSlice && !std::exchange(m_scheduled, true);
    }
    if (schedule)
        m_keeper.schedule(shared_from_this());
}

void SessionScreen::resize(int columns, int rows)
{
    std::lock_guard lock(m_engineLock);
    catchUp();
    m_engine->resize(bounded(columns, kMaxColumns), bounded(rows, kMaxRows));
}

QByteArray SessionScreen::replay()
{
    std::lock_guard lock(m_engineLock);
    catchUp();
    return TerminalReplay::encode(*m_engine, kReplayBudget);
}

void SessionScreen::dropOldest()
{
    qsizetype cut = m_waiting.size() - kKeptOnOverflow;
    const qsizetype lineStart = m_waiting.indexOf('\n', cut);
    if (lineStart >= 0)
        cut = lineStart + 1;
    m_waiting.remove(0, cut);
    m_cleared = true;
}

void SessionScreen::takeWaiting(qsizetype limit, QByteArray &out)
{
    // Shrunk, not cleared: the two buffers trade places and keep their room, so a flood's
    // steady stream allocates nothing on the loop's side or here.
    const qsizetype fed = out.size();
    out.resize(0);
    std::lock_guard lock(m_waitingLock);
    if (std::exchange(m_cleared, false))
        out = QByteArrayLiteral("\x1b[m\x1b[H\x1b[2J\x1b[3J");
    if (m_waiting.size() <= limit && out.isEmpty()) {
        out.swap(m_waiting);
    } else if (m_waiting.size() <= limit) {
        out.append(m_waiting);
        m_waiting.resize(0);
    } else {
        out.append(m_waiting.first(limit));
        m_waiting.remove(0, limit);
    }
    if (out.isEmpty()) {
        m_scheduled = false;
        // Caught up after a small write (the flood is over, or there was none): the room goes
        // back, so an idle session holds none; after a backlog, what is beyond a flood's need.
        if (fed < kFloodSlice || m_waiting.capacity() > kKeptRoom)
            m_waiting = QByteArray();
        if (fed < kFloodSlice || out.capacity() > kKeptRoom)
            out = QByteArray();
    }
}

void SessionScreen::work()
{
    for (;;) {
        std::lock_guard engine(m_engineLock);
        takeWaiting(kSlice, m_slice);
        if (m_slice.isEmpty())
            return;
        // Replies to the program's queries are the attached client's to give: the engine's
        // own go nowhere, since nothing listens to them.
        m_engine->feed(m_slice);
    }
}

void SessionScreen::catchUp()
{
    takeWaiting(kMaxWaiting, m_slice);
    m_engine->feed(m_slice);
    if (m_slice.capacity() > kKeptRoom)
        m_slice = QByteArray();
}

} // namespace wendlark
