#include "platform/QtAvahiPoll.h"

#include <QSocketNotifier>
#include <QTimer>

#include <memory>

#include <poll.h>
#include <sys/time.h>

// Avahi declares these types opaque; their shape is ours to choose.
struct AvahiWatch {
    int fd = -1;
    AvahiWatchEvent wanted{};
    AvahiWatchEvent last{};
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QSocketNotifier> writable;
    // Avahi may free a watch from inside that watch's own callback; the notifier that is emitting
    // must then outlive the call, so the free is carried out once the callback has returned.
    bool dispatching = false;
    bool freed = false;
};

struct AvahiTimeout {
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
    std::unique_ptr<QTimer> timer;
    bool dispatching = false;
    bool freed = false;
};

namespace wendlark {

namespace {

void applyWatchEvents(AvahiWatch *w, AvahiWatchEvent events)
{
    w->wanted = events;
    w->readable->setEnabled(events & AVAHI_WATCH_IN);
    w->writable->setEnabled(events & AVAHI_WATCH_OUT);
}

// The notifier says only "readable" or "writable"; poll tells the whole story, hang-up and error
// included, which Avahi's D-Bus glue needs to notice a bus that went away.
void dispatchWatch(AvahiWatch *w)
{
    if (w->freed || w->dispatching)
        return;
    pollfd p{w->fd, short(w->wanted), 0};
    if (::poll(&p, 1, 0) <= 0 || p.revents == 0)
        return;
    w->last = AvahiWatchEvent(p.revents & (w->wanted | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP));
    w->dispatching = true;
    w->callback(w, w->fd, w->last, w->userdata);
    w->dispatching = false;
    if (w->freed)
        delete w;
    else
        w->last = AvahiWatchEvent(0);
}

AvahiWatch *watchNew(const AvahiPoll *, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void *userdata)
{
    auto *w = new AvahiWatch;
    w->fd = fd;
    w->callback = callback;
    w->userdata = userdata;
    w->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    w->writable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    QObject::connect(w->readable.get(), &QSocketNotifier::activated, [w] { dispatchWatch(w); });
    QObject::connect(w->writable.get(), &QSocketNotifier::activated, [w] { dispatchWatch(w); });
    applyWatchEvents(w, events);
    return w;
}

void watchUpdate(AvahiWatch *w, AvahiWatchEvent events)
{
    applyWatchEvents(w, events);
}

AvahiWatchEvent watchGetEvents(AvahiWatch *w)
{
    return w->last;
}

void watchFree(AvahiWatch *w)
{
    w->readable->setEnabled(false);
    w->writable->setEnabled(false);
    if (w->dispatching)
        w->freed = true;
    else
        delete w;
}

void timeoutArm(AvahiTimeout *t, const timeval *tv)
{
    if (!tv) {
        t->timer->stop();
        return;
    }
    timeval now{};
    ::gettimeofday(&now, nullptr);
    const long long usec = (tv->tv_sec - now.tv_sec) * 1000000LL + (tv->tv_usec - now.tv_usec);
    // Rounded up: firing early would make Avahi arm the same deadline again at once.
    t->timer->start(usec <= 0 ? 0 : int((usec + 999) / 1000));
}

void dispatchTimeout(AvahiTimeout *t)
{
    if (t->freed || t->dispatching)
        return;
    t->dispatching = true;
    t->callback(t, t->userdata);
    t->dispatching = false;
    if (t->freed)
        delete t;
}

AvahiTimeout *timeoutNew(const AvahiPoll *, const timeval *tv, AvahiTimeoutCallback callback,
                         void *userdata)
{
    auto *t = new AvahiTimeout;
    t->callback = callback;
    t->userdata = userdata;
    t->timer = std::make_unique<QTimer>();
    t->timer->setSingleShot(true);
    t->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(t->timer.get(), &QTimer::timeout, [t] { dispatchTimeout(t); });
    timeoutArm(t, tv);
    return t;
}

void timeoutUpdate(AvahiTimeout *t, const timeval *tv)
{
    timeoutArm(t, tv);
}

void timeoutFree(AvahiTimeout *t)
{
    t->timer->stop();
    if (t->dispatching)
        t->freed = true;
    else
        delete t;
}

} // namespace

QtAvahiPoll::QtAvahiPoll()
    : m_api{nullptr,   watchNew,   watchUpdate,   watchGetEvents,
            watchFree, timeoutNew, timeoutUpdate, timeoutFree}
{
}

QtAvahiPoll::~QtAvahiPoll() = default;

} // namespace wendlark
