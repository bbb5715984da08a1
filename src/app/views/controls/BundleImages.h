#pragma once

#include "style/TrayGlyphTone.h"

#include <QString>

// The application's own images, compiled into the core library (resources/resources.qrc).
namespace wendlark::BundleImages {

// Registers the images with the resource system. The library is static, so nothing would pull
// the compiled images into an executable without this call. Each path below makes it first.
void ensureLoaded();

// The status item's glyph in one of its two tones (light for dark trays, dark for light ones), on
// transparent. The PNG (with an @2x sibling) serves trays that take no SVG.
QString menuBarIconSvg(TrayGlyphTone::Tone tone);
QString menuBarIconPng(TrayGlyphTone::Tone tone);
// The splash's and the about view's logo.
QString logoSvg();
// The about view's turtle.
QString turtleSvg();

} // namespace wendlark::BundleImages
