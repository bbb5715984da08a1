#pragma once

#include "TestDirs.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

namespace wendlark::test {

class XServer;

// A private weston (10) with XWayland, on its X11 backend nested in the test's Xvfb: its one
// 1280x800 output is a window at the X server's origin, so keys and clicks made on that X server
// (xdotool) reach weston as its seat's keyboard and pointer, and the X server's screen shows what
// weston draws. No layer-shell: a client that needs X11 runs through XWayland. Its own runtime
// folder, no screen lock. It ends exactly the process it started, by pid.
class WestonSession {
public:
    static constexpr int outputWidth = 1280;
    static constexpr int outputHeight = 800;

    WestonSession() = default;
    ~WestonSession() { stop(); }
    WestonSession(const WestonSession &) = delete;
    WestonSession &operator=(const WestonSession &) = delete;

    // Returns once weston serves its Wayland socket and has said where its XWayland listens.
    bool start(const XServer &host);
    void stop();
    QString errorString() const { return m_error; }

    // For a client of this session: its Wayland display (the socket's full path), its XWayland
    // display, no Qt platform named (as a session leaves it) and no session bus.
    QProcessEnvironment clientEnvironment(QProcessEnvironment base) const;
    QString waylandDisplay() const { return m_runtime + QStringLiteral("/wayland-1"); }
    QString xwaylandDisplay() const { return m_xwayland; }

private:
    std::unique_ptr<TempDir> m_dir;
    QString m_runtime;
    QString m_xwayland;
    QProcess m_weston;
    QString m_error;
};

} // namespace wendlark::test
