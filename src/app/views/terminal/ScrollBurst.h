#pragma once

#include <QObject>
#include <QTimer>

namespace wendlark {

class TerminalSession;
class TerminalEngine;

// The burst of steps one click on a scroll button starts: each step scrolls the terminal a long
// way, or, under a full-screen program that reads the mouse, sends it one wheel report. It runs
// to its end even when the buttons go away, and belongs to the session, so it ends with it and
// never touches a terminal that is gone.
class ScrollBurst : public QObject {
    Q_OBJECT

public:
    enum class Direction { up, down };

    static constexpr int steps = 12;
    static constexpr int stepIntervalMs = 20;
    static constexpr int linesPerStep = 200;

    // Starts a burst on `session`'s terminal.
    static ScrollBurst *start(TerminalSession &session, Direction direction);

    // One step on `view`: a wheel report at the centre cell while a full-screen program reads the
    // mouse, else a scroll by linesPerStep. Tested again at every step.
    static void step(TerminalEngine &engine, Direction direction);

    int stepsDone() const { return m_done; }

private:
    ScrollBurst(TerminalSession &session, Direction direction);
    void runStep();

    TerminalSession &m_session;
    Direction m_direction;
    QTimer m_timer;
    int m_done = 0;
};

} // namespace wendlark
