#pragma once

#include "TestDirs.h"

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace wendlark::test {

// A private headless sway for the Wayland tests: one 1280x800 output, no XWayland, its own runtime
// folder and configuration. Sway refuses to run as root, so as root it runs as nobody (setpriv)
// with a runtime folder that user owns; the tests' clients, as root, still reach its sockets. It
// ends exactly the process it started, by pid.
class SwayServer {
public:
    static constexpr int outputWidth = 1280;
    static constexpr int outputHeight = 800;

    SwayServer() = default;
    ~SwayServer() { stop(); }
    SwayServer(const SwayServer &) = delete;
    SwayServer &operator=(const SwayServer &) = delete;

    // `config` is added to the base configuration. Returns once sway answers on its IPC socket.
    bool start(const QString &config = QString());
    void stop();
    QString errorString() const { return m_error; }

    // `command` as the user sway runs as: the application then reaches it, and sway's `exec` it.
    static QStringList asSwayUser(const QStringList &command);
    // Gives `path` to that user.
    static bool giveToSwayUser(const QString &path);

    // For a client on this compositor: WAYLAND_DISPLAY (the socket's full path) and Qt on Wayland,
    // without any X display.
    QProcessEnvironment clientEnvironment(QProcessEnvironment base) const;
    // swaymsg with `arguments`; its output, or nothing when it failed.
    std::optional<QByteArray> swaymsg(const QStringList &arguments) const;
    // What the output shows now (grim); a null image when it failed.
    QImage screenshot() const;

private:
    std::unique_ptr<TempDir> m_dir;
    QString m_runtime;
    QString m_ipcSocket;
    QProcess m_sway;
    QString m_error;
};

} // namespace wendlark::test
