/*
 * Gives a character's column width and the grapheme cluster boundaries. Code points below U+0300
 * are decided inline; the rest take utf8proc's width, and a zero width stands only for nonspacing
 * and enclosing marks and format characters.
 */
#include "terminal/TerminalUnicode.h"

#include <utf8proc.h>

namespace wendlark::TerminalUnicode {

int width(char32_t codepoint)
{
    // Controls, DEL and the soft hyphen take no column here.
    if (codepoint < 0x300)
        return codepoint >= 0x20 && codepoint != 0x7f && codepoint != 0xad ? 1 : 0;
    const auto c = utf8proc_int32_t(codepoint);
    const int w = utf8proc_charwidth(c);
    if (w != 0)
        return w;
    // utf8proc gives 0 to the unassigned and the private use too: those still take a cell.
    switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF: return 0;
    default: return 1;
    }
}

bool breaksBefore(char32_t before, char32_t codepoint, int &state)
{
    utf8proc_int32_t s = state;
    const bool breaks = utf8proc_grapheme_break_stateful(utf8proc_int32_t(before),
                                                         utf8proc_int32_t(codepoint), &s);
    state = int(s);
    return breaks;
}

} // namespace wendlark::TerminalUnicode
