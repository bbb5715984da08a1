/*
 * Builds the environment, home folder and processes that a Wayland test needs around the
 * application, and drives the test's input program over a line protocol: each command goes as one
 * line and is answered by one line, "ready" once at start and "ok" after a command. readAnswer is
 * the only reader; tell writes a line and waits for its answer, and the typing and pointer helpers
 * build on tell. The retrying helpers nest two waits: a short one for each attempt inside the
 * outer waitMs bound, typing again whenever an attempt's effect did not show.
 */
#include "LayerShellApp.h"

#include "PeerWindow.h"
#include "TestDirs.h"
#include "TestWaits.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace wendlark::test {

namespace {

// How long one typed line may take to reach the file before it is typed again.
constexpr int lineMs = 2000;
// How long one typed key may take to arrive before another is typed.
constexpr int keyMs = 1000;

} // namespace

QProcessEnvironment LayerShellApp::environment(QProcessEnvironment env, const QString &home,
                                               const QString &folder, const QString &socket)
{
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, folder + u"/xdg"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, folder);
    env.insert(u"WENDLARK_SETTINGS_DIR"_s, folder + u"/settings"_s);
    env.insert(u"WENDLARK_SOCKET"_s, socket);
    env.insert(u"WENDLARK_DAEMON"_s, QStringLiteral(DAEMON_PATH));
    env.insert(u"WENDLARK_REDUCE_MOTION"_s, u"1"_s);
    env.insert(u"SHELL"_s, u"/bin/sh"_s);
    return env;
}

QProcessEnvironment LayerShellApp::layerShellEnvironment(QProcessEnvironment env, const QString &home,
                                                         const QString &folder, const QString &socket)
{
    // Starts from environment() so both share the same places; the platform variable is then
    // dropped so the application picks its own.
    env = environment(std::move(env), home, folder, socket);
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.insert(u"QT_PLUGIN_PATH"_s, QStringLiteral(PLUGIN_DIR));
    env.insert(u"WENDLARK_REMOTE_LOOPBACK"_s, u"1"_s);
    // Inserted empty, not removed, so it is present but holds no value, whatever `env` carried.
    env.insert(u"WENDLARK_SERVICE_URL"_s, QString());
    return env;
}

bool LayerShellApp::makeHome(const QString &parent, const QString &home,
                             bool (*give)(const QString &path))
{
    if (!QDir().mkpath(home))
        return false;
    // Only as root: 0711 lets other users pass through `parent` without listing it, so the user
    // `give` hands `home` to can reach it.
    if (::geteuid() == 0 && ::chmod(QFile::encodeName(parent).constData(), 0711) != 0)
        return false;
    // `give` runs first and the chmod only if it succeeded; 0700 then leaves `home` to its new
    // owner alone.
    return give(home) && ::chmod(QFile::encodeName(home).constData(), 0700) == 0;
}

bool LayerShellApp::startInput(QProcess &input, const QStringList &command,
                               const QProcessEnvironment &env)
{
    input.setProcessEnvironment(env);
    // `command` must not be empty: its first element is the program, the rest its arguments.
    input.start(command.first(), command.mid(1));
    // Fails if the program does not start within waitMs, or if its first line, with the newline
    // trimmed, is not exactly "ready".
    return input.waitForStarted(waitMs) && readAnswer(input) == "ready";
}

bool LayerShellApp::startDaemon(QProcess &daemon, const QString &socket,
                                QStringList (*asUser)(const QStringList &command))
{
    // The socket file appearing is the sign that the daemon listens.
    const QStringList command = asUser({QStringLiteral(DAEMON_PATH), u"-socket"_s, socket});
    daemon.start(command.first(), command.mid(1));
    return daemon.waitForStarted(waitMs)
        && QTest::qWaitFor([&] { return QFile::exists(socket); }, waitMs);
}

bool LayerShellApp::start(QProcess &app, const QStringList &command, const QProcessEnvironment &env,
                          const QString &log, QIODevice::OpenMode outputMode)
{
    app.setProcessEnvironment(env);
    app.setStandardOutputFile(log, outputMode);
    // Errors are appended to the same file that standard output opened with `outputMode`, so both
    // land in one log.
    app.setStandardErrorFile(log, QIODevice::Append);
    app.start(command.first(), command.mid(1));
    return app.waitForStarted(waitMs);
}

bool LayerShellApp::run(const QStringList &command, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(command.first(), command.mid(1));
    // False when the command runs longer than waitMs, crashes, or exits with any code but 0.
    return process.waitForFinished(waitMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

QByteArray LayerShellApp::readAnswer(QProcess &input)
{
    // A line already buffered returns at once; otherwise it waits up to waitMs, and the empty
    // result on timeout never equals "ready" or "ok".
    if (!input.canReadLine() && !QTest::qWaitFor([&] { return input.canReadLine(); }, waitMs))
        return QByteArray();
    return input.readLine().trimmed();
}

bool LayerShellApp::tell(QProcess &input, const QString &command)
{
    // One command a line: the newline ends it for the input program.
    input.write(command.toUtf8() + '\n');
    return readAnswer(input) == "ok";
}

bool LayerShellApp::typeUntilWritten(QProcess &input, const QString &file, const QString &text)
{
    // The answers of the two tell() calls are ignored: only the file decides. Since `>`
    // overwrites, a line that runs twice still leaves just `text`.
    return QTest::qWaitFor(
        [&] {
        tell(input, u"type echo %1 > %2"_s.arg(text, file));
        tell(input, u"chord Return"_s);
        return QTest::qWaitFor([&] { return fileText(file) == text; }, lineMs);
        },
        waitMs);
}

bool LayerShellApp::typeUntil(QProcess &input, const std::function<bool()> &arrived)
{
    return QTest::qWaitFor(
        [&] {
        // One "m" an attempt, given keyMs to arrive before the next.
        tell(input, u"type m"_s);
        return QTest::qWaitFor(arrived, keyMs);
        },
        waitMs);
}

bool LayerShellApp::pointer(QProcess &input, const QString &action, QPoint at, QSize screen)
{
    // The line reads "action x y width height", e.g. "move 320 400 1280 800".
    return tell(input, u"%1 %2 %3 %4 %5"_s.arg(action)
                           .arg(at.x())
                           .arg(at.y())
                           .arg(screen.width())
                           .arg(screen.height()));
}

int LayerShellApp::keysBesideModifiers(const PeerWindow &peer)
{
    int modifiers = 0;
    // E.g. a peer with a keyCount of 3, of which one Control and one Shift line, gives 1.
    for (const int key : {Qt::Key_Control, Qt::Key_Alt, Qt::Key_Shift})
        modifiers += peer.count(PeerWindow::keyLine(key));
    return peer.keyCount() - modifiers;
}

} // namespace wendlark::test
