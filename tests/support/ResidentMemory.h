#pragma once

#include <QtGlobal>

namespace wendlark::test {

// A process's resident memory in KiB, from /proc; -1 when it cannot be read.
qint64 residentKiB(qint64 pid);

} // namespace wendlark::test
