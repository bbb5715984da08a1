#pragma once

#include "base/LarkStateTypes.h"
#include "terminal/TerminalCell.h"

namespace wendlark {

// The colours a cell is drawn with, before inverse video swaps them.
struct TerminalCellColors {
    TerminalColor fg;
    TerminalColor bg;
    friend constexpr bool operator==(TerminalCellColors, TerminalCellColors) = default;
};

// Output meant for a dark background made readable in the light appearance, at the time it is
// drawn, so cells keep what the program asked for and follow every change of appearance: white
// and bright white text (palette 7 and 15), bold or not, is drawn in the palette's own text colour
// (the weight is the cell's and stays); a black or dark grey background (palette 0 and 8) is drawn
// light grey (palette 7). The dark appearance draws the cell's own colours.
constexpr TerminalCellColors colorsForAppearance(const TerminalCell &cell, Appearance appearance)
{
    TerminalCellColors colors{cell.fg, cell.bg};
    if (appearance != Appearance::light)
        return colors;
    if (cell.fg == TerminalColor::indexed(7) || cell.fg == TerminalColor::indexed(15))
        colors.fg = TerminalColor();
    if (cell.bg == TerminalColor::indexed(0) || cell.bg == TerminalColor::indexed(8))
        colors.bg = TerminalColor::indexed(7);
    return colors;
}

} // namespace wendlark
