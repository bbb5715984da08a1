/*
 * Builds the 256 colours that resolve() in the header reads. The constructor fills slots 0-15 with
 * xterm's sixteen, slots 16-231 with a 6x6x6 cube and slots 232-255 with a 24-step grey ramp.
 * After that, the setters overwrite only the sixteen or the default text and background colours.
 */
#include "terminal/TerminalColorTable.h"

#include <algorithm>

namespace wendlark {

// Until a palette is applied (the daemon's screens never get one) the 16 colours and the defaults
// are xterm's own.
TerminalColorTable::TerminalColorTable()
    : m_foreground(TerminalRgb::fromHex(0xE5E5E5))
    , m_background(TerminalRgb::fromHex(0x000000))
{
    setAnsi(
        {TerminalRgb::fromHex(0x000000), TerminalRgb::fromHex(0xCD0000), TerminalRgb::fromHex(0x00CD00),
         TerminalRgb::fromHex(0xCDCD00), TerminalRgb::fromHex(0x0000EE), TerminalRgb::fromHex(0xCD00CD),
         TerminalRgb::fromHex(0x00CDCD), TerminalRgb::fromHex(0xE5E5E5), TerminalRgb::fromHex(0x7F7F7F),
         TerminalRgb::fromHex(0xFF0000), TerminalRgb::fromHex(0x00FF00), TerminalRgb::fromHex(0xFFFF00),
         TerminalRgb::fromHex(0x5C5CFF), TerminalRgb::fromHex(0xFF00FF), TerminalRgb::fromHex(0x00FFFF),
         TerminalRgb::fromHex(0xFFFFFF)});
    // Each cube axis takes one of these six levels. For i = 100 (slot 116), the levels used are
    // 100/36 = 2, 100/6%6 = 4 and 100%6 = 4, giving {135, 215, 215}.
    static constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    for (int i = 0; i < 216; ++i)
        m_table[size_t(16 + i)] = {kLevels[i / 36], kLevels[i / 6 % 6], kLevels[i % 6]};
    for (int i = 0; i < 24; ++i) {
        // The ramp runs 8, 18, …, 238 in steps of ten.
        const auto grey = uint8_t(8 + 10 * i);
        m_table[size_t(232 + i)] = {grey, grey, grey};
    }
}

void TerminalColorTable::setAnsi(int index, TerminalRgb color)
{
    // An index outside 0-15 is ignored, whereas setIndexed wraps its index into 0-255.
    if (index >= 0 && index < 16)
        m_table[size_t(index)] = color;
}

void TerminalColorTable::setAnsi(const std::array<TerminalRgb, 16> &colors)
{
    // Only slots 0-15 are overwritten; the cube and the ramp stay as they are.
    std::copy(colors.begin(), colors.end(), m_table.begin());
}

void TerminalColorTable::setDefaults(TerminalRgb foreground, TerminalRgb background)
{
    m_foreground = foreground;
    m_background = background;
}

} // namespace wendlark
