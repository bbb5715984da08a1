/*
 * Runs the processes an mDNS test needs, each under a `Child` that keeps its stdout as lines.
 * `waitUntil` and `Child::waitForLine` poll with a bounded pause while serving the event loop.
 * `SystemBus` writes a permissive bus configuration, starts dbus-daemon and asks it which process
 * ids are connected. `MdnsSandbox` must be driven in order: `makeNamespace` first, since every
 * later command enters the namespace through the holder's pid, then `startBus`, `startAvahi` and
 * `run`. The bus socket path in `m_dir` is shared by `startBus` and `environment`.
 */
#include "MdnsSandbox.h"

#include "OwnProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace wendlark::test {

namespace {

// Ample for a local daemon to print its first line, even on a loaded machine.
constexpr int startTimeoutMs = 10000;

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // Opening with WriteOnly truncates an existing file, and a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // `done` is checked before the deadline, so a condition that already holds returns true even
    // with a zero timeout.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // The 50 ms pause is served through the event loop, so queued signals and process output
        // still arrive during the wait.
        QTest::qWait(50);
    }
    return true;
}

Child::Child(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    m_process.setProcessEnvironment(env);
    m_process.start(program, args);
    // A failed start is not reported here; `isRunning` is then false and `waitForLine` returns an
    // empty string at once.
    m_process.waitForStarted();
}

Child::~Child()
{
    endProcess(m_process, 2000);
}

QStringList Child::lines()
{
    // `m_out` only grows, so each call returns every complete line since start, not just new ones.
    m_out += m_process.readAllStandardOutput();
    QStringList result = QString::fromUtf8(m_out).split(QLatin1Char('\n'));
    // For example, "a\nb\nc" splits into a, b and c and drops c, while "a\nb\n" drops the trailing
    // empty part; an empty buffer yields no lines.
    result.removeLast(); // the unfinished line, or the empty text after the last newline
    return result;
}

QString Child::errorText()
{
    // Reading consumes stderr, so a second call sees only text written after the first.
    return QString::fromUtf8(m_process.readAllStandardError()).trimmed();
}

QString Child::waitForLine(const std::function<bool(const QString &)> &match, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Lines printed before the call can match too, because every round rescans the whole
        // output.
        for (const QString &line : lines())
            if (match(line))
                return line;
        // Output is checked before the running state, so a line from a process that already exited
        // is still found.
        if (!isRunning() || deadline.hasExpired())
            return QString();
        // Each wait lasts at most 100 ms so the deadline is checked again soon after it passes.
        m_process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 100)));
        QCoreApplication::processEvents();
    }
}

SystemBus::SystemBus(const QString &socketPath) : m_socketPath(socketPath)
{
}

bool SystemBus::start(const QStringList &launcher, QString *error)
{
    const QString config = m_configDir.file(QStringLiteral("system.conf"));
    const QByteArray text = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                            "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/"
                            "busconfig.dtd\">\n"
                            "<busconfig>\n"
                            "  <type>system</type>\n"
                            "  <listen>unix:path="
                          + QFile::encodeName(m_socketPath)
                          + "</listen>\n"
                            "  <auth>EXTERNAL</auth>\n"
                            "  <policy context=\"default\">\n"
                            "    <allow user=\"*\"/>\n"
                            "    <allow own=\"*\"/>\n"
                            "    <allow send_destination=\"*\"/>\n"
                            "    <allow receive_sender=\"*\"/>\n"
                            "  </policy>\n"
                            "</busconfig>\n";
    if (!writeFile(config, text)) {
        *error = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    QStringList command = launcher;
    // `--print-address=1` has the daemon print its address on stdout once it listens, so any first
    // line means it is ready.
    command << QStringLiteral("dbus-daemon") << QStringLiteral("--nofork")
            << QStringLiteral("--nopidfile") << QStringLiteral("--config-file=") + config
            << QStringLiteral("--print-address=1");
    // QProcess takes the program apart from its arguments; with an empty launcher the program is
    // dbus-daemon itself.
    const QString program = command.takeFirst();
    m_daemon = std::make_unique<Child>(program, command, QProcessEnvironment::systemEnvironment());
    if (m_daemon->waitForLine([](const QString &) { return true; }, startTimeoutMs).isEmpty()) {
        *error = QStringLiteral("dbus-daemon did not start: ") + m_daemon->errorText();
        return false;
    }
    return true;
}

QList<qint64> SystemBus::peerPids() const
{
    const auto call = [this](const QStringList &tail) {
        // dbus-send runs directly rather than through a launcher, so the bus socket must be
        // reachable from this process's namespaces.
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
                   QStringList{QStringLiteral("--bus=") + address(), QStringLiteral("--print-reply"),
                               QStringLiteral("--dest=org.freedesktop.DBus"),
                               QStringLiteral("/org/freedesktop/DBus")}
                       + tail);
        send.waitForFinished();
        return QString::fromUtf8(send.readAllStandardOutput());
    };
    QList<qint64> pids;
    // Only unique names, which start with ':', are matched; well-known names are skipped.
    static const QRegularExpression uniqueName(QStringLiteral("string \"(:[^\"]+)\""));
    static const QRegularExpression pid(QStringLiteral("uint32 (\\d+)"));
    const QString names = call({QStringLiteral("org.freedesktop.DBus.ListNames")});
    for (const auto &name : uniqueName.globalMatch(names)) {
        const QString reply = call({QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                                    QStringLiteral("string:") + name.captured(1)});
        // A peer that leaves between the two calls gets no uint32 in its reply and is simply left
        // out.
        if (const auto m = pid.match(reply); m.hasMatch())
            pids << m.captured(1).toLongLong();
    }
    return pids;
}

