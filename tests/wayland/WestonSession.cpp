/*
 * Starts a private weston on its X11 backend inside a given X server, with XWayland, and ends it
 * again. start() builds a fresh runtime folder and a minimal environment, launches weston, then
 * polls weston's log until XWayland's display is named and the Wayland socket exists.
 * clientEnvironment() reads the runtime folder and the display found by start(), so it is only
 * meaningful after start() succeeds. The process is owned here and ended by stop(), also from the
 * destructor.
 */
#include "WestonSession.h"

#include "OwnProcess.h"
#include "XServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

namespace wendlark::test {

namespace {

// Up to 20 s for weston to launch, and again for its socket and XWayland to appear.
constexpr int startMs = 20000;
// Up to 10 s for weston to end when stopped.
constexpr int stopMs = 10000;

} // namespace

bool WestonSession::start(const XServer &host)
{
    m_dir = std::make_unique<TempDir>();
    m_runtime = m_dir->file(QStringLiteral("run"));
    // The runtime folder is then restricted to its owner (0700), as XDG_RUNTIME_DIR must be.
    QDir().mkpath(m_runtime);
    ::chmod(QFile::encodeName(m_runtime).constData(), 0700);
    const QString log = m_dir->file(QStringLiteral("weston.log"));

    // Built from scratch: weston sees only PATH, HOME, the runtime folder and DISPLAY, so no
    // Wayland or bus variable of the test process reaches it.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), m_runtime);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(QStringLiteral("DISPLAY"), host.display());
    m_weston.setProcessEnvironment(env);
    // Standard output and standard error share weston.out; error is appended so neither overwrites
    // the other.
    m_weston.setStandardOutputFile(m_dir->file(QStringLiteral("weston.out")));
    m_weston.setStandardErrorFile(m_dir->file(QStringLiteral("weston.out")), QIODevice::Append);
    // Pixman: no GPU in the tests. No idle time: the desktop shell would lock the screen.
    m_weston.start(QStringLiteral("weston"),
                   {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"),
                    QStringLiteral("--xwayland"), QStringLiteral("--socket=wayland-1"),
                    QStringLiteral("--width=%1").arg(outputWidth),
                    QStringLiteral("--height=%1").arg(outputHeight), QStringLiteral("--idle-time=0"),
                    QStringLiteral("--log=") + log});
    // This only shows the process launched, not that it serves clients.
    if (!m_weston.waitForStarted(startMs)) {
        m_error = QStringLiteral("weston could not be started");
        return false;
    }
    // XWayland starts when its first client connects; weston names its display at once.
    static const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    // Polled every pass: a log line such as "xserver listening on display :1" sets m_xwayland to
    // ":1", and success also needs the socket file under the runtime folder.
    const bool up = QTest::qWaitFor(
        [&] {
        const QRegularExpressionMatch match = listening.match(fileText(log));
        if (match.hasMatch())
            m_xwayland = match.captured(1);
        return !m_xwayland.isEmpty() && QFile::exists(waylandDisplay());
        },
        startMs);
    // The error keeps both the log and weston.out, and weston is ended so no half-started
    // compositor is left running.
    if (!up) {
        m_error = QStringLiteral("weston did not come up: ") + fileText(log)
                + fileText(m_dir->file(QStringLiteral("weston.out")));
        stop();
    }
    return up;
}

void WestonSession::stop()
{
    // Ends m_weston, allowing up to stopMs.
    endProcess(m_weston, stopMs);
}

QProcessEnvironment WestonSession::clientEnvironment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay());
    base.insert(QStringLiteral("DISPLAY"), m_xwayland);
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    // With no platform named, Qt picks Wayland or X11 itself from the variables above.
    base.remove(QStringLiteral("QT_QPA_PLATFORM"));
    base.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return base;
}

} // namespace wendlark::test
