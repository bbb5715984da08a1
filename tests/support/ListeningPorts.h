#pragma once

#include <QList>
#include <QtGlobal>

namespace wendlark::test {

// The TCP ports (IPv4 and IPv6) that process `pid` listens on, as the system reports them: the
// listening sockets of /proc/<pid>/net/tcp and tcp6 whose inode is one of the process's own
// open descriptors. Sorted, without repeats.
QList<quint16> listeningTcpPorts(qint64 pid);

} // namespace wendlark::test
