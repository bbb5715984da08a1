/*
 * Runs a private, headless KWin Wayland session for tests. start() builds a temporary folder and a
 * private dbus-daemon whose policy lets any user connect, then runs a copy of kwin_wayland with a
 * virtual output; when the tests run as root, KWin runs as nobody. start() must come first, since
 * it sets the folder, runtime folder and bus address that startPortal, clientEnvironment, bus,
 * screenshot and the log helpers read. Each process logs to a file in the folder, and a failure
 * leaves a message in m_error with the tail of that log. stop() ends the processes in reverse
 * order of starting.
 */
#include "KWinSession.h"

#include "OwnProcess.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

namespace wendlark::test {

namespace {

using namespace Qt::StringLiterals;

// startMs bounds each wait for a process to start or for a bus name to appear. commandMs bounds a
// D-Bus call and the ending of each process.
constexpr int startMs = 30000;
constexpr int commandMs = 10000;
// The compositor's socket is created under the runtime folder, and start() checks that it exists.
const QString socketName = u"wayland-k"_s;
// A single named connection to the private bus is reused by bus() and dropped in stop().
const QString connectionName = u"wendlark-test-kwin"_s;

bool asRoot()
{
    return ::geteuid() == 0;
}

// Where Debian keeps the portal's programs, out of PATH.
QString portalProgram(const QString &name)
{
    // Only these folders are searched, not PATH. For each multiarch folder, such as
    // /usr/lib/x86_64-linux-gnu, its libexec subfolder is added.
    QStringList folders{u"/usr/libexec"_s, u"/usr/lib/xdg-desktop-portal"_s};
    for (const QString &multiarch : QDir(u"/usr/lib"_s).entryList({u"*-linux-gnu*"_s}, QDir::Dirs))
        folders.append(u"/usr/lib/%1/libexec"_s.arg(multiarch));
    return QStandardPaths::findExecutable(name, folders);
}

bool writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QFile file(path);
    // Succeeds only if the file opens, every byte is written and the permissions are set.
    // WriteOnly truncates any existing file.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size()
        && file.setPermissions(permissions);
}

void end(QProcess &process)
{
    endProcess(process, commandMs);
}

} // namespace

QString KWinSession::installedKWin()
{
    return QStandardPaths::findExecutable(u"kwin_wayland"_s);
}

// Only as root is the command wrapped in setpriv, to run as nobody/nogroup with no supplementary
// groups. Otherwise it runs unchanged as the current user.
QStringList KWinSession::asKWinUser(const QStringList &command)
{
    if (!asRoot())
        return command;
    return QStringList{u"setpriv"_s, u"--reuid=nobody"_s, u"--regid=nogroup"_s, u"--clear-groups"_s}
         + command;
}

// Without root there is nothing to hand over, and this succeeds. As root it fails when nobody has
// no passwd entry or chown fails.
bool KWinSession::giveToKWinUser(const QString &path)
{
    if (!asRoot())
        return true;
    const passwd *nobody = ::getpwnam("nobody");
    return nobody && ::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
}

