/*
 * Runs a scroll burst as a self-deleting timer chain: one step at once, then the rest on a fixed
 * interval.
 */
#include "views/terminal/ScrollBurst.h"

#include "models/TerminalSession.h"
#include "terminal/TerminalEngine.h"

namespace wendlark {

ScrollBurst *ScrollBurst::start(TerminalSession &session, Direction direction)
{
    // Parented to the session, so the session frees it if it ends before the burst does.
    auto *burst = new ScrollBurst(session, direction);
    burst->runStep();
    return burst;
}

ScrollBurst::ScrollBurst(TerminalSession &session, Direction direction)
    : QObject(&session)
    , m_session(session)
    , m_direction(direction)
{
    m_timer.setInterval(stepIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ScrollBurst::runStep);
}

void ScrollBurst::step(TerminalEngine &engine, Direction direction)
{
    const bool up = direction == Direction::up;
    if (engine.isAlternateScreen() && engine.mouseMode() != TerminalMouseMode::Off) {
        // Aimed at the centre cell, with one notch.
        engine.wheel(engine.rows() / 2, engine.columns() / 2, up, 1, NoModifier);
        return;
    }
    engine.scrollLines(up ? -linesPerStep : linesPerStep);
}

void ScrollBurst::runStep()
{
    step(m_session.engine(), m_direction);
    // Twelve steps 20 ms apart, about 220 ms in all; after the last the burst stops and deletes
    // itself.
    if (++m_done >= steps) {
        m_timer.stop();
        deleteLater();
        return;
    }
    // Restarting the timer spaces the next step a full interval from this one.
    m_timer.start();
}

} // namespace wendlark
