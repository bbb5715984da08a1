// TerminalSession: its status, read from its own screen whenever what the status rule reads
// changes, and the marks the user leaves on it.
#include "models/TerminalSession.h"

#include "models/AttentionDetector.h"
#include "models/AttentionPrompt.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace wendlark {

void TerminalSession::setStatus(SessionStatus status)
{
    if (std::exchange(m_status, status) != status)
        askForegroundProgram();
    emit statusChanged();
    emit effectiveStatusChanged();
}

void TerminalSession::setHasTyped(bool typed)
{
    m_hasTyped = typed;
    emit hasTypedChanged();
}

void TerminalSession::setAttnAcknowledged(bool acknowledged)
{
    m_attnAcknowledged = acknowledged;
    emit attnAcknowledgedChanged();
    emit effectiveStatusChanged();
}

SessionStatus TerminalSession::effectiveStatus() const
{
    return AttentionDetector::effectiveStatus(m_status, m_attnAcknowledged);
}

void TerminalSession::markUserInput()
{
    if (!m_hasTyped)
        setHasTyped(true);
    if (m_status == SessionStatus::idle)
        setStatus(SessionStatus::live);
}

void TerminalSession::watchStatusInputs()
{
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    // Never early: the interval is the most often the rule may run.
    m_statusTimer->setTimerType(Qt::PreciseTimer);
    connect(m_statusTimer, &QTimer::timeout, this, &TerminalSession::statusIntervalEnded);
    connect(m_engine, &TerminalEngine::contentChanged, this, &TerminalSession::statusInputChanged);
    connect(m_engine, &TerminalEngine::scrollPositionChanged, this,
            &TerminalSession::statusInputChanged);
    connect(m_engine, &TerminalEngine::sizeChanged, this, &TerminalSession::statusInputChanged);
    connect(this, &TerminalSession::hasTypedChanged, this, &TerminalSession::statusInputChanged);
}

void TerminalSession::statusInputChanged()
{
    m_statusInputChanged = true;
    // After a quiet spell the change is read on the next turn: the engine reports from inside a
    // feed, before the tab has put a reader's scroll position back. Within an interval of the
    // last reading, it waits for the interval to end.
    if (!m_statusTimer->isActive())
        m_statusTimer->start(0);
}

void TerminalSession::statusIntervalEnded()
{
    // Nothing changed since the last reading: the timer stays asleep until something does.
    if (!std::exchange(m_statusInputChanged, false))
        return;
    refreshStatus();
    m_statusTimer->start(statusIntervalMs);
}

QStringList TerminalSession::statusRows() const
{
    const TerminalEngine &engine = *m_engine;
    QStringList rows;
    const int count = engine.rows();
    for (int row = std::max(0, count - int(AttentionDetector::rowsExamined)); row < count; ++row)
        rows.append(engine.displayedRowText(row));
    return rows;
}

AttentionPrompt::Reading TerminalSession::waitingPrompt() const
{
    return AttentionPrompt::read(statusRows());
}

void TerminalSession::refreshStatus()
{
    const TerminalEngine &engine = *m_engine;
    const QStringList rows = statusRows();
    const bool scrolledBack = AttentionDetector::isScrolledBack(engine.canScroll(),
                                                                engine.scrollPosition());
    const bool prompt = AttentionDetector::detectAttentionPrompt(rows, scrolledBack, m_status,
                                                                 m_attnAcknowledged);
    const auto change = AttentionDetector::refreshStatus(m_status, m_hasTyped, prompt);
    if (!change)
        return;
    if (change->clearAcknowledged)
        setAttnAcknowledged(false);
    setStatus(change->status);
}

} // namespace wendlark
