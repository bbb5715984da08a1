#pragma once

#include "TestDirs.h"
#include "TestWaits.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace wendlark::test {

// A private X server for the tests that need X11: Xvfb on a free display number (1440x900, 24-bit,
// no TCP), optionally with a window manager (openbox) and a tray host (trayer). Start it before
// the QApplication exists, then useInThisProcess(). It ends exactly the processes it started, by
// pid, and its programs keep their files in a temporary folder, never the user's.
class XServer {
public:
    struct Options {
        bool windowManager = false;
        bool trayHost = false;
    };

    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Returns once each program is ready: Xvfb accepts clients, the window manager announces
    // itself on the root window, the tray host has its window.
    bool start(const Options &options);
    void stop();
    // Starts the tray host, in place of one that runs: with `tint` ("0xRRGGBB") its bar is that
    // colour instead of the theme's. Returns once it has its window.
    bool startTrayHost(const QString &tint = QString());

    QString display() const { return m_display; }
    QString errorString() const { return m_error; }

    // Points this process, and the processes it starts, at the server, with Qt on X11 (the tests'
    // default environment asks for the offscreen platform).
    void useInThisProcess() const;

    // Runs an X client program (xdotool, xprop, ...) on this display; its standard output, or
    // nothing when it failed, exited with an error or outran `timeoutMs` (then it is killed).
    std::optional<QByteArray> run(const QString &program, const QStringList &arguments,
                                  int timeoutMs = waitMs) const;

    // A user's keyboard and pointer on this display, by xdotool: false when it failed.
    bool xdotool(const QStringList &arguments) const;
    bool key(const QString &keys) const;
    // Types `text` at a pace an application reads as typing.
    bool type(const QString &text) const;
    // A warp of the pointer, which no device reports.
    bool moveTo(QPoint p) const;
    // Motion of the XTest device from `from` (where the pointer is) to `to`.
    bool moveByXTest(QPoint from, QPoint to) const;
    bool clickAt(QPoint p, int button = 1) const;
    bool activate(quint64 window) const;

private:
    pid_t spawn(const QStringList &command, const QString &logName, int keepFd = -1);
    bool waitUntil(const QString &program, const QStringList &arguments, const QByteArray &needle,
                   pid_t &process, const QString &what);
    static void end(pid_t &pid);

    std::unique_ptr<TempDir> m_dir;
    QString m_display;
    QString m_error;
    pid_t m_xvfb = -1;
    pid_t m_windowManager = -1;
    pid_t m_trayHost = -1;
};

// The main() of a test that needs X11: a server with `options` for this process, handed to the
// test through `server` while it runs, and the test run under an application of type App.
template<typename App, typename Test>
int runTestOnXServer(int argc, char **argv, const XServer::Options &options, XServer *&server)
{
    XServer x;
    if (!x.start(options)) {
        std::fprintf(stderr, "No X server for the test: %s\n", qPrintable(x.errorString()));
        return 1;
    }
    x.useInThisProcess();
    server = &x;
    App app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace wendlark::test
