/*
 * Picks the tray glyph's tone from WCAG relative luminance: an announced icon colour gets the
 * drawing on its own side of the equal-contrast point, and a theme window colour gets the drawing
 * on the other side.
 */
#include "style/TrayGlyphTone.h"

#include <cmath>

namespace wendlark::TrayGlyphTone {

namespace {

double linear(float channel)
{
    // Undoes the sRGB transfer curve: very dark channels scale linearly, the rest follow the 2.4
    // power.
    return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

Tone forTray(const std::optional<QColor> &announcedForeground, const QColor &themeWindow)
{
    if (announcedForeground)
        return relativeLuminance(*announcedForeground) > equalContrastLuminance ? Tone::light
                                                                                : Tone::dark;
    return relativeLuminance(themeWindow) > equalContrastLuminance ? Tone::dark : Tone::light;
}

} // namespace wendlark::TrayGlyphTone
