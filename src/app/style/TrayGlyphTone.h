#pragma once

#include <QColor>

#include <optional>

// Which of the tray glyph's two drawings stands out on a tray: the light bird on a dark tray, the
// dark bird on a light one.
namespace wendlark::TrayGlyphTone {

enum class Tone { light, dark };

// The tray's own word comes first: a tray that announces the colour of its symbolic icons gets the
// drawing nearer to that colour. Otherwise the tray is taken to follow the desktop's theme, whose
// window colour is `themeWindow`, and gets the drawing that stands out on it.
Tone forTray(const std::optional<QColor> &announcedForeground, const QColor &themeWindow);

// The relative luminance (WCAG) at which black and white contrast equally with a colour: above
// it black stands out more.
inline constexpr double equalContrastLuminance = 0.179;

// WCAG relative luminance of an sRGB colour, 0 (black) to 1 (white).
double relativeLuminance(const QColor &color);

} // namespace wendlark::TrayGlyphTone
