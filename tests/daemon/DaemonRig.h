#pragma once

#include "DaemonProcess.h"
#include "TestDirs.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace wendlark::test {

// One test's real daemon: a temporary folder that holds its socket, its log and its shells' home,
// and the daemon on that socket. Going, it shows the daemon's log when the test failed, then ends
// the daemon by pid and removes the folder.
class DaemonRig {
public:
    enum class Start { Now, Later };

    explicit DaemonRig(Start when = Start::Now);
    ~DaemonRig();
    DaemonRig(const DaemonRig &) = delete;
    DaemonRig &operator=(const DaemonRig &) = delete;

    // The folder exists and, when started at once, the daemon accepts connections.
    bool isReady() const { return m_ready; }
    // Starts the daemon through `wrapper` (prlimit, say), logging to the rig's log; on the rig's
    // socket, or on `socketPath` where a test starts it on a path of its own.
    bool start(const QStringList &wrapper = {}, const QString &socketPath = {});

    QString socket() const { return dir.file(QStringLiteral("d.sock")); }
    QString logPath() const { return dir.file(QStringLiteral("d.log")); }
    QString home() const { return dir.path(); }
    // What the rig's shells get: /bin/sh at the rig's home.
    QMap<QString, QString> environment() const;
    // Connects if need be, creates the session and waits until its shell answers.
    bool create(DaemonConnection &connection, const QString &id) const;

    TempDir dir;
    DaemonProcess daemon;

private:
    bool m_ready = false;
};

} // namespace wendlark::test
