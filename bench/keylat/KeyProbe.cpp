/*
 * Sends synthetic key presses through XTest and times how long until pixels in a screen region
 * change. press grabs the region with XGetImage, sends the key down, polls new grabs until one
 * differs from the first or the timeout passes, then releases the key. After a quiet spell it
 * compares a final grab with the first to bound the changed pixels. windowRect and screenRect give
 * regions in root coordinates, and the destructor closes the one display connection.
 */
#include "KeyProbe.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstring>
#include <ctime>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace wendlark {

KeyProbe::KeyProbe(const QString &display) : m_display(XOpenDisplay(display.toLocal8Bit().constData()))
{
}

QRect KeyProbe::windowRect(unsigned long window) const
{
    XWindowAttributes attributes{};
    Window child = 0;
    int x = 0, y = 0;
    // Translating the window's origin to the root window gives its screen position, and the size
    // comes from its attributes.
    if (!XGetWindowAttributes(m_display, window, &attributes)
        || !XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child))
        return {};
    return QRect(x, y, attributes.width, attributes.height);
}

QRect KeyProbe::screenRect() const
{
    return QRect(0, 0, DisplayWidth(m_display, DefaultScreen(m_display)),
                 DisplayHeight(m_display, DefaultScreen(m_display)));
}

KeyProbe::~KeyProbe()
{
    if (m_display)
        XCloseDisplay(m_display);
}

std::vector<char> KeyProbe::grab(const QRect &region) const
{
    XImage *image = XGetImage(m_display, DefaultRootWindow(m_display), region.x(), region.y(),
                              unsigned(region.width()), unsigned(region.height()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    // Each row keeps any padding the server adds, and difference derives the stride from this
    // size.
    std::vector<char> pixels(image->data, image->data + size_t(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return pixels;
}

namespace {

// The rows and columns where two grabs of `region` differ, in screen coordinates.
QRect difference(const std::vector<char> &a, const std::vector<char> &b, const QRect &region)
{
    if (a.size() != b.size() || region.height() <= 0)
        return {};
    // For example, a 10-pixel-wide, 3-row region at 4 bytes a pixel gives 120 bytes, a stride of
    // 40 and 4 bytes a pixel.
    const size_t stride = a.size() / size_t(region.height());
    const size_t bytesPerPixel = stride / size_t(region.width());
    QRect changed;
    for (int y = 0; y < region.height(); ++y) {
        const char *rowA = a.data() + size_t(y) * stride;
        const char *rowB = b.data() + size_t(y) * stride;
        for (int x = 0; x < region.width(); ++x) {
            if (std::memcmp(rowA + size_t(x) * bytesPerPixel, rowB + size_t(x) * bytesPerPixel,
                            bytesPerPixel)
                != 0)
                changed |= QRect(region.x() + x, region.y() + y, 1, 1);
        }
    }
    return changed;
}

} // namespace

KeyProbe::Result KeyProbe::press(unsigned long keysym, const QRect &region, int timeoutMs, int quietMs)
{
    Result result;
    const unsigned keycode = XKeysymToKeycode(m_display, keysym);
    const std::vector<char> before = grab(region);
    // With an unmapped keysym or a failed grab, no key is sent and pressedNs stays 0.
    if (keycode == 0 || before.empty())
        return result;
    QElapsedTimer clock;
    clock.start();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    result.pressedNs = now.tv_sec * 1000000000LL + now.tv_nsec;
    XTestFakeKeyEvent(m_display, keycode, True, CurrentTime);
    XFlush(m_display);
    while (clock.elapsed() < timeoutMs) {
        ++result.polls;
        // If the timeout passes first, ms stays empty.
        if (grab(region) != before) {
            result.ms = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    // The release is sent whether or not an echo was seen.
    XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
    XFlush(m_display);
    // The echo may land in more than one frame: the changed cells are read once all is still.
    QThread::msleep(quietMs);
    result.changed = difference(before, grab(region), region);
    return result;
}

} // namespace wendlark