bool KWinSession::start(const QByteArray &windowRules)
{
    m_dir = std::make_unique<TempDir>();
    // nobody passes through our folder to its runtime folder and the copy of KWin.
    if (asRoot())
        ::chmod(QFile::encodeName(m_dir->path()).constData(), 0711);
    // The runtime folder is handed to nobody before it is restricted to 0700, so as root only
    // KWin's user can enter it.
    m_runtime = m_dir->file(u"run"_s);
    QDir().mkpath(m_runtime);
    if (!giveToKWinUser(m_runtime)) {
        fail(u"cannot give the runtime folder to nobody"_s);
        return false;
    }
    ::chmod(QFile::encodeName(m_runtime).constData(), 0700);
    // KWin's configuration folder is its home's, which it writes to as well.
    const QString config = m_runtime + u"/.config"_s;
    QDir().mkpath(config);
    // KWin's home is the runtime folder, so its configuration sits under it. The window rules are
    // written only when given, readable by others.
    if (!giveToKWinUser(config)
        || (!windowRules.isEmpty()
            && !writeFile(config + u"/kwinrulesrc"_s, windowRules,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther))) {
        fail(u"cannot write KWin's configuration"_s);
        return false;
    }
    const QString kwin = m_dir->file(u"kwin_wayland"_s);
    // KWin runs from this copy in the temporary folder, with mode 0755 so that nobody can run it
    // as well.
    if (!QFile::copy(installedKWin(), kwin)
        || !QFile::setPermissions(kwin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                            | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                            | QFile::ExeOther)) {
        fail(u"cannot copy kwin_wayland"_s);
        return false;
    }

    // Any user of this machine may use the bus: KWin and the application run as nobody, the
    // portal and the test as whoever runs the test.
    const QString busConfigFile = m_dir->file(u"bus.conf"_s);
    // The bus listens on a socket file in the temporary folder and authenticates with EXTERNAL.
    // The policy allows any user to connect, send, receive and own names.
    const QByteArray busConfig =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:path="
        + QFile::encodeName(m_dir->file(u"bus"_s))
        + "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
          "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/></policy>"
          "</busconfig>\n";
    if (!writeFile(busConfigFile, busConfig, QFile::ReadOwner | QFile::WriteOwner)) {
        fail(u"cannot write the bus configuration"_s);
        return false;
    }
    m_bus.start(u"dbus-daemon"_s,
                {u"--config-file="_s + busConfigFile, u"--nofork"_s, u"--print-address=1"_s});
    // --print-address=1 writes the bus address to standard output, so the first line read after
    // startup is that address.
    if (!m_bus.waitForStarted(startMs) || !m_bus.waitForReadyRead(startMs)) {
        fail(u"dbus-daemon did not start"_s);
        return false;
    }
    m_busAddress = QString::fromUtf8(m_bus.readLine().trimmed());

    // The environment is built from nothing: only PATH comes from the test, and HOME and
    // XDG_RUNTIME_DIR both point at the runtime folder.
    QProcessEnvironment env;
    env.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
    env.insert(u"HOME"_s, m_runtime);
    env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_busAddress);
    // Fake input and screenshots are KWin's restricted interfaces, granted to a program whose
    // desktop entry lists them; the tests' programs have none.
    env.insert(u"KWIN_WAYLAND_NO_PERMISSION_CHECKS"_s, u"1"_s);
    env.insert(u"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"_s, u"1"_s);
    const QStringList command{kwin,
                              u"--virtual"_s,
                              u"--width"_s,
                              QString::number(outputWidth),
                              u"--height"_s,
                              QString::number(outputHeight),
                              u"--socket"_s,
                              socketName,
                              u"--no-lockscreen"_s,
                              u"--output-count"_s,
                              QString::number(m_outputCount)};
    if (!startProcess(m_kwin, asKWinUser(command), env, u"kwin.log"_s))
        return false;
    // Its global shortcuts come up last of what the tests use.
    return waitForName(u"org.kde.KWin.ScreenShot2"_s, m_kwin, u"kwin.log"_s)
        && waitForName(u"org.kde.kglobalaccel"_s, m_kwin, u"kwin.log"_s)
        && QFile::exists(m_runtime + u'/' + socketName);
}

bool KWinSession::startPortal()
{
    const QString backend = portalProgram(u"xdg-desktop-portal-kde"_s);
    const QString frontend = portalProgram(u"xdg-desktop-portal"_s);
    // A missing program makes the message contain "not installed", which callers tell apart from a
    // portal that fails to start.
    if (backend.isEmpty() || frontend.isEmpty()) {
        fail(u"xdg-desktop-portal or xdg-desktop-portal-kde is not installed"_s);
        return false;
    }
    // The portal sends the user to the desktop's shortcut settings through xdg-open: a stand-in
    // notes where, rather than opening anything on this machine.
    const QString bin = m_dir->file(u"bin"_s);
    QDir().mkpath(bin);
    // The script appends its arguments as one line to the opened file, which openedByPortal reads
    // back.
    if (!writeFile(bin + u"/xdg-open"_s,
                   "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + QFile::encodeName(m_dir->file(u"opened"_s))
                       + "\"\n",
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        fail(u"cannot write the xdg-open stand-in"_s);
        return false;
    }
    const QString home = m_dir->file(u"portal"_s);
    QDir().mkpath(home);
    ::chmod(QFile::encodeName(home).constData(), 0700);
    QProcessEnvironment env;
    // bin is placed first in PATH, so this script is found before any installed xdg-open.
    env.insert(u"PATH"_s, bin + u':' + qEnvironmentVariable("PATH"));
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_RUNTIME_DIR"_s, home);
    env.insert(u"XDG_CURRENT_DESKTOP"_s, u"KDE"_s);
    // The backend's window system is fixed when it starts: without KWin's display it serves
    // no shortcuts.
    if (!startProcess(m_portalBackend, {backend}, clientEnvironment(env), u"portal-kde.log"_s)
        || !waitForName(u"org.freedesktop.impl.portal.desktop.kde"_s, m_portalBackend,
                        u"portal-kde.log"_s))
        return false;
    // The frontend starts only once the backend's name is registered. It gets the private bus but
    // no Wayland display.
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_busAddress);
    return startProcess(m_portal, {frontend}, env, u"portal.log"_s)
        && waitForName(u"org.freedesktop.portal.Desktop"_s, m_portal, u"portal.log"_s);
}

