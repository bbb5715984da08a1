// TerminalState: select graphic rendition (SGR), with colon sub-arguments.
#include "terminal/TerminalState.h"

#include <algorithm>

namespace wendlark {

void TerminalState::setForeground(TerminalColor color)
{
    const bool concealed = m_pen.concealed(); // it rides in the colour's spare bit
    m_pen.fg = color;
    m_pen.setConcealed(concealed);
}

// Reads an extended colour (38, 48, 58) whose selector is slot i + 1; returns the slots used
// after slot i. Colon form: 38:5:n, 38:2:r:g:b or 38:2:<colour space>:r:g:b (the space may be
// empty). Semicolon form: 38;5;n and 38;2;r;g;b.
int TerminalState::readColor(const TerminalSequence &s, int i, TerminalColor &color) const
{
    auto channel = [&](int slot) { return uint8_t(std::clamp(s.arg(slot), 0, 255)); };
    if (s.hasSub(i)) {
        int end = i + 1;
        while (s.hasSub(end))
            ++end;
        const int subs = end - i; // slots after i that belong to it
        const int kind = s.arg(i + 1, -1);
        if (kind == 5 && subs >= 2) {
            color = TerminalColor::indexed(channel(i + 2));
        } else if (kind == 2 && subs >= 4) {
            const int first = subs >= 5 ? i + 3 : i + 2;
            color = TerminalColor::rgb(channel(first), channel(first + 1), channel(first + 2));
        }
        return subs;
    }
    const int kind = s.arg(i + 1, -1);
    if (kind == 5) {
        if (i + 2 < s.count)
            color = TerminalColor::indexed(channel(i + 2));
        return std::min(2, s.count - 1 - i);
    }
    if (kind == 2) {
        if (i + 4 < s.count)
            color = TerminalColor::rgb(channel(i + 2), channel(i + 3), channel(i + 4));
        return std::min(4, s.count - 1 - i);
    }
    return std::min(1, s.count - 1 - i);
}

void TerminalState::selectGraphicRendition(const TerminalSequence &s)
{
    TerminalCell &pen = m_pen;
    if (s.count == 0) {
        pen = TerminalCell();
        m_underline = TerminalColor();
        applyExtras();
        return;
    }
    bool extras = false; // the pen was reset or its underline colour changed
    for (int i = 0; i < s.count; ++i) {
        const int v = s.arg(i);
        int used = 0;
        switch (v) {
        case 0:
            pen = TerminalCell();
            m_underline = TerminalColor();
            extras = true;
            break;
        case 1: pen.bold = 1; break;
        case 2: pen.dim = 1; break;
        case 3: pen.italic = 1; break;
        case 4:
            if (s.hasSub(i)) {
                // 4:0 none, 4:1 single, 4:2 double, 4:3 curly; dotted and dashed draw single.
                const int style = s.arg(i + 1);
                pen.underline = style == 0 ? 0 : style == 2 ? 2 : style == 3 ? 3 : 1;
            } else {
                pen.underline = 1;
            }
            break;
        case 5:
        case 6: pen.blink = 1; break;
        case 7: pen.inverse = 1; break;
        case 8: pen.setConcealed(true); break;
        case 9: pen.strike = 1; break;
        case 21: pen.underline = 2; break;
        case 22: pen.bold = 0, pen.dim = 0; break;
        case 23: pen.italic = 0; break;
        case 24: pen.underline = 0; break;
        case 25: pen.blink = 0; break;
        case 27: pen.inverse = 0; break;
        case 28: pen.setConcealed(false); break;
        case 29: pen.strike = 0; break;
        case 38: {
            TerminalColor c = pen.fg;
            used = readColor(s, i, c);
            setForeground(c);
            break;
        }
        case 39: setForeground(TerminalColor()); break;
        case 48: used = readColor(s, i, pen.bg); break;
        case 49: pen.bg = TerminalColor(); break;
        case 58:
            used = readColor(s, i, m_underline);
            extras = true;
            break;
        case 59:
            m_underline = TerminalColor();
            extras = true;
            break;
        default:
            if (v >= 30 && v <= 37)
                setForeground(TerminalColor::indexed(uint8_t(v - 30)));
            else if (v >= 40 && v <= 47)
                pen.bg = TerminalColor::indexed(uint8_t(v - 40));
            else if (v >= 90 && v <= 97)
                setForeground(TerminalColor::indexed(uint8_t(v - 90 + 8)));
            else if (v >= 100 && v <= 107)
                pen.bg = TerminalColor::indexed(uint8_t(v - 100 + 8));
            break;
        }
        i += used;
        // Sub-arguments of anything else are skipped with it.
        while (s.hasSub(i))
            ++i;
    }
    if (extras)
        applyExtras();
}

} // namespace wendlark
