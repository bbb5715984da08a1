#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace wendlark {

class SessionScreen;

// The one thread that brings the sessions' screens up to date with their output, so the loop
// that reads the ptys and serves the clients never waits on a terminal engine.
class ScreenKeeper {
public:
    ScreenKeeper() = default;
    ~ScreenKeeper();
    ScreenKeeper(const ScreenKeeper &) = delete;
    ScreenKeeper &operator=(const ScreenKeeper &) = delete;

    // The screen has output waiting. The thread starts with the first: by then the loop has
    // blocked the signals it reads, and the thread inherits that.
    void schedule(std::shared_ptr<SessionScreen> screen);

private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<SessionScreen>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace wendlark
