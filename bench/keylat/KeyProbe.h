#pragma once

#include <QRect>
#include <QString>

#include <optional>
#include <vector>

struct _XDisplay;

namespace wendlark {

// Presses keys with XTest into whatever has the focus and times each, from the press to the first
// change of the screen's pixels in a region, read with XGetImage as fast as the server answers.
class KeyProbe {
public:
    explicit KeyProbe(const QString &display);
    ~KeyProbe();
    KeyProbe(const KeyProbe &) = delete;
    KeyProbe &operator=(const KeyProbe &) = delete;

    bool isOpen() const { return m_display != nullptr; }
    // Where `window`'s inside is on the screen; empty when it is gone.
    QRect windowRect(unsigned long window) const;
    QRect screenRect() const;

    struct Result {
        // Press to first change; empty when nothing changed within the wait.
        std::optional<double> ms;
        // Every pixel that differs once the screen is quiet again, in screen coordinates.
        QRect changed;
        // CLOCK_MONOTONIC at the press, to match with a reader on the terminal's side; 0 when
        // no key was pressed.
        long long pressedNs = 0;
        // Grabs taken while waiting: the wait over them is the timing's resolution.
        int polls = 0;
    };
    // Presses and releases `keysym`, watching `region` (screen coordinates).
    Result press(unsigned long keysym, const QRect &region, int timeoutMs, int quietMs);

private:
    std::vector<char> grab(const QRect &region) const;

    _XDisplay *m_display;
};

} // namespace wendlark
