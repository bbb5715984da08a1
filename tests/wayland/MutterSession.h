#pragma once

#include "TestDirs.h"
#include "XServer.h"

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace wendlark::test {

// A private GNOME compositor for the tests: mutter nested in an Xvfb of its own (one 1280x800
// output in a window of the same size at the Xvfb's origin), with XWayland, a private session
// D-Bus and runtime folder. mutter's nested backend takes its pointer and keyboard from the Xvfb
// it runs in (no window manager there: the keyboard follows the pointer, which stays over
// mutter's window), so xdotool there is a user's hand on mutter's seat: it reaches native Wayland
// clients and X clients alike, unlike XTest inside XWayland, which only X clients see. It ends
// exactly the processes it started, by pid.
class MutterSession {
public:
    static constexpr int outputWidth = 1280;
    static constexpr int outputHeight = 800;

    MutterSession() = default;
    ~MutterSession() { stop(); }
    MutterSession(const MutterSession &) = delete;
    MutterSession &operator=(const MutterSession &) = delete;

    // Returns once mutter serves Wayland clients and its XWayland accepts X clients.
    bool start();
    void stop();
    QString errorString() const { return m_error; }

    // For a client of this session as GNOME starts it: its Wayland display (full path), XWayland's
    // display and cookie, the session's bus and desktop name. Qt picks its platform itself.
    QProcessEnvironment clientEnvironment(QProcessEnvironment base) const;
    // What mutter logged so far, for a failure's reader.
    QString log() const;

    // The user's hand on mutter's seat (output coordinates).
    bool pointerTo(QPoint p) const;
    bool clickAt(QPoint p) const;
    bool key(const QString &keys) const;
    // One key at a time, as a user types.
    bool type(const QString &text) const;

private:
    bool fail(const QString &what);

    std::unique_ptr<TempDir> m_dir;
    XServer m_host;
    QString m_runtime;
    QString m_busAddress;
    QString m_xwaylandDisplay;
    QString m_xauthority;
    QProcess m_bus;
    QProcess m_mutter;
    QString m_error;
};

} // namespace wendlark::test
