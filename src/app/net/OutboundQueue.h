#pragma once

#include <QByteArray>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace wendlark {

// What waits to be sent to one peer. Messages of one lane leave in the order they came, and the
// waiting lanes take turns a message at a time, so a lane with much to send does not hold up
// another lane's one message. A message without a lane is a fence: everything queued before it
// leaves before it, everything queued after it leaves after it. A message with a replace key
// takes the place of a waiting message with the same key, which is then never sent; it goes to
// the back of its lane, so it never overtakes what was queued there before it. Pure: the caller
// sends what it pops.
class OutboundQueue {
public:
    struct Message {
        QByteArray utf8;
        QString lane;
        QString replaceKey;
    };

    void push(Message message);
    // The next message to send; nothing when none waits.
    std::optional<Message> pop();
    bool isEmpty() const { return m_stretches.empty(); }
    // The bytes of every waiting message.
    qint64 bytes() const { return m_bytes; }
    void clear();

private:
    // Messages between two fences (lanes taking turns), or fences in a row (one lane, in order).
    struct Stretch {
        bool fence = false;
        std::vector<std::deque<Message>> lanes;
        std::size_t turn = 0;
    };

    void dropWaiting(const QString &replaceKey);
    static void eraseLane(Stretch &stretch, std::size_t lane);

    std::deque<Stretch> m_stretches;
    qint64 m_bytes = 0;
};

} // namespace wendlark
