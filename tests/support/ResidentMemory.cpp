/*
 * Reads /proc/<pid>/status and takes the number after "VmRSS:"; "VmRSS:   5120 kB" gives 5120.
 */
#include "ResidentMemory.h"

#include <QFile>

namespace wendlark::test {

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace wendlark::test
