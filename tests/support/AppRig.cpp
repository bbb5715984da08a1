/*
 * Sets up one test's rig: the constructor starts the daemon at once on the temporary folder's
 * socket, while the application waits until the test launches it with options(). options() names
 * that socket, the settings folder and the folder as home. turnPhoneAccessOn, before the launch,
 * and phonePort, after it, share one INI file under settingsDir(), and phonePort also reads
 * app.log from the same folder. The destructor ends the application before the daemon.
 */
#include "AppRig.h"

#include "TestWaits.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <csignal>

namespace wendlark::test {

AppRig::AppRig(XServer &server, QString appPath, QString daemonPath)
    : app(server)
    , m_appPath(std::move(appPath))
    , m_daemonPath(std::move(daemonPath))
{
    // A failed start is recorded, not thrown, so a test checks daemonStarted() before going on;
    // the daemon's output goes to d.log.
    m_daemonStarted = daemon.start(socket(), dir.file(QStringLiteral("d.log")));
}

AppRig::~AppRig()
{
    if (app.isRunning())
        app.terminate(waitMs);
    if (daemon.isRunning())
        daemon.stop(SIGTERM);
}

AppProcess::Options AppRig::options() const
{
    AppProcess::Options o;
    o.appPath = m_appPath;
    o.daemonPath = m_daemonPath;
    o.socketPath = socket();
    o.settingsDir = settingsDir();
    o.home = dir.path();
    return o;
}

QProcessEnvironment AppRig::requestEnvironment(const XServer &server) const
{
    QProcessEnvironment environment = AppProcess::environment(server, options());
    const QString runtime = dir.file(QStringLiteral("runtime"));
    // mkpath does nothing when the folder already exists; the permissions are then set to
    // owner-only either way.
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return environment;
}

void AppRig::turnPhoneAccessOn() const
{
    QSettings settings(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Wendlark.phoneOnNetwork"), true);
}

AppRig::PhonePort AppRig::phonePort(int timeoutMs) const
{
    // The pattern is static, so it is compiled once; capture 1 is the decimal port, so "Remote
    // server started on port 40123" gives 40123.
    static const QRegularExpression started(QStringLiteral("Remote server started on port (\\d+)"));
    QRegularExpressionMatch match;
    if (!QTest::qWaitFor(
            [&] {
        match = started.match(fileText(dir.file(QStringLiteral("app.log"))));
        return match.hasMatch();
            },
            timeoutMs))
        return {};
    const QSettings settings(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat);
    return {quint16(match.captured(1).toUInt()),
            settings.value(QStringLiteral("Wendlark.remoteToken")).toString().toLatin1()};
}

} // namespace wendlark::test