MdnsSandbox::MdnsSandbox() = default;
MdnsSandbox::~MdnsSandbox() = default;

QString MdnsSandbox::makeNamespace()
{
    // The holder keeps the namespaces alive and takes them along when it ends: nothing is named
    // globally, so a crashed test leaves nothing behind. A kernel without the dummy driver gets a
    // pair of virtual Ethernet ends instead; both stay inside the namespace. /run is private here,
    // so the Avahi daemon's pid file cannot meet the machine's own daemon.
    const QString script = QStringLiteral(
                               "set -e\n"
                               "ip link set lo up\n"
                               "ip link add %1 type dummy 2>/dev/null"
                               " || { ip link add %1 type veth peer name %1p && ip link set %1p up; }\n"
                               "ip link set %1 multicast on\n"
                               "ip addr add 192.0.2.1/24 dev %1\n"
                               "ip link set %1 up\n"
                               "mount -t tmpfs tmpfs /run\n"
                               "mkdir /run/avahi-daemon\n"
                               "echo ready\n"
                               "exec sleep infinity\n")
                               .arg(QLatin1String(linkName));
    m_holder = std::make_unique<Child>(QStringLiteral("unshare"),
                                       QStringList{QStringLiteral("--net"), QStringLiteral("--mount"),
                                                   QStringLiteral("--propagation"),
                                                   QStringLiteral("private"), QStringLiteral("--"),
                                                   QStringLiteral("sh"), QStringLiteral("-c"), script},
                                       QProcessEnvironment::systemEnvironment());
    // With `set -e`, any failing setup step ends the shell before it prints "ready", so the wait
    // ends empty and the stderr text explains why; on success an empty string is returned.
    if (m_holder
            ->waitForLine([](const QString &l) { return l == QLatin1String("ready"); }, startTimeoutMs)
            .isEmpty())
        return QStringLiteral("cannot make a network namespace with a multicast link: ")
             + m_holder->errorText();
    return QString();
}

QString MdnsSandbox::startBus()
{
    // This socket path must match the one `environment` puts in DBUS_SYSTEM_BUS_ADDRESS, or the
    // children will not find the bus.
    m_bus = std::make_unique<SystemBus>(m_dir.file(QStringLiteral("bus")));
    QString error;
    return m_bus->start(launcher(), &error) ? QString() : error;
}

QString MdnsSandbox::startAvahi()
{
    const QString config = m_dir.file(QStringLiteral("avahi-daemon.conf"));
    // `allow-interfaces` keeps the daemon on the namespace's link alone, and `enable-dbus` has it
    // serve the sandbox bus that `environment` names.
    const QByteArray text = "[server]\n"
                            "host-name=wendlark-sandbox\n"
                            "use-ipv4=yes\n"
                            "use-ipv6=no\n"
                            "allow-interfaces="
                          + QByteArray(linkName)
                          + "\n"
                            "enable-dbus=yes\n"
                            "[wide-area]\n"
                            "enable-wide-area=no\n"
                            "[publish]\n"
                            "disable-publishing=no\n"
                            "publish-hinfo=no\n"
                            "publish-workstation=no\n";
    if (!writeFile(config, text))
        return QStringLiteral("cannot write the Avahi configuration");
    QStringList command = launcher();
    command << QStringLiteral("avahi-daemon") << QStringLiteral("--file=") + config
            << QStringLiteral("--no-drop-root") << QStringLiteral("--no-chroot")
            << QStringLiteral("--no-rlimits") << QStringLiteral("--no-proc-title");
    const QString program = command.takeFirst();
    m_avahi = std::make_unique<Child>(program, command, environment());
    // Only a process that has already ended is caught here; readiness shows later in what the
    // advertisers print.
    return m_avahi->isRunning() ? QString()
                                : QStringLiteral("avahi-daemon did not start: ") + m_avahi->errorText();
}

std::unique_ptr<Child> MdnsSandbox::run(const QString &program, const QStringList &args) const
{
    // `launcher` reads the holder's pid, so this is valid only after `makeNamespace` has
    // succeeded.
    QStringList command = launcher();
    command << program << args;
    const QString first = command.takeFirst();
    return std::make_unique<Child>(first, command, environment());
}

QStringList MdnsSandbox::launcher() const
{
    // exec in the holder's script keeps the same process, so this pid names the namespaces for as
    // long as the holder runs.
    return {QStringLiteral("nsenter"), QStringLiteral("--target"), QString::number(m_holder->pid()),
            QStringLiteral("--net"),   QStringLiteral("--mount"),  QStringLiteral("--")};
}

QProcessEnvironment MdnsSandbox::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The address is set even before the bus exists; children started early simply find no socket
    // until `startBus` has run.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + m_dir.file(QStringLiteral("bus")));
    return env;
}

} // namespace wendlark::test
