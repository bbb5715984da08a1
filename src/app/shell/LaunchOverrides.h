#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace wendlark {

// Where the application keeps its daemon socket, its settings and its login item, and which
// daemon program it starts. The product's fixed places unless the environment names others: the
// end-to-end tests run the real application against a socket, a settings folder and a daemon of
// their own, and never touch the user's.
//
//   WENDLARK_SOCKET        the daemon's socket (instead of wendlark.sock in the user's own
//                          folder: $XDG_RUNTIME_DIR, else /tmp/wendlark-<uid>)
//   WENDLARK_DAEMON        the daemon program to start (instead of wendlarkd next to the app)
//   WENDLARK_DAEMON_LOG    the started daemon's log (default: the socket path + ".log" when the
//                          socket is overridden, else wendlarkd.log beside the user's socket)
//   WENDLARK_SETTINGS_DIR  the folder that takes the place of the XDG config folder, for the
//                          settings file and the autostart entry
struct LaunchOverrides {
    QString socketPath;
    QString daemonProgram;
    QString daemonLogPath;
    QString settingsDir;

    static LaunchOverrides fromEnvironment(
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    // Whether the daemon link differs from the product's (then the application uses a launcher of
    // its own instead of the shared one).
    bool overridesDaemon() const;
    // The settings file; empty for the product's place (QSettings' own, under the XDG folder).
    QString settingsFile() const;
    // The autostart folder of the login item.
    QString autostartFolder() const;
};

} // namespace wendlark
