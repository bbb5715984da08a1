#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace wendlark {

// Follows a terminal output stream for the window title a program sets with OSC 0 or OSC 2,
// terminated by BEL or ST (ESC \), across any split of the stream into reads. Everything else
// passes by untouched; the scan outside escape sequences is a memchr for ESC.
class TitleTracker {
public:
    static constexpr qsizetype kMaxTitleBytes = 256;

    void feed(QByteArrayView bytes);
    // The last title set; empty until one is (or when a program sets an empty one).
    const QByteArray &title() const { return m_title; }

private:
    enum class State : std::uint8_t { Ground, Escape, OscNumber, OscText, OscIgnore, OscEscape };

    void finishOsc();

    QByteArray m_title;
    QByteArray m_pending; // the title being received; empty outside OSC 0/2
    int m_number = 0;
    State m_state = State::Ground;
    bool m_capturing = false; // the current OSC sets the title
};

} // namespace wendlark
