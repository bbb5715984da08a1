#pragma once

#include <QByteArray>

#include <memory>

namespace wendlark {

class TerminalEngine;

// What a session's program has drawn: its screen, its recent scrollback and the modes it set,
// kept by a terminal of the daemon's own that reads everything the program writes, so a client
// that attaches later is shown the session as it stands instead of an empty screen.
class SessionScreen {
public:
    // Lines kept above the screen.
    static constexpr int kScrollbackLines = 1000;
    // Beyond these the terminal keeps the top left part of the screen: they bound its memory
    // whatever size a client asks for.
    static constexpr int kMaxColumns = 500;
    static constexpr int kMaxRows = 200;
    // What one attach may cost a client's queue, a fraction of the daemon's hard cap on what
    // waits for a client, so one right after a pause is never closed for it.
    static constexpr qsizetype kReplayBudget = qsizetype(2) * 1024 * 1024;

    SessionScreen(int columns, int rows);
    ~SessionScreen();
    SessionScreen(const SessionScreen &) = delete;
    SessionScreen &operator=(const SessionScreen &) = delete;

    void feed(QByteArrayView bytes);
    void resize(int columns, int rows);
    // Nothing was written yet: an attach has nothing to show.
    bool isBlank() const { return m_blank; }
    // Bytes that draw the session on a terminal of its size, starting with a reset.
    QByteArray replay();

private:
    std::unique_ptr<TerminalEngine> m_engine;
    bool m_blank = true;
};

} // namespace wendlark
