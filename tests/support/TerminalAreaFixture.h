#pragma once

#include "DaemonProcess.h"
#include "models/TerminalSession.h"
#include "ScreenText.h"
#include "StateFixture.h"
#include "views/terminal/TerminalContainerView.h"

#include <QTest>

#include <memory>

namespace wendlark::test {

// A state with the real daemon, and a terminal area showing its first tab once its shell runs.
struct TerminalAreaFixture {
    // A failure bound for a real shell's start, not a timing claim.
    static constexpr int promptWaitMs = 10000;

    StateFixture f;
    DaemonProcess daemon;
    std::unique_ptr<LarkState> state;
    std::unique_ptr<TerminalContainerView> area;

    bool start()
    {
        f.socketPath = f.dir.file("d.sock");
        qputenv("HOME", f.dir.path().toLocal8Bit());
        if (!daemon.start(f.socketPath))
            return false;
        state = f.make();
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
