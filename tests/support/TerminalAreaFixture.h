#pragma once

#include "DaemonStateFixture.h"
#include "models/TerminalSession.h"
#include "ScreenText.h"
#include "views/terminal/TerminalContainerView.h"

#include <QTest>

#include <memory>

namespace wendlark::test {

// A state with the real daemon, and a terminal area showing its first tab once its shell runs.
struct TerminalAreaFixture : DaemonStateFixture {
    // A failure bound for a real shell's start, not a timing claim.
    static constexpr int promptWaitMs = 10000;

    std::unique_ptr<TerminalContainerView> area;

    bool start()
    {
        if (!startState())
            return false;
        area = std::make_unique<TerminalContainerView>(state->panel(), state->preferences());
        area->setSession(state->tabs().activeSession());
        area->resize(640, 420);
        area->show();
        return waitForPrompt(tab());
    }

    TerminalSession *tab() const { return state->tabs().activeSession(); }

    static bool waitForPrompt(TerminalSession *t)
    {
        return QTest::qWaitFor(
            [t] { return t->processStarted() && t->daemonClient() && screenText(t).contains("$ "); },
            promptWaitMs);
    }
};

} // namespace wendlark::test
