#pragma once

#include <QByteArray>

namespace wendlark::bench {

// Deterministic terminal output of about `size` bytes, in the proportions a day of work makes:
// plain log lines, coloured listings, a full-screen program redrawing with cursor movement and a
// scroll region, and progress lines rewritten in place.
QByteArray generateOutput(qsizetype size, int columns, int rows);

} // namespace wendlark::bench
