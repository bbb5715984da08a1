#pragma once

#include "AppProcess.h"
#include "DaemonProcess.h"
#include "TestDirs.h"

#include <QProcessEnvironment>

namespace wendlark::test {

class XServer;

// One test's real application on a daemon of its own: a temporary folder that holds the daemon's
// socket and log, the settings folder and the home; the daemon started on that socket; and the
// application, not yet started. Going, it ends the application and the daemon, each by pid.
class AppRig {
public:
    AppRig(XServer &server, QString appPath, QString daemonPath);
    ~AppRig();
    AppRig(const AppRig &) = delete;
    AppRig &operator=(const AppRig &) = delete;

    bool daemonStarted() const { return m_daemonStarted; }
    QString socket() const { return dir.file(QStringLiteral("s.sock")); }
    QString settingsDir() const { return dir.file(QStringLiteral("config")); }
    // The application on the rig's daemon, settings folder and home.
    AppProcess::Options options() const;

    // The environment a request of the command line (`--list-tabs`, ...) runs in beside the
    // rig's application, with a runtime folder of its own as a desktop session gives one: without
    // it Qt says so on the error output, which is the request's answer.
    QProcessEnvironment requestEnvironment(const XServer &server) const;

    // Before the launch: the settings say phone access is on, as a user who switched it on left
    // them, so the application's phone server starts with it.
    void turnPhoneAccessOn() const;

    struct PhonePort {
        quint16 port = 0;
        QByteArray token;
    };
    // The app's phone port on loopback, from its log, and the token, from its settings; port 0
    // when the server has not started within the wait.
    PhonePort phonePort(int timeoutMs) const;

    TempDir dir;
    DaemonProcess daemon;
    AppProcess app;

private:
    QString m_appPath;
    QString m_daemonPath;
    bool m_daemonStarted = false;
};

} // namespace wendlark::test
