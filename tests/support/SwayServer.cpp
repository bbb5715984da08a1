/*
 * Starts sway with a headless backend in a fresh temporary folder, writing a base configuration
 * followed by the caller's text, and waits until its IPC socket and wayland-1 socket exist and
 * swaymsg get_outputs succeeds. As root, sway and commands meant for it run as nobody through
 * setpriv, with folder permissions opened just enough for that user. swaymsg and screenshot run
 * helper programs through runProgram against the socket paths start records, so they need a
 * successful start first. On failure start leaves a reason in m_error, though a configuration file
 * that cannot be opened returns false with none set.
 */
#include "SwayServer.h"

#include "OwnProcess.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

namespace wendlark::test {

namespace {

// Limit for sway to start and then to answer on its socket.
constexpr int startMs = 15000;
// Limit for each helper program and for ending sway.
constexpr int commandMs = 10000;

// Gives stdout only on a normal exit with code 0 within commandMs; otherwise the process is killed
// and nothing is returned.
std::optional<QByteArray> runProgram(const QString &program, const QStringList &arguments,
                                     const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(commandMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

} // namespace

QStringList SwayServer::asSwayUser(const QStringList &command)
{
    if (::geteuid() != 0)
        return command;
    // As root, {"app"} becomes setpriv --reuid=nobody --regid=nogroup --clear-groups app.
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                       QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")}
         + command;
}

bool SwayServer::giveToSwayUser(const QString &path)
{
    if (::geteuid() != 0)
        return true;
    // False when there is no user nobody or the chown fails.
    const passwd *nobody = ::getpwnam("nobody");
    return nobody && ::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
}

bool SwayServer::start(const QString &config)
{
    // Each start makes a new temporary folder, and the runtime, configuration and log live in it.
    m_dir = std::make_unique<TempDir>();
    const bool root = ::geteuid() == 0;
    const passwd *nobody = root ? ::getpwnam("nobody") : nullptr;
    if (root && !nobody) {
        m_error = QStringLiteral("no user nobody to run sway as");
        return false;
    }
    m_runtime = m_dir->file(QStringLiteral("run"));
    QDir().mkpath(m_runtime);
    const QString configFile = m_dir->file(QStringLiteral("sway.config"));
    QFile file(configFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The base text ends in a line break, so the caller's configuration starts on a line of its
    // own after it.
    file.write("xwayland disable\n"
               "output HEADLESS-1 resolution 1280x800 position 0 0\n"
               "default_border none\n"
               "focus_follows_mouse no\n");
    file.write(config.toUtf8());
    file.close();
    // 0711 lets nobody pass through the folder without listing it, and 0644 lets it read the
    // configuration.
    if (root) {
        // nobody must pass through our folder, read the configuration and own its runtime folder.
        ::chmod(QFile::encodeName(m_dir->path()).constData(), 0711);
        ::chmod(QFile::encodeName(configFile).constData(), 0644);
        if (::chown(QFile::encodeName(m_runtime).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_error = QStringLiteral("cannot give the runtime folder to nobody");
            return false;
        }
    }
    ::chmod(QFile::encodeName(m_runtime).constData(), 0700);

    // An empty environment plus these entries, so nothing else from the test's environment reaches
    // sway; HOME and XDG_RUNTIME_DIR both point at the runtime folder.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), m_runtime);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    // Headless output, no input devices needed and software rendering, so sway runs without a
    // display, seat or GPU.
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    m_sway.setProcessEnvironment(env);
    m_sway.setStandardOutputFile(m_dir->file(QStringLiteral("sway.log")));
    // Standard error is appended to the same log, so both streams end up in sway.log for the error
    // text below.
    m_sway.setStandardErrorFile(m_dir->file(QStringLiteral("sway.log")), QIODevice::Append);
    const QStringList swayCommand = {QStringLiteral("sway"), QStringLiteral("-c"), configFile};
    if (root) {
        m_sway.start(QStringLiteral("setpriv"),
                     QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                 QStringLiteral("--clear-groups")}
                         + swayCommand);
    } else {
        m_sway.start(swayCommand.first(), swayCommand.mid(1));
    }
    if (!m_sway.waitForStarted(startMs)) {
        m_error = QStringLiteral("sway could not be started");
        return false;
    }
    const bool answered = QTest::qWaitFor(
        [&] {
        // QDir::System is needed to list socket files, which are not regular files.
        const QStringList sockets = QDir(m_runtime).entryList({QStringLiteral("sway-ipc.*.sock")},
                                                              QDir::System);
        // The Wayland socket's name is fixed as wayland-1; clientEnvironment relies on the same
        // name.
        if (sockets.isEmpty() || !QFile::exists(m_runtime + QStringLiteral("/wayland-1")))
            return false;
        // Set before swaymsg runs, since swaymsg reads m_ipcSocket.
        m_ipcSocket = m_runtime + QLatin1Char('/') + sockets.first();
        return swaymsg({QStringLiteral("-t"), QStringLiteral("get_outputs")}).has_value();
        },
        startMs);
    if (!answered) {
        m_error = QStringLiteral("sway did not answer: ")
                + fileText(m_dir->file(QStringLiteral("sway.log")));
        // On failure sway is ended here, so a failed start leaves no process behind.
        stop();
    }
    return answered;
}

void SwayServer::stop()
{
    // endProcess ends m_sway with commandMs as its limit.
    endProcess(m_sway, commandMs);
}

QProcessEnvironment SwayServer::clientEnvironment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("WAYLAND_DISPLAY"), m_runtime + QStringLiteral("/wayland-1"));
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    base.insert(QStringLiteral("SWAYSOCK"), m_ipcSocket);
    // Without DISPLAY a client cannot fall back to an X server.
    base.remove(QStringLiteral("DISPLAY"));
    return base;
}

std::optional<QByteArray> SwayServer::swaymsg(const QStringList &arguments) const
{
    // The test's own environment with SWAYSOCK pointing at this sway.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SWAYSOCK"), m_ipcSocket);
    return runProgram(QStringLiteral("swaymsg"), arguments, env);
}

QImage SwayServer::screenshot() const
{
    const QString shot = m_dir->file(QStringLiteral("shot.png"));
    // Removed first so the image loaded below comes from this run of grim.
    QFile::remove(shot);
    if (!runProgram(QStringLiteral("grim"), {shot},
                    clientEnvironment(QProcessEnvironment::systemEnvironment())))
        return QImage();
    // A file that cannot be read gives a null image.
    return QImage(shot);
}

} // namespace wendlark::test
