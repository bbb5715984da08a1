#include "platform/MotionRecorder.h"

#include <QSocketNotifier>

#include <optional>
#include <utility>

#include "platform/X11Support.h"

#include <X11/Xproto.h>
#include <X11/extensions/record.h>

namespace wendlark {

namespace {

bool recordRefused = false;

int noteRefusal(Display *, XErrorEvent *)
{
    recordRefused = true;
    return 0;
}

quint16 card16(quint16 value, bool swapped)
{
    return swapped ? quint16((value >> 8) | (value << 8)) : value;
}

struct Motion {
    QPoint position;
    bool buttonHeld = false;
};

} // namespace

struct MotionRecorder::Private {
    Display *control = nullptr; // creates the record and starts and stops it
    Display *data = nullptr; // taken over by the record, read through `notifier`
    XRecordContext context = 0;
    XRecordRange *range = nullptr;
    XRecordClientSpec clients = XRecordAllClients;
    std::unique_ptr<QSocketNotifier> notifier;
    bool recording = false;
    // Filled by the callback while Xlib reads (it holds the connection then), emitted after.
    std::optional<Motion> latest;

    ~Private()
    {
        notifier.reset(); // before its descriptor closes
        // The data connection serves the record until the server ends it.
        if (context) {
            XRecordDisableContext(control, context);
            XSync(control, 0);
        }
        if (data)
            XCloseDisplay(data);
        if (context)
            XRecordFreeContext(control, context);
        if (range)
            XFree(range);
        if (control)
            XCloseDisplay(control);
    }

    bool open(const char *displayName);
    static void intercept(XPointer closure, XRecordInterceptData *intercepted);
};

bool MotionRecorder::Private::open(const char *displayName)
{
    control = XOpenDisplay(displayName);
    data = XOpenDisplay(displayName);
    if (!control || !data)
        return false;
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(control, &major, &minor))
        return false;
    range = XRecordAllocRange();
    if (!range)
        return false;
    range->device_events.first = MotionNotify;
    range->device_events.last = MotionNotify;

    // A server may refuse RECORD to us (a security policy): that must not end the application.
    recordRefused = false;
    XErrorHandler previous = XSetErrorHandler(noteRefusal);
    // No clients yet: nothing is recorded until recording starts.
    context = XRecordCreateContext(control, 0, &clients, 0, &range, 1);
    XSync(control, 0);
    if (!recordRefused && context) {
        if (!XRecordEnableContextAsync(data, context, &Private::intercept,
                                       reinterpret_cast<XPointer>(this)))
            recordRefused = true;
        XFlush(data);
    }
    XSync(control, 0);
    XSetErrorHandler(previous);
    if (recordRefused) {
        if (context)
            XRecordFreeContext(control, context);
        context = 0;
        return false;
    }
    return true;
}

void MotionRecorder::Private::intercept(XPointer closure, XRecordInterceptData *intercepted)
{
    auto *self = reinterpret_cast<Private *>(closure);
    if (intercepted->category == XRecordFromServer && intercepted->data_len * 4 >= sz_xEvent) {
        const auto *event = reinterpret_cast<const xEvent *>(intercepted->data);
        if ((event->u.u.type & 0x7f) == MotionNotify) {
            const bool swapped = intercepted->client_swapped;
            const auto x = qint16(card16(quint16(event->u.keyButtonPointer.rootX), swapped));
            const auto y = qint16(card16(quint16(event->u.keyButtonPointer.rootY), swapped));
            const unsigned state = card16(event->u.keyButtonPointer.state, swapped);
            self->latest = Motion{QPoint(x, y), (state & X11Support::anyButtonMask) != 0};
        }
    }
    XRecordFreeData(intercepted);
}

MotionRecorder::MotionRecorder(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    Display *qt = X11Support::qtDisplay();
    if (!qt || !d->open(DisplayString(qt))) {
        d = std::make_unique<Private>();
        return;
    }
    d->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d->data), QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, &MotionRecorder::readRecord);
    // Replies may already sit in Xlib's buffer, where the notifier does not see them.
    QMetaObject::invokeMethod(this, &MotionRecorder::readRecord, Qt::QueuedConnection);
}

MotionRecorder::~MotionRecorder() = default;

bool MotionRecorder::isAvailable() const
{
    return d->context != 0;
}

bool MotionRecorder::isRecording() const
{
    return d->recording;
}

void MotionRecorder::setRecording(bool recording)
{
    if (!isAvailable() || recording == d->recording)
        return;
    d->recording = recording;
    if (recording)
        XRecordRegisterClients(d->control, d->context, 0, &d->clients, 1, &d->range, 1);
    else
        XRecordUnregisterClients(d->control, d->context, &d->clients, 1);
    XSync(d->control, 0);
}

void MotionRecorder::readRecord()
{
    if (!d->data)
        return;
    // Reads what has arrived without waiting; the intercept callback runs inside.
    XRecordProcessReplies(d->data);
    const std::optional<Motion> motion = std::exchange(d->latest, std::nullopt);
    // Motion still on its way when recording stopped is no longer asked for.
    if (motion && d->recording)
        emit moved(motion->position, motion->buttonHeld);
}

} // namespace wendlark
