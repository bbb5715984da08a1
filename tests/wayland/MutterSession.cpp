/*
 * Runs mutter as a Wayland compositor with XWayland, nested in an X server of its own (m_host), on
 * a private D-Bus, inside a temporary folder that holds the runtime folder, the bus socket and the
 * logs. start() goes in order: runtime folder, host X server, dbus-daemon whose first output line
 * is its address, mutter, then a wait until mutter's log names its XWayland display, its cookie
 * and Wayland socket exist, and an X window manager answers. clientEnvironment() hands those
 * values to clients, and input goes through the host X server. stop() ends them in the reverse
 * order.
 */
#include "MutterSession.h"

#include "OwnProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

namespace wendlark::test {

namespace {

using namespace Qt::StringLiterals;

// The bound, 30 seconds, for each wait of start().
constexpr int startMs = 30000;
// Only a name: clients get its full path under the runtime folder.
const QString socketName = u"wayland-m"_s;

} // namespace

bool MutterSession::start()
{
    m_dir = std::make_unique<TempDir>();
    m_runtime = m_dir->file(u"run"_s);
    QDir().mkpath(m_runtime);
    ::chmod(QFile::encodeName(m_runtime).constData(), 0700);
    if (!m_host.start({}))
        return fail(u"no X server to nest mutter in: "_s + m_host.errorString());

    m_bus.setStandardErrorFile(m_dir->file(u"bus.log"_s));
    // --print-address=1 writes the bus's address to standard output, whose first line is read
    // below.
    m_bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s,
                                   u"--address=unix:path="_s + m_dir->file(u"bus"_s)});
    if (!m_bus.waitForStarted(startMs) || !m_bus.waitForReadyRead(startMs))
        return fail(u"dbus-daemon did not start"_s);
    m_busAddress = QString::fromUtf8(m_bus.readLine().trimmed());

    // Built from nothing: of the test's own environment only PATH passes.
    QProcessEnvironment env;
    env.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
    // HOME and the runtime folder are one, so mutter's Xwayland cookie is found there.
    env.insert(u"HOME"_s, m_runtime);
    env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
    env.insert(u"XDG_CONFIG_HOME"_s, m_runtime + u"/.config"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_busAddress);
    env.insert(u"DISPLAY"_s, m_host.display());
    // The nested window, and so the output, at this size.
    env.insert(u"MUTTER_DEBUG_DUMMY_MODE_SPECS"_s, u"%1x%2"_s.arg(outputWidth).arg(outputHeight));
    m_mutter.setProcessEnvironment(env);
    m_mutter.setStandardOutputFile(m_dir->file(u"mutter.log"_s));
    m_mutter.setStandardErrorFile(m_dir->file(u"mutter.log"_s), QIODevice::Append);
    // --nested opens mutter's output as a window on the host X server named by DISPLAY.
    m_mutter.start(u"mutter"_s, {u"--nested"_s, u"--wayland"_s, u"--wayland-display"_s, socketName});
    if (!m_mutter.waitForStarted(startMs))
        return fail(u"mutter could not be started"_s);

    // mutter picks XWayland's display number itself and says which; its cookie lies in the
    // runtime folder.
    static const QRegularExpression displayLine(u"Using public X11 display (:\\d+)"_s);
    const bool up = QTest::qWaitFor(
        [&] {
        // An exited mutter ends the wait at once; the state check after it turns that into a
        // failure.
        if (m_mutter.state() != QProcess::Running)
            return true;
        const QRegularExpressionMatch match = displayLine.match(log());
        const QStringList cookies = QDir(m_runtime).entryList({u".mutter-Xwaylandauth.*"_s},
                                                              QDir::Files | QDir::Hidden);
        // All three must exist before the probe is worth running.
        if (!match.hasMatch() || cookies.isEmpty() || !QFile::exists(m_runtime + u'/' + socketName))
            return false;
        m_xwaylandDisplay = match.captured(1);
        m_xauthority = m_runtime + u'/' + cookies.first();
        QProcess probe;
        probe.setProcessEnvironment(clientEnvironment(QProcessEnvironment::systemEnvironment()));
        probe.start(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s});
        // xprop reads the EWMH check property on XWayland's root window; a window id there means a
        // window manager answers.
        return probe.waitForFinished(startMs) && probe.exitCode() == 0
            && probe.readAllStandardOutput().contains("window id");
        },
        startMs);
    // Only the log's last 2000 characters go into the error.
    if (!up || m_mutter.state() != QProcess::Running)
        return fail(u"mutter did not come up: "_s + log().right(2000));
    return true;
}

void MutterSession::stop()
{
    // The reverse of start's order.
    endProcess(m_mutter);
    endProcess(m_bus);
    m_host.stop();
}

QProcessEnvironment MutterSession::clientEnvironment(QProcessEnvironment base) const
{
    base.insert(u"WAYLAND_DISPLAY"_s, m_runtime + u'/' + socketName);
    // Empty until start() found XWayland's display and cookie.
    base.insert(u"DISPLAY"_s, m_xwaylandDisplay);
    base.insert(u"XAUTHORITY"_s, m_xauthority);
    base.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_busAddress);
    base.insert(u"XDG_CURRENT_DESKTOP"_s, u"GNOME"_s);
    base.insert(u"XDG_SESSION_TYPE"_s, u"wayland"_s);
    // Dropped so each client picks its platform itself.
    base.remove(u"QT_QPA_PLATFORM"_s);
    return base;
}

QString MutterSession::log() const
{
    // Empty before start() made the folder.
    return m_dir ? fileText(m_dir->file(u"mutter.log"_s)) : QString();
}

bool MutterSession::pointerTo(QPoint p) const
{
    // Input goes through m_host, the X server mutter is nested in, not through mutter.
    return m_host.moveTo(p);
}

bool MutterSession::clickAt(QPoint p) const
{
    return m_host.clickAt(p);
}

bool MutterSession::key(const QString &keys) const
{
    return m_host.key(keys);
}

bool MutterSession::type(const QString &text) const
{
    return m_host.type(text);
}

bool MutterSession::fail(const QString &what)
{
    // Returns false so start() can end with `return fail(...)`.
    m_error = what;
    return false;
}

} // namespace wendlark::test
