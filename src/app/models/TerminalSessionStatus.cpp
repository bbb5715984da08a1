// TerminalSession: its status, read from its own screen whenever what the status rule reads
// changes, and the marks the user leaves on it.
#include "models/TerminalSession.h"

#include "models/AttentionDetector.h"
#include "models/AttentionPrompt.h"
#include "models/QuestionWatch.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace wendlark {

void TerminalSession::setStatus(SessionStatus status)
{
    applyStatus(status, m_attnAcknowledged);
}

void TerminalSession::setHasTyped(bool typed)
{
    m_hasTyped = typed;
    emit hasTypedChanged();
}

void TerminalSession::setAttnAcknowledged(bool acknowledged)
{
    applyStatus(m_status, acknowledged);
}

void TerminalSession::applyStatus(SessionStatus status, bool acknowledged)
{
    const SessionStatus shown = effectiveStatus();
    const bool statusMoved = std::exchange(m_status, status) != status;
    const bool acknowledgedMoved = std::exchange(m_attnAcknowledged, acknowledged) != acknowledged;
    if (statusMoved)
        emit statusChanged();
    if (acknowledgedMoved)
        emit attnAcknowledgedChanged();
    // Seeing a tab that asks nothing, or seeing it again, shows nothing new to anyone.
    if (effectiveStatus() != shown)
        emit effectiveStatusChanged();
}

SessionStatus TerminalSession::effectiveStatus() const
{
    return AttentionDetector::effectiveStatus(m_status, m_attnAcknowledged);
}

bool TerminalSession::closeNeedsQuestion() const
{
    // Not only the last reading's status: a program that came to the foreground since asks too.
    return m_status == SessionStatus::live || m_status == SessionStatus::attn
        || (isBusy() && m_status != SessionStatus::dead);
}

bool TerminalSession::questionsSeen() const
{
    return m_status != SessionStatus::attn || m_attnAcknowledged;
}

void TerminalSession::restoreQuestionsSeen(bool seen)
{
    // Held from the first output on (receiveOutput): a start slow to reach the daemon must not
    // make an old question new.
    m_seenBeforeStart = seen;
}

void TerminalSession::screenBeginsToReturn()
{
    if (!m_seenBeforeStart)
        return;
    // Long enough for the daemon's replay of the screen to arrive and be read; a question after
    // that is a new one.
    QTimer::singleShot(restoredScreenMs, this, [this] { m_seenBeforeStart = false; });
}

void TerminalSession::foregroundReported(const QString &program, bool echo, bool canonical)
{
    const bool echoMoved = std::exchange(m_echo, echo) != echo;
    const bool programMoved = std::exchange(m_foregroundProgram, program) != program;
    const bool canonicalMoved = std::exchange(m_canonical, canonical) != canonical;
    if (echoMoved || programMoved)
        emit foregroundChanged();
    // A shell between its line editor and its own `read` asks, or stops asking.
    if (programMoved || canonicalMoved)
        statusInputChanged();
}

void TerminalSession::markUserInput()
{
    m_seenBeforeStart = false;
    if (!m_hasTyped)
        setHasTyped(true);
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

AttentionPrompt::Reading TerminalSession::waitingPrompt() const
{
    return AttentionPrompt::read(QuestionWatch::rows(*m_engine).second);
}

void TerminalSession::refreshStatus()
{
    if (m_status == SessionStatus::dead)
        return;
    const QuestionWatch::Reading reading = m_questions.read(*m_engine, m_foregroundProgram, m_canonical);
    // The screen a restored tab gets back shows what was there before the restart: a question on
    // it is as seen as it was then.
    const bool restoredSeen = m_seenBeforeStart && m_outputCount > 0;
    if (restoredSeen && reading.asking)
        m_seenBeforeStart = false;
    // A taken question's seen mark goes with it, so the next one raises the mark again.
    bool acknowledged = reading.taken ? false : m_attnAcknowledged;
    if (reading.news) {
        acknowledged = restoredSeen;
        ++m_questionsAsked;
    }
    SessionStatus status = m_status;
    if (const auto change = AttentionDetector::refreshStatus(m_status, isBusy(), reading.asking))
        status = change->status;
    // Together: observers never see the taken question's mark come back for a moment before
    // the status moves on.
    applyStatus(status, acknowledged);
    if (reading.taken)
        emit questionTaken();
}

} // namespace wendlark
