#pragma once

#include "TestDirs.h"

#include <QDBusConnection>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace wendlark::test {

// A private headless KWin (1280x800 virtual outputs, one unless told) with a D-Bus of its own,
// where it serves its global shortcuts and screenshots, and, on request, the desktop portal with
// its KDE backend.
// The installed kwin_wayland carries a file capability that a container may refuse to exec, so a
// copy (which drops it) runs from the session's folder. As root, KWin and the clients it must
// trust (its fake input is offered only to a process whose program it can read) run as nobody
// with a runtime folder that user owns. It ends exactly the processes it started, by pid.
class KWinSession {
public:
    static constexpr int outputWidth = 1280;
    static constexpr int outputHeight = 800;

    KWinSession() = default;
    ~KWinSession() { stop(); }
    KWinSession(const KWinSession &) = delete;
    KWinSession &operator=(const KWinSession &) = delete;

    // Where kwin_wayland is installed; empty when it is not.
    static QString installedKWin();

    // Outputs of outputWidth x outputHeight side by side, from the left, for the next start.
    void setOutputCount(int count) { m_outputCount = count; }

    // Returns once KWin serves its shortcuts on the session's bus. `windowRules` is KWin's own
    // window rules file (kwinrulesrc), read as it starts.
    bool start(const QByteArray &windowRules = QByteArray());
    // The portal and its KDE backend on the session's bus, started with KWin's display.
    bool startPortal();
    void stop();
    QString errorString() const { return m_error; }

    // `command` as the user KWin runs as.
    static QStringList asKWinUser(const QStringList &command);
    // Gives `path` to that user.
    static bool giveToKWinUser(const QString &path);

    // For a client of this session: its Wayland display (full path), Qt on Wayland, its bus, no X
    // display.
    QProcessEnvironment clientEnvironment(QProcessEnvironment base) const;
    QString busAddress() const { return m_busAddress; }
    // A connection of the test's own to the session's bus.
    QDBusConnection bus() const;
    // What the output shows now, from KWin's own screenshot interface; null when it failed.
    QImage screenshot() const;
    // What the portal asked the desktop to open (xdg-open's arguments), a line each.
    QStringList openedByPortal() const;

private:
    bool startProcess(QProcess &process, const QStringList &command, const QProcessEnvironment &env,
                      const QString &logName);
    bool waitForName(const QString &name, const QProcess &owner, const QString &logName);
    void fail(const QString &what, const QString &logName = QString());

    std::unique_ptr<TempDir> m_dir;
    QString m_runtime;
    QString m_busAddress;
    QProcess m_bus;
    QProcess m_kwin;
    QProcess m_portalBackend;
    QProcess m_portal;
    QString m_error;
    int m_outputCount = 1;
};

} // namespace wendlark::test
