#include "ListeningPorts.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

#include <unistd.h>

namespace wendlark::test {

namespace {

// The state column's value for a listening socket.
constexpr char kListen[] = "0A";

// The socket inodes the process holds open.
QSet<QByteArray> socketInodes(qint64 pid)
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &name : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // The link reads "socket:[12345]"; Qt would take it for a relative path.
        char target[128] = {};
        const ssize_t length = ::readlink(QFile::encodeName(fds.filePath(name)).constData(), target,
                                          sizeof target - 1);
        const QByteArray text(target, length > 0 ? length : 0);
        if (text.startsWith("socket:[") && text.endsWith(']'))
            inodes.insert(text.mid(8).chopped(1));
    }
    return inodes;
}

} // namespace

QList<quint16> listeningTcpPorts(qint64 pid)
{
    const QSet<QByteArray> own = socketInodes(pid);
    QList<quint16> ports;
    for (const char *table : {"tcp", "tcp6"}) {
        QFile file(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the header
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // sl local remote st tx:rx tr:when retrnsmt uid timeout inode ...
            if (fields.size() < 10 || fields.at(3) != kListen || !own.contains(fields.at(9)))
                continue;
            bool ok = false;
            const QByteArray &local = fields.at(1);
            const uint port = local.mid(local.lastIndexOf(':') + 1).toUInt(&ok, 16);
            if (ok)
                ports.append(quint16(port));
        }
    }
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

} // namespace wendlark::test
