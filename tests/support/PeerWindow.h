#pragma once

#include "TestWaits.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>

namespace wendlark::test {

// A window of another application (the wendlark_x11_peer program, in a process of its own) that
// reports the keys, clicks and focus that reach it, one line each.
class PeerWindow {
public:
    PeerWindow() = default;
    ~PeerWindow() { stop(); }
    PeerWindow(const PeerWindow &) = delete;
    PeerWindow &operator=(const PeerWindow &) = delete;

    // Starts `program` with the window at `geometry` and waits until it is mapped.
    bool start(const QString &program, const QRect &geometry, int timeoutMs = waitMs);
    void stop();

    // The X11 window id, 0 until the window is up.
    quint64 id() const;
    // How often the peer reported exactly `line`.
    int count(const QByteArray &line) const { return int(m_lines.count(line)); }
    // How many keys of any kind reached it.
    int keyCount() const;
    static QByteArray keyLine(int key) { return "key " + QByteArray::number(key); }

private:
    QProcess m_process;
    QList<QByteArray> m_lines;
};

} // namespace wendlark::test
