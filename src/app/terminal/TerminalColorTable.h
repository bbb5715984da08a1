#pragma once

#include "terminal/TerminalCellColors.h"
#include "terminal/TerminalRgb.h"

#include <array>

namespace wendlark {

// Turns cell colours into RGB: the 16 settable colours, xterm's 6x6x6 cube and grey ramp for
// 16-255, and the default text and background colours, for one appearance.
class TerminalColorTable {
public:
    TerminalColorTable();

    void setAnsi(int index, TerminalRgb color);
    void setAnsi(const std::array<TerminalRgb, 16> &colors);
    // Any of the 256 (OSC 4 reaches the cube and the ramp too).
    void setIndexed(int index, TerminalRgb color) { m_table[size_t(index & 0xFF)] = color; }
    void setDefaults(TerminalRgb foreground, TerminalRgb background);
    void setAppearance(Appearance appearance) { m_appearance = appearance; }

    TerminalRgb foreground() const { return m_foreground; }
    TerminalRgb background() const { return m_background; }
    Appearance appearance() const { return m_appearance; }
    TerminalRgb indexed(int index) const { return m_table[size_t(index & 0xFF)]; }
    TerminalRgb resolve(TerminalColor color, bool isForeground) const
    {
        switch (color.kind()) {
        case TerminalColor::Kind::Indexed: return m_table[color.index()];
        case TerminalColor::Kind::Rgb: return TerminalRgb::fromHex(color.rgbValue());
        default: return isForeground ? m_foreground : m_background;
        }
    }
    // The colours a cell is drawn with in this table's appearance, inverse video aside.
    TerminalRgb resolveForeground(const TerminalCell &cell) const
    {
        return resolve(colorsForAppearance(cell, m_appearance).fg, true);
    }
    TerminalRgb resolveBackground(const TerminalCell &cell) const
    {
        return resolve(colorsForAppearance(cell, m_appearance).bg, false);
    }

private:
    std::array<TerminalRgb, 256> m_table;
    TerminalRgb m_foreground;
    TerminalRgb m_background;
    Appearance m_appearance = Appearance::dark;
};

} // namespace wendlark
