#pragma once

#include "terminal/TerminalCellColors.h"

#include <QColor>

#include <array>

namespace wendlark {

struct TerminalPalette;

// Turns cell colours into RGB: the 16 settable colours, xterm's 6x6x6 cube and grey ramp for
// 16-255, and the default text and background colours.
class TerminalColorTable {
public:
    TerminalColorTable();

    void setAnsi(int index, const QColor &color);
    void setAnsi(const std::array<QColor, 16> &colors);
    void setDefaults(const QColor &foreground, const QColor &background);
    // The 16 colours, the defaults and the selection of one appearance.
    void apply(const TerminalPalette &palette);
    void setSelection(const QColor &color) { m_selection = color; }

    QRgb foreground() const { return m_foreground; }
    QRgb background() const { return m_background; }
    QColor selection() const { return m_selection; }
    Appearance appearance() const { return m_appearance; }
    QRgb indexed(int index) const { return m_table[size_t(index & 0xFF)]; }
    QRgb resolve(TerminalColor color, bool isForeground) const
    {
        switch (color.kind()) {
        case TerminalColor::Kind::Indexed: return m_table[color.index()];
        case TerminalColor::Kind::Rgb: return 0xFF000000u | color.rgbValue();
        default: return isForeground ? m_foreground : m_background;
        }
    }
    // The colours a cell is drawn with in this table's appearance, inverse video aside.
    QRgb resolveForeground(const TerminalCell &cell) const
    {
        return resolve(colorsForAppearance(cell, m_appearance).fg, true);
    }
    QRgb resolveBackground(const TerminalCell &cell) const
    {
        return resolve(colorsForAppearance(cell, m_appearance).bg, false);
    }

private:
    std::array<QRgb, 256> m_table;
    QRgb m_foreground;
    QRgb m_background;
    QColor m_selection;
    Appearance m_appearance = Appearance::dark;
};

} // namespace wendlark
