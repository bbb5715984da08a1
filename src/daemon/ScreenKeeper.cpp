/*
 * Hands screens with waiting output from the loop to one worker thread through a locked queue; the
 * thread starts on the first schedule call and works entries in order until stopped.
 */
#include "ScreenKeeper.h"

#include "SessionScreen.h"

namespace wendlark {

ScreenKeeper::~ScreenKeeper()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void ScreenKeeper::schedule(std::shared_ptr<SessionScreen> screen)
{
    {
        std::lock_guard lock(m_lock);
        m_queue.push_back(std::move(screen));
        if (!m_thread.joinable())
            m_thread = std::thread(&ScreenKeeper::run, this);
    }
    m_wake.notify_one();
}

void ScreenKeeper::run()
{
    for (;;) {
        std::shared_ptr<SessionScreen> screen;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Stopping wins over queued work: screens still queued when the destructor runs are
            // dropped unworked.
            if (m_stopping)
                return;
            screen = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Worked outside the lock, so schedule never waits on a terminal engine.
        screen->work();
    }
}

} // namespace wendlark
