/*
 * Builds the dark and light terminal palettes once each, pairing a fixed 16-colour table with the
 * theme's background, text and selection colours, and turns a palette into the 8-bit colour table
 * the engine resolves cells with. forAppearance gives the light palette only for the light
 * appearance and the dark one for any other.
 */
#include "models/TerminalPalette.h"

#include "style/LarkTheme.h"

namespace wendlark {

namespace {

// Channels are given as 16-bit values whose two bytes are equal, i.e. 8-bit values times 257.
std::array<QColor, 16> palette(const std::array<QRgb, 16> &rgb)
{
    std::array<QColor, 16> out;
    for (size_t i = 0; i < rgb.size(); ++i)
        out[i] = QColor::fromRgba64(qRed(rgb[i]) * 257, qGreen(rgb[i]) * 257, qBlue(rgb[i]) * 257);
    return out;
}

// Background, text and selection are the theme's, so the terminal and the panel around it agree.
TerminalPalette themed(Appearance appearance, const std::array<QColor, 16> &ansi)
{
    const LarkTheme theme(appearance, std::nullopt);
    return {theme.nsTermBg(), theme.nsTermFg(), theme.nsTermSelectionBg(), ansi, appearance};
}

TerminalRgb rgbOf(const QColor &color)
{
    // red(), green() and blue() return 8-bit channels, so a value stored times 257 comes back as
    // its original byte.
    return {uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue())};
}

} // namespace

TerminalColorTable TerminalPalette::colorTable() const
{
    TerminalColorTable table;
    for (size_t i = 0; i < ansi.size(); ++i)
        table.setAnsi(int(i), rgbOf(ansi[i]));
    table.setDefaults(rgbOf(foreground), rgbOf(background));
    table.setAppearance(appearance);
    return table;
}

const TerminalPalette &TerminalPalette::dark()
{
    // A function-local static: built on the first call and returned by reference on every later
    // one.
    static const TerminalPalette p = themed(
        Appearance::dark,
        palette({0x000000, 0xC23621, 0x25BC24, 0xADAD27, 0x648CFF, 0xD338D3, 0x33BBC8, 0xCBCCCD,
                 0x818383, 0xFC391F, 0x31E722, 0xEAEC23, 0x82B4FF, 0xF935F8, 0x14F0F0, 0xE9EBEB}));
    return p;
}

const TerminalPalette &TerminalPalette::light()
{
    static const TerminalPalette p = themed(
        Appearance::light,
        palette({0x000000, 0xC23621, 0x1C781C, 0x786800, 0x1248CA, 0xA334A3, 0x007480, 0xDADADA,
                 0x767676, 0xDE382B, 0x208020, 0x7C6C00, 0x3F5AE9, 0xCC3ECC, 0x00748C, 0xF0F0F0}));
    return p;
}

const TerminalPalette &TerminalPalette::forAppearance(Appearance appearance)
{
    return appearance == Appearance::light ? light() : dark();
}

} // namespace wendlark
