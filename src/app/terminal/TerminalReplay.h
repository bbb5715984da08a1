#pragma once

#include <QByteArray>

namespace wendlark {

class TerminalEngine;

// The bytes that draw what an engine holds (its screens, its scrollback, the cursor, the pen
// and the modes the program set) on a terminal of the same size: how a client that comes to a
// running program is shown what that program printed before. The bytes begin with a reset, so
// whatever the receiving terminal held is replaced, its scrollback included.
class TerminalReplay {
public:
    // At most about `budget` bytes: the oldest scrollback lines are left out first, and screens
    // that do not fit with their colours are drawn as plain text.
    static QByteArray encode(TerminalEngine &engine, qsizetype budget);
};

} // namespace wendlark
