/*
 * Reads the WENDLARK_ environment variables once into plain strings; an empty string means the
 * product's own place, and the accessors below turn that into a settings file, an autostart folder
 * or a daemon-override test.
 */
#include "shell/LaunchOverrides.h"

#include "platform/LoginItem.h"

namespace wendlark {

LaunchOverrides LaunchOverrides::fromEnvironment(const QProcessEnvironment &environment)
{
    LaunchOverrides overrides;
    overrides.socketPath = environment.value(QStringLiteral("WENDLARK_SOCKET"));
    overrides.daemonProgram = environment.value(QStringLiteral("WENDLARK_DAEMON"));
    overrides.daemonLogPath = environment.value(QStringLiteral("WENDLARK_DAEMON_LOG"));
    // Only a socket override derives a log: WENDLARK_SOCKET=/t/a.sock alone gives /t/a.sock.log,
    // keeping a test's daemon log beside its socket.
    if (overrides.daemonLogPath.isEmpty() && !overrides.socketPath.isEmpty())
        overrides.daemonLogPath = overrides.socketPath + QStringLiteral(".log");
    overrides.settingsDir = environment.value(QStringLiteral("WENDLARK_SETTINGS_DIR"));
    return overrides;
}

bool LaunchOverrides::overridesDaemon() const
{
    return !socketPath.isEmpty() || !daemonProgram.isEmpty() || !daemonLogPath.isEmpty();
}

QString LaunchOverrides::settingsFile() const
{
    // Empty tells the caller to let QSettings choose its own file.
    if (settingsDir.isEmpty())
        return QString();
    return settingsDir + QStringLiteral("/Wendlark/Wendlark.ini");
}

QString LaunchOverrides::autostartFolder() const
{
    if (settingsDir.isEmpty())
        return LoginItem::defaultFolder();
    return settingsDir + QStringLiteral("/autostart");
}

} // namespace wendlark
