#pragma once

#include "terminal/TerminalKey.h"

#include <QByteArray>
#include <QStringView>

namespace wendlark {

// xterm's encoding of keys: what a key with its modifiers sends to the program.
class KeyEncoder {
public:
    static QByteArray encodeKey(TerminalKey key, TerminalModifiers modifiers, TerminalKeyModes modes);
    // Text typed with the keyboard. With Control, a single character becomes its control code
    // (Ctrl+A is 0x01, Ctrl+Space and Ctrl+@ are NUL, Ctrl+[ is ESC, ...); Alt prefixes ESC.
    static QByteArray encodeText(QStringView text, TerminalModifiers modifiers);
    // The control code that Control turns `c` into, or -1 when it has none.
    static int controlCode(char32_t c);
};

} // namespace wendlark
