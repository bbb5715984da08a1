#pragma once

#include "DaemonProcess.h"
#include "TestDirs.h"
#include "shell/LaunchOverrides.h"

namespace wendlark::test {

// An in-process application's places, all in the test's own folder: its daemon on `socket`, the
// daemon program of this build, that daemon's log and the settings folder.
inline LaunchOverrides ownLaunch(const TempDir &dir, const QString &socket)
{
    LaunchOverrides overrides;
    overrides.socketPath = socket;
    overrides.daemonProgram = DaemonProcess::binaryPath();
    overrides.daemonLogPath = dir.file(QStringLiteral("launched.log"));
    overrides.settingsDir = dir.file(QStringLiteral("config"));
    return overrides;
}

} // namespace wendlark::test
