/*
 * Starts a peer program with the window geometry as four arguments (x, y, width, height) and keeps
 * each line it prints on stdout in a list. Every query scans that list, so the answers cover
 * everything the peer has said since start.
 */
#include "PeerWindow.h"

#include <QTest>

#include <algorithm>

namespace wendlark::test {

bool PeerWindow::start(const QString &program, const QRect &geometry, int timeoutMs)
{
    // Connected before the program starts so no early output is missed; lines are never dropped,
    // so counts only grow.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
        // A partial line stays buffered until a later signal completes it.
        while (m_process.canReadLine())
            m_lines.append(m_process.readLine().trimmed());
    });
    m_process.start(program, {QString::number(geometry.x()), QString::number(geometry.y()),
                              QString::number(geometry.width()), QString::number(geometry.height())});
    // qWaitFor runs the event loop, which is what lets the slot above collect the "ready " line;
    // on timeout the process is left running.
    return QTest::qWaitFor([this] { return id() != 0; }, timeoutMs);
}

void PeerWindow::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished();
}

quint64 PeerWindow::id() const
{
    for (const QByteArray &line : m_lines) {
        // The first "ready " line wins; for "ready 4194305" the id is 4194305.
        if (line.startsWith("ready "))
            return line.mid(6).toULongLong();
    }
    return 0;
}

int PeerWindow::keyCount() const
{
    return int(std::count_if(m_lines.cbegin(), m_lines.cend(),
                             [](const QByteArray &line) { return line.startsWith("key "); }));
}

} // namespace wendlark::test
