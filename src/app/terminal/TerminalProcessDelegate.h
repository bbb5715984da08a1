#pragma once

#include <QString>

#include <optional>

namespace wendlark {

// Receives what the terminal learns about the program behind it. SessionCoordinator implements
// it; the view calls it on the main thread.
class TerminalProcessDelegate {
public:
    virtual ~TerminalProcessDelegate() = default;

    // The view's width or height in character cells changed.
    virtual void sizeChanged(int columns, int rows) = 0;
    // The program set the window title (OSC 0 or 2); may be empty.
    virtual void titleChanged(const QString &title) = 0;
    // The shell announced its working directory (OSC 7), as sent: usually a file:// URL.
    virtual void directoryChanged(const std::optional<QString> &directory) = 0;
};

} // namespace wendlark
