#pragma once

#include <QIODevice>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QSize>
#include <QStringList>

#include <functional>

namespace wendlark::test {

class PeerWindow;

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

    // A home folder of the application's own at `home` inside `parent`, given (by `give`) to the
    // user it runs as, who may pass through `parent` and alone enters `home`.
    static bool makeHome(const QString &parent, const QString &home, bool (*give)(const QString &path));
    // The input program `command` with `env`, once it told it is ready.
    static bool startInput(QProcess &input, const QStringList &command, const QProcessEnvironment &env);
    // The test's own daemon at `socket` (the test ends it; one the application started would
    // outlive the test), as the user `asUser` gives, once it listens.
    static bool startDaemon(QProcess &daemon, const QString &socket,
                            QStringList (*asUser)(const QStringList &command));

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
    // A key typed, again until `arrived`: the marker that the keys go where they should.
    static bool typeUntil(QProcess &input, const std::function<bool()> &arrived);
    // The pointer's `action` (move, click, rightclick) at `at` on a screen of `screen`.
    static bool pointer(QProcess &input, const QString &action, QPoint at, QSize screen);

    // The keys other than modifiers that reached `peer`: of a chord, a compositor passes on the
    // modifiers it sees go down, as every one does, and keeps the bound key.
    static int keysBesideModifiers(const PeerWindow &peer);
};

} // namespace wendlark::test
