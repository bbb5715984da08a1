#include "DaemonRig.h"

#include "Transcript.h"

#include <QFile>
#include <QTest>

namespace wendlark::test {

namespace {

// Enough to show what went wrong without burying the test's own output under a flood's log.
constexpr qint64 shownLogBytes = 64 * 1024;

} // namespace

DaemonRig::DaemonRig(Start when)
{
    m_ready = dir.isValid() && (when == Start::Later || start());
}

DaemonRig::~DaemonRig()
{
    if (!QTest::currentTestFailed())
        return;
    QFile log(logPath());
    if (log.open(QIODevice::ReadOnly))
        qWarning("daemon log:\n%s", log.read(shownLogBytes).constData());
}

bool DaemonRig::start(const QStringList &wrapper, const QString &socketPath)
{
    daemon.setWrapper(wrapper);
    return daemon.start(socketPath.isEmpty() ? socket() : socketPath, logPath());
}

QMap<QString, QString> DaemonRig::environment() const
{
    return shellEnvironment(home());
}

bool DaemonRig::create(DaemonConnection &connection, const QString &id) const
{
    return createSession(connection, socket(), id, home());
}

} // namespace wendlark::test
