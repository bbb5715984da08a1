#include "AppRig.h"

#include <csignal>

namespace wendlark::test {

namespace {

constexpr int exitWaitMs = 15000;

} // namespace

AppRig::AppRig(XServer &server, QString appPath, QString daemonPath)
    : app(server)
    , m_appPath(std::move(appPath))
    , m_daemonPath(std::move(daemonPath))
{
    m_daemonStarted = daemon.start(socket(), dir.file(QStringLiteral("d.log")));
}

AppRig::~AppRig()
{
    if (app.isRunning())
        app.terminate(exitWaitMs);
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

} // namespace wendlark::test
