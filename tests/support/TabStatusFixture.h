#pragma once

#include "DaemonProcess.h"
#include "PlainShell.h"
#include "ScreenText.h"
#include "StateFixture.h"
#include "TestWaits.h"

#include "models/TerminalSession.h"

#include <QTest>

namespace wendlark::test {

// A StateFixture whose tabs run /bin/sh in a daemon of the test's own, so that they live and take
// their status from what they read. Without shells it is the plain fixture: its tabs show ended.
struct ShellStateFixture : StateFixture {
    DaemonProcess daemon;
    bool daemonStarted = false;

    explicit ShellStateFixture(bool shells = true)
    {
        if (!shells)
            return;
        usePlainShell();
        socketPath = dir.file(QStringLiteral("wendlarkd.sock"));
        daemonStarted = daemon.start(socketPath);
    }
};

// Brings a tab of a ShellStateFixture to `status` through what the tab derives it from, never by
// setting it: its shell at its prompt (idle), a program in its foreground as the daemon names it
// (live, `sleep`), a question on its screen (attn), its shell let go (dead). True once the tab
// shows it.
inline bool bringTo(TerminalSession *tab, SessionStatus status)
{
    if (status == SessionStatus::dead) {
        tab->terminate();
        return tab->status() == SessionStatus::dead;
    }
    // The shell's prompt first: nothing the shell prints later moves what the test puts on the
    // screen.
    const bool prompted = QTest::qWaitFor(
        [tab] { return tab->processStarted() && screenText(tab).contains(QStringLiteral("$ ")); },
        waitMs);
    if (!prompted)
        return false;
    if (status == SessionStatus::live)
        tab->send(QStringLiteral("sleep 600\r"));
    else if (status == SessionStatus::attn)
        tab->engine().feed("\r\nReplace the file? [y/n] ");
    return QTest::qWaitFor([tab, status] { return tab->status() == status; }, waitMs);
}

} // namespace wendlark::test
