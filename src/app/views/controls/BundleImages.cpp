/*
 * Registers the compiled-in resource bundle lazily before handing out any image path. Each getter
 * returns a resource path, and the tray glyph picks its light or dark file by tone.
 */
#include "views/controls/BundleImages.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function of the global namespace, so it is called from here.
static void initBundleImages()
{
    Q_INIT_RESOURCE(resources);
}

namespace wendlark::BundleImages {

void ensureLoaded()
{
    // C++ runs a function-local static's initialiser only once, even when threads race to the
    // first call, so registration happens a single time.
    static const bool loaded = [] {
        initBundleImages();
        return true;
    }();
    // The flag exists only to trigger the registration; Q_UNUSED silences the warning for a
    // variable that is never read.
    Q_UNUSED(loaded);
}

QString menuBarIconSvg(TrayGlyphTone::Tone tone)
{
    ensureLoaded();
    // Any tone other than light gets the dark file.
    return tone == TrayGlyphTone::Tone::light ? QStringLiteral(":/images/MenuBarIcon.svg")
                                              : QStringLiteral(":/images/MenuBarIconDark.svg");
}

QString menuBarIconPng(TrayGlyphTone::Tone tone)
{
    ensureLoaded();
    return tone == TrayGlyphTone::Tone::light ? QStringLiteral(":/images/MenuBarIcon.png")
                                              : QStringLiteral(":/images/MenuBarIconDark.png");
}

QString logoSvg()
{
    ensureLoaded();
    return QStringLiteral(":/images/wendlark-logo.svg");
}

QString turtleSvg()
{
    ensureLoaded();
    return QStringLiteral(":/images/turtle-original.svg");
}

} // namespace wendlark::BundleImages
