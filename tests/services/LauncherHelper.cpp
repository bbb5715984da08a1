// Plays the application for one launch: ensures the daemon runs, prints its pid and exits, so a
// test can check that the daemon outlives the process that started it.
// Arguments: socket path, bundled program, log path.

#include "services/DaemonLauncher.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    wendlark::DaemonLauncher::Config config;
    config.socketPath = arguments[1];
    config.bundledProgram = arguments[2];
    config.installedProgram = QString();
    config.logPath = arguments[3];
    wendlark::DaemonLauncher launcher(config);
    QTimer::singleShot(0, &app, [&] {
        launcher.ensureRunning([&](bool ready) {
            std::printf("%d\n", ready ? int(launcher.processId()) : -1);
            std::fflush(stdout);
            app.exit(ready ? 0 : 1);
        });
    });
    return app.exec();
}
