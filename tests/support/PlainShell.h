#pragma once

#include <QtGlobal>

namespace wendlark::test {

// Tabs started from here on run /bin/sh with the prompt "$ " and no start-up file, so what a test
// waits for on the screen does not depend on the machine's shell or its configuration.
inline void usePlainShell()
{
    qputenv("SHELL", "/bin/sh");
    qputenv("PS1", "$ ");
    qputenv("ENV", "");
}

} // namespace wendlark::test
