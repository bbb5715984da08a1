#pragma once

#include <avahi-common/watch.h>

namespace wendlark {

// Avahi's main-loop interface served by the Qt event loop of the thread that owns it: descriptor
// watches become QSocketNotifiers and timeouts become single-shot QTimers, so the Avahi client runs
// on that thread without a thread of its own. Only the Bonjour advertiser uses it.
class QtAvahiPoll {
public:
    QtAvahiPoll();
    ~QtAvahiPoll();

    QtAvahiPoll(const QtAvahiPoll &) = delete;
    QtAvahiPoll &operator=(const QtAvahiPoll &) = delete;

    const AvahiPoll *api() const { return &m_api; }

private:
    AvahiPoll m_api;
};

} // namespace wendlark
