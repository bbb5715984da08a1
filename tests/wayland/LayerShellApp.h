#pragma once

#include <QIODevice>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace wendlark::test {

// What the Wayland tests share about the real application they start under a compositor: its
// environment, its start and its short commands, and the tests' own input program (a command a
// line, answered a line) that types into it.
class LayerShellApp {
public:
    // `env` with the application's own places: `home`, its configuration, runtime and settings
    // folders under `folder`, the test's daemon at `socket`; reduced motion and a plain shell.
    static QProcessEnvironment environment(QProcessEnvironment env, const QString &home,
                                           const QString &folder, const QString &socket);
    // environment() with our layer-shell plugin, the platform left for the application to pick
    // (as a session leaves it), the remote on loopback and no service.
    static QProcessEnvironment layerShellEnvironment(QProcessEnvironment env, const QString &home,
                                                     const QString &folder, const QString &socket);

    // Starts `command` as `app` with `env`, its output (opened with `outputMode`) and its errors
    // in `log`.
    static bool start(QProcess &app, const QStringList &command, const QProcessEnvironment &env,
                      const QString &log, QIODevice::OpenMode outputMode = QIODevice::Truncate);
    // `command` with `env`, run to its end: whether it exited normally with 0.
    static bool run(const QStringList &command, const QProcessEnvironment &env);

    // The input program's next answer, or nothing once the bound passed.
    static QByteArray readAnswer(QProcess &input);
    // `command` to the input program: whether it answered "ok".
    static bool tell(QProcess &input, const QString &command);
    // `echo text > file` typed with Return, again until the file holds `text`: the shell may still
    // be starting.
    static bool typeUntilWritten(QProcess &input, const QString &file, const QString &text);
};

} // namespace wendlark::test
