#pragma once

#include <QList>
#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace wendlark::test {

class XServer;

// The real application, started by a test on an X server of its own, against a socket, a
// settings folder and a daemon program of the test's own; ended by the test (SIGTERM or SIGKILL).
// Its tabs' shells run without the user's start-up files.
class AppProcess {
public:
    struct Options {
        QString appPath;
        QString daemonPath;
        QString socketPath;
        // Takes the place of the XDG config folder: the settings file and the autostart entry.
        QString settingsDir;
        // HOME of the application and of its shells.
        QString home;
        // Added to the application's environment, which its shells inherit.
        QMap<QString, QString> environment;
        // Where its error output (its log) goes instead of the test's own; none keeps it there.
        QString errorOutputFile;
        // Its command line, after the program.
        QStringList arguments;
    };

    explicit AppProcess(const XServer &server) : m_server(server) {}
    ~AppProcess();
    AppProcess(const AppProcess &) = delete;
    AppProcess &operator=(const AppProcess &) = delete;

    // The settings file that the application keeps in `settingsDir`.
    static QString settingsFile(const QString &settingsDir);

    // Where the pointer rests while it starts: clear of the pill, the panel's first place and the
    // tray.
    static constexpr QPoint pointerAway{900, 600};
    // The panel at its collapsed size, docked at a side or at the top.
    static bool isPill(const QRect &g);
    // Any size from the smallest stored one up: a size restored from the settings is kept within
    // the limits, the first start's is the declared default.
    static bool isExpanded(const QRect &g);

    // What the application started with `options` on `server` runs with, for a start of the
    // command line in its place.
    static QProcessEnvironment environment(const XServer &server, const Options &options);

    bool start(const Options &options, int timeoutMs);
    // This process's children that run `program`. With the test a child subreaper
    // (PR_SET_CHILD_SUBREAPER), an instance that a start of the command line launched apart is one
    // as soon as that start has ended.
    static QList<qint64> childrenRunning(const QString &program);
    // Takes on the instance with `pid` that a start of the command line launched apart and that
    // became this process's child when that start ended (the test is a child subreaper), so it is
    // watched and ended as one this started.
    void adopt(qint64 pid) { m_adopted = pid; }
    // Starts it with the pointer resting away from it and waits for its pill, which appears once
    // the splash has ended.
    bool launch(const Options &options, int timeoutMs);
    // SIGKILL, as a crash ends it: nothing of its own runs.
    void kill();
    // SIGTERM, as the session's end does; true when it exited with 0 in time.
    bool terminate(int timeoutMs);
    // True when it exits by itself with 0 in time, as after Quit.
    bool waitForExit(int timeoutMs);
    qint64 pid() const { return m_adopted > 0 ? m_adopted : m_process.processId(); }
    bool isRunning() const;

    // The application's windows that are viewable now, with their frames on the screen.
    QList<std::pair<quint64, QRect>> windows() const;
    // The frame of `window` on the screen; empty when it is not viewable.
    QRect geometryOf(quint64 window) const;
    // Waits for the pill (the panel window at its collapsed size) and returns the panel window.
    quint64 waitForPill(int timeoutMs);
    quint64 panel() const { return m_panel; }
    QRect panelGeometry() const { return m_panel ? geometryOf(m_panel) : QRect(); }
    // Opens the panel as a user does, by moving the pointer onto the pill once it is there, and
    // waits until it holds the keyboard: a key typed before would reach the window that had it.
    // The panel then holds the pointer, so it stays open.
    bool openPanel(int timeoutMs);
    // The X server's keyboard focus is the panel window.
    bool panelHoldsKeyboard() const;
    // The first of its windows other than the panel whose frame `fits`; empty when none is up.
    QRect findWindow(const std::function<bool(const QRect &)> &fits) const;
    // Opens the tray item's menu with the pointer's other button, as a user does.
    bool openTrayMenu(int timeoutMs);
    bool trayMenuShown() const;
    // Types `command` and Return until `done` holds: keys typed before a tab's shell is attached
    // (or before a restored tab is back in its directory) do not do what they should, so an
    // attempt may have to be repeated.
    bool typeUntil(const QString &command, const std::function<bool()> &done) const;

private:
    const XServer &m_server;
    QProcess m_process;
    quint64 m_panel = 0;
    qint64 m_adopted = 0;
};

} // namespace wendlark::test
