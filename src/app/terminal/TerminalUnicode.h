#pragma once

namespace wendlark {

// Character widths and grapheme cluster boundaries, from utf8proc (the only code that reads it).
namespace TerminalUnicode {

// Columns a character takes as programs count them with wcwidth: 0 for marks and other
// characters that join the one before, 2 for wide and emoji presentation characters, else 1.
int width(char32_t codepoint);
// Whether a grapheme cluster boundary lies between `before` and `codepoint`. `state` carries what
// the rules need over a run (regional indicator pairs, emoji ZWJ sequences); 0 starts afresh.
bool breaksBefore(char32_t before, char32_t codepoint, int &state);

} // namespace TerminalUnicode

} // namespace wendlark
