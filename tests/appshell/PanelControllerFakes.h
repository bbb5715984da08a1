#pragma once

// A fake panel window and a fake clock for the docking rules' tests.

#include "shell/PanelWindow.h"

#include <QPointF>

#include <algorithm>
#include <functional>
#include <vector>

namespace wendlark::test {

class FakeWindow : public PanelWindow {
public:
    ScreenRect frame() const override { return m_frame; }
    void setFrame(const ScreenRect &frame) override
    {
        m_frame = frame;
        ++framesSet;
        // Where the window system reports the move at once.
        if (onMoved)
            onMoved(frame.origin);
    }
    void setIgnoresMouseEvents(bool ignores) override { ignoresMouse = ignores; }
    void makeKey() override { isKey = true; }
    void resignKey() override { isKey = false; }

    ScreenRect m_frame;
    int framesSet = 0;
    bool ignoresMouse = true;
    bool isKey = false;
    std::function<void(QPointF)> onMoved;
};

// Posted blocks run when the test moves the clock past their time, in the order they were due
// (and posted).
class FakeClock {
public:
    void post(int delayMs, std::function<void()> block)
    {
        m_blocks.push_back({m_now + delayMs, m_sequence++, std::move(block)});
    }

    void advance(qint64 ms)
    {
        const qint64 until = m_now + ms;
        while (true) {
            auto next = m_blocks.end();
            for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
                if (it->due <= until
                    && (next == m_blocks.end() || it->due < next->due
                        || (it->due == next->due && it->sequence < next->sequence)))
                    next = it;
            }
            if (next == m_blocks.end())
                break;
            m_now = std::max(m_now, next->due);
            auto block = std::move(next->block);
            m_blocks.erase(next);
            block();
        }
        m_now = until;
    }

    // Runs what is due now, as the next turn of the event loop would.
    void turn() { advance(0); }
    qint64 now() const { return m_now; }
    qsizetype pending() const { return qsizetype(m_blocks.size()); }

private:
    struct Block {
        qint64 due;
        qint64 sequence;
        std::function<void()> block;
    };
    std::vector<Block> m_blocks;
    qint64 m_now = 0;
    qint64 m_sequence = 0;
};

} // namespace wendlark::test
