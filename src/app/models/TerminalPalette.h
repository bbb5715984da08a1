#pragma once

#include "base/LarkStateTypes.h"
#include "terminal/TerminalColorTable.h"

#include <QColor>

#include <array>

namespace wendlark {

// The terminal's colours for one appearance: background, text, selection and the 16-colour
// palette (indices 0-7 normal, 8-15 bright).
struct TerminalPalette {
    QColor background;
    QColor foreground;
    QColor selection;
    std::array<QColor, 16> ansi;
    // Which one it is: the light one also changes how some cell colours are drawn.
    Appearance appearance = Appearance::dark;

    // What the engine resolves cell colours with in this appearance.
    TerminalColorTable colorTable() const;

    static const TerminalPalette &dark();
    static const TerminalPalette &light();
    static const TerminalPalette &forAppearance(Appearance appearance);
};

} // namespace wendlark