void KWinSession::stop()
{
    // The portal frontend and backend go first and the bus goes last, the reverse of the order
    // start() and startPortal() bring them up.
    end(m_portal);
    end(m_portalBackend);
    end(m_kwin);
    end(m_bus);
    QDBusConnection::disconnectFromBus(connectionName);
}

QProcessEnvironment KWinSession::clientEnvironment(QProcessEnvironment base) const
{
    // base is a copy, so the caller's environment is left unchanged. Removing DISPLAY leaves a
    // client no X display to use.
    base.insert(u"WAYLAND_DISPLAY"_s, m_runtime + u'/' + socketName);
    base.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
    base.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_busAddress);
    base.remove(u"DISPLAY"_s);
    return base;
}

QDBusConnection KWinSession::bus() const
{
    // connectToBus with an existing connection name returns that connection, so repeated calls
    // share one connection.
    return QDBusConnection::connectToBus(m_busAddress, connectionName);
}

QImage KWinSession::screenshot() const
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return QImage();
    QVariantMap results;
    {
        // The screenshot arrives through a pipe whose write end is passed to KWin with the call.
        QDBusMessage call = QDBusMessage::createMethodCall(
            u"org.kde.KWin.ScreenShot2"_s, u"/org/kde/KWin/ScreenShot2"_s, u"org.kde.KWin.ScreenShot2"_s,
            u"CaptureWorkspace"_s);
        // The message holds a copy of the writing end: the image ends where KWin closes it.
        call << QVariantMap() << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
        ::close(fds[1]);
        const QDBusMessage reply = bus().call(call, QDBus::Block, commandMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            results = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    }
    QByteArray data;
    char chunk[65536];
    // Reading is skipped when the call returned no results. EINTR is retried, and any other error
    // stops the loop.
    for (ssize_t n; !results.isEmpty() && (n = ::read(fds[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0)
            data.append(chunk, n);
    }
    ::close(fds[0]);
    const int width = results.value(u"width"_s).toInt();
    const int height = results.value(u"height"_s).toInt();
    const int stride = results.value(u"stride"_s).toInt();
    // The data must cover stride times height bytes. For example, height 800 with stride 5120
    // needs at least 4,096,000 bytes.
    if (width <= 0 || height <= 0 || data.size() < qsizetype(stride) * height)
        return QImage();
    // The format is QImage's own number.
    const QImage shot(reinterpret_cast<const uchar *>(data.constData()), width, height, stride,
                      QImage::Format(results.value(u"format"_s).toInt()));
    // Whatever format KWin reports, the shot is returned as RGB32.
    return shot.convertToFormat(QImage::Format_RGB32);
}

QStringList KWinSession::openedByPortal() const
{
    // Before start() there is no folder and the list is empty. Each line is the arguments of one
    // xdg-open call.
    return m_dir ? fileText(m_dir->file(u"opened"_s)).split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

bool KWinSession::startProcess(QProcess &process, const QStringList &command,
                               const QProcessEnvironment &env, const QString &logName)
{
    process.setProcessEnvironment(env);
    // Standard output truncates the log and standard error appends to it, so each start begins a
    // fresh log holding both streams. command must not be empty.
    process.setStandardOutputFile(m_dir->file(logName));
    process.setStandardErrorFile(m_dir->file(logName), QIODevice::Append);
    process.start(command.first(), command.mid(1));
    if (!process.waitForStarted(startMs)) {
        fail(command.first() + u" could not be started"_s);
        return false;
    }
    return true;
}

bool KWinSession::waitForName(const QString &name, const QProcess &owner, const QString &logName)
{
    const bool up = QTest::qWaitFor(
        [&] {
        // The wait ends early if the owning process exits. It counts as success only while that
        // process is still running.
        return owner.state() != QProcess::Running || bus().interface()->isServiceRegistered(name);
        },
        startMs);
    if (up && owner.state() == QProcess::Running)
        return true;
    fail(name + u" did not come up on the session's bus"_s, logName);
    return false;
}

void KWinSession::fail(const QString &what, const QString &logName)
{
    m_error = what;
    // Each failure replaces the previous message. With a log name, the last 2000 characters of
    // that log are appended.
    if (!logName.isEmpty())
        m_error += u": "_s + fileText(m_dir->file(logName)).right(2000);
}

} // namespace wendlark::test
