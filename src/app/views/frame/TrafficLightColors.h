#pragma once

#include <QColor>

// The fills, borders and glyph colours of the window buttons. The same in both appearances.
namespace wendlark::TrafficLightColors {

inline QColor tlClose()
{
    return QColor(0xFF, 0x5F, 0x57);
}
inline QColor tlCloseBorder()
{
    return QColor(0xE0, 0x44, 0x3E);
}
inline QColor tlCloseGlyph()
{
    return QColor(0x4D, 0x00, 0x00);
}
// Never visible: the minimise button is always disabled.
inline QColor tlMinimizeGlyph()
{
    return QColor(0x98, 0x57, 0x00);
}
inline QColor tlFullscreen()
{
    return QColor(0x28, 0xC8, 0x40);
}
inline QColor tlFullscreenBorder()
{
    return QColor(0x1A, 0xAB, 0x29);
}
inline QColor tlFullscreenGlyph()
{
    return QColor(0x00, 0x64, 0x00);
}
// Every button while the panel window is not active, and always the minimise button.
inline QColor tlInactive()
{
    return QColor(0x9D, 0x9D, 0x9D);
}
inline QColor tlInactiveBorder()
{
    return QColor(0x82, 0x82, 0x82);
}

} // namespace wendlark::TrafficLightColors
