#pragma once

#include <cstdint>

namespace wendlark {

// A colour as the terminal resolves it: three 8-bit channels, nothing else. The views turn it
// into their own colour type when they draw.
struct TerminalRgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    // From 0xRRGGBB.
    static constexpr TerminalRgb fromHex(uint32_t rgb)
    {
        return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    }
    constexpr uint32_t hex() const { return uint32_t(red) << 16 | uint32_t(green) << 8 | blue; }

    friend constexpr bool operator==(TerminalRgb, TerminalRgb) = default;
};

} // namespace wendlark
