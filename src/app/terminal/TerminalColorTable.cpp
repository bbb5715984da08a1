#include "terminal/TerminalColorTable.h"

#include "terminal/TerminalPalette.h"

namespace wendlark {

TerminalColorTable::TerminalColorTable()
{
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    for (int i = 0; i < 216; ++i)
        m_table[size_t(16 + i)] = qRgb(kLevels[i / 36], kLevels[i / 6 % 6], kLevels[i % 6]);
    for (int i = 0; i < 24; ++i)
        m_table[size_t(232 + i)] = qRgb(8 + 10 * i, 8 + 10 * i, 8 + 10 * i);
    apply(TerminalPalette::dark());
}

void TerminalColorTable::apply(const TerminalPalette &palette)
{
    setAnsi(palette.ansi);
    setDefaults(palette.foreground, palette.background);
    m_selection = palette.selection;
    m_appearance = palette.appearance;
}

void TerminalColorTable::setAnsi(int index, const QColor &color)
{
    if (index >= 0 && index < 16)
        m_table[size_t(index)] = color.rgb();
}

void TerminalColorTable::setAnsi(const std::array<QColor, 16> &colors)
{
    for (size_t i = 0; i < colors.size(); ++i)
        m_table[i] = colors[i].rgb();
}

void TerminalColorTable::setDefaults(const QColor &foreground, const QColor &background)
{
    m_foreground = foreground.rgb();
    m_background = background.rgb();
}

} // namespace wendlark
