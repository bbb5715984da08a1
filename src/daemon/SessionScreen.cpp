#include "SessionScreen.h"

#include "terminal/TerminalEngine.h"
#include "terminal/TerminalReplay.h"

#include <algorithm>

namespace wendlark {

namespace {

int bounded(int value, int limit)
{
    return std::clamp(value, 1, limit);
}

} // namespace

SessionScreen::SessionScreen(int columns, int rows)
    : m_engine(std::make_unique<TerminalEngine>(bounded(columns, kMaxColumns),
                                                bounded(rows, kMaxRows), nullptr,
                                                kScrollbackLines))
{
}

SessionScreen::~SessionScreen() = default;

void SessionScreen::feed(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    m_blank = false;
    // Replies to the program's queries are the attached client's to give: the engine's own
    // are dropped, since nothing listens to them.
    m_engine->feed(bytes);
}

void SessionScreen::resize(int columns, int rows)
{
    m_engine->resize(bounded(columns, kMaxColumns), bounded(rows, kMaxRows));
}

QByteArray SessionScreen::replay()
{
    return TerminalReplay::encode(*m_engine, kReplayBudget);
}

} // namespace wendlark
