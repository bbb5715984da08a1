#pragma once

#include "DaemonProcess.h"
#include "StateFixture.h"

#include <memory>

namespace wendlark::test {

// A state whose tabs run in a daemon of the test's own, its home a temporary folder.
struct DaemonStateFixture {
    StateFixture f;
    DaemonProcess daemon;
    std::unique_ptr<LarkState> state;

    // The daemon, then the state over it; false when the daemon did not start.
    bool startState()
    {
        f.socketPath = f.dir.file("d.sock");
        qputenv("HOME", f.dir.path().toLocal8Bit());
        if (!daemon.start(f.socketPath))
            return false;
        state = f.make();
        return true;
    }
};

} // namespace wendlark::test
