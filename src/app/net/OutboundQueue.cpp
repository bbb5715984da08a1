/*
 * Holds outgoing messages in stretches. A message with no lane is a fence, each run of fences or
 * of laned messages forms one stretch, and a stretch drains wholly before the next one starts.
 * Within a laned stretch each lane keeps its own order, and pop takes one message from each lane
 * in turn. A fence stretch has a single lane, so its messages leave in arrival order. m_bytes
 * keeps the total payload size of everything waiting.
 */
#include "net/OutboundQueue.h"

#include <algorithm>

namespace wendlark {

void OutboundQueue::push(Message message)
{
    if (!message.replaceKey.isEmpty())
        dropWaiting(message.replaceKey);
    const bool fence = message.lane.isEmpty();
    // A new stretch starts only when the kind changes, so laned messages that arrive one after
    // another share a stretch.
    if (m_stretches.empty() || m_stretches.back().fence != fence)
        m_stretches.push_back(Stretch{fence, {}, 0});
    Stretch &last = m_stretches.back();
    m_bytes += message.utf8.size();
    auto lane = std::find_if(last.lanes.begin(), last.lanes.end(),
                             [&](const auto &waiting) { return waiting.front().lane == message.lane; });
    if (lane == last.lanes.end())
        last.lanes.emplace_back().push_back(std::move(message));
    else
        lane->push_back(std::move(message));
}

std::optional<OutboundQueue::Message> OutboundQueue::pop()
{
    if (m_stretches.empty())
        return std::nullopt;
    Stretch &first = m_stretches.front();
    // Round robin: with lane A holding a1 and a2 and lane B holding b1, pops give a1, b1, a2.
    std::deque<Message> &lane = first.lanes[first.turn];
    Message next = std::move(lane.front());
    lane.pop_front();
    m_bytes -= next.utf8.size();
    if (lane.empty())
        eraseLane(first, first.turn);
    else
        first.turn = (first.turn + 1) % first.lanes.size();
    // A stretch with no lanes left is dropped, so the front stretch is never empty.
    if (first.lanes.empty())
        m_stretches.pop_front();
    return next;
}

void OutboundQueue::clear()
{
    m_stretches.clear();
    m_bytes = 0;
}

// At most one message waits under a key, so the search ends at the first.
void OutboundQueue::dropWaiting(const QString &replaceKey)
{
    for (auto stretch = m_stretches.begin(); stretch != m_stretches.end(); ++stretch) {
        for (std::size_t lane = 0; lane < stretch->lanes.size(); ++lane) {
            std::deque<Message> &messages = stretch->lanes[lane];
            const auto stale = std::find_if(messages.begin(), messages.end(), [&](const Message &m) {
                return m.replaceKey == replaceKey;
            });
            if (stale == messages.end())
                continue;
            m_bytes -= stale->utf8.size();
            messages.erase(stale);
            if (messages.empty())
                eraseLane(*stretch, lane);
            if (stretch->lanes.empty())
                m_stretches.erase(stretch);
            return;
        }
    }
}

// The lane after it keeps its turn.
void OutboundQueue::eraseLane(Stretch &stretch, std::size_t lane)
{
    stretch.lanes.erase(stretch.lanes.begin() + std::ptrdiff_t(lane));
    // Erasing a lane before the turn shifts the later lanes down, so the turn moves down with them
    // and stays on the same lane.
    if (lane < stretch.turn)
        --stretch.turn;
    if (stretch.turn >= stretch.lanes.size())
        stretch.turn = 0;
}

} // namespace wendlark
