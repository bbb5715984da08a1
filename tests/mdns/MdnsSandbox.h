#pragma once

#include "TestDirs.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>

namespace wendlark::test {

// Serves the event loop until `done` holds or `timeoutMs` of real time passed; QTRY counts its
// steps instead, which runs far past the timeout when each check itself takes a while.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// A process started by a test, its stdout kept as lines. Ended by its own pid when dropped.
class Child {
public:
    Child(const QString &program, const QStringList &args, const QProcessEnvironment &env);
    ~Child();

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    void write(const QByteArray &bytes) { m_process.write(bytes); }
    // Every complete line printed so far.
    QStringList lines();
    QString errorText();
    // Waits, serving the event loop, until a line satisfies `match`; returns it, or an empty string
    // when the process ended or `timeoutMs` passed first.
    QString waitForLine(const std::function<bool(const QString &)> &match, int timeoutMs);

private:
    QProcess m_process;
    QByteArray m_out;
};

// A D-Bus daemon configured like a system bus, on a socket in a temporary folder, with a policy
// that lets every local peer own names and talk to every other.
class SystemBus {
public:
    explicit SystemBus(const QString &socketPath);
    QString address() const { return QStringLiteral("unix:path=") + m_socketPath; }
    // Starts it, run through `launcher` (a command prefix such as nsenter), and waits until it
    // listens; false with the reason in `error` otherwise.
    bool start(const QStringList &launcher, QString *error);
    // The process ids of the peers connected to the bus now.
    QList<qint64> peerPids() const;

private:
    TempDir m_configDir;
    QString m_socketPath;
    std::unique_ptr<Child> m_daemon;
};

// A network namespace of its own (with a private mount namespace, so the Avahi daemon's runtime
// folder is its own too) holding one multicast link, a D-Bus system bus and an Avahi daemon that
// publishes only there: nothing it does reaches a real network.
class MdnsSandbox {
public:
    static constexpr const char *linkName = "wlmdns0";

    MdnsSandbox();
    ~MdnsSandbox();

    // Makes the namespace and its link; the reason it cannot otherwise.
    QString makeNamespace();
    QString startBus();
    QString startAvahi();

    // Runs `program` inside the namespace with the sandbox's bus as the system bus.
    std::unique_ptr<Child> run(const QString &program, const QStringList &args) const;

private:
    QStringList launcher() const;
    QProcessEnvironment environment() const;

    TempDir m_dir;
    std::unique_ptr<Child> m_holder;
    std::unique_ptr<SystemBus> m_bus;
    std::unique_ptr<Child> m_avahi;
};

} // namespace wendlark::test
