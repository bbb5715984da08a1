/*
 * Builds the type scale. Each accessor, generated by one macro, returns a reference to a
 * function-static QFont built on its first call. The font starts from the application font and is
 * given a pixel size, a weight and optionally the monospace family. The monospace family is chosen
 * once from a preference list checked against the font database. Because every font is stored on
 * first use, later changes to the application font do not reach fonts that were already built.
 */
#include "style/LarkType.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace wendlark::LarkType {

namespace {

enum class Design { standard, monospaced };

// Starts from a copy of the application font, so the family and other settings follow the desktop
// unless monospaced is asked for. setPixelSize replaces any point size, and italic is always
// cleared.
QFont makeFont(int pixelSize, QFont::Weight weight, Design design = Design::standard)
{
    QFont font = QGuiApplication::font();
    if (design == Design::monospaced) {
        font.setFamily(monospaceFamily());
        // The style hint and fixed pitch let font matching pick another monospace face if the
        // chosen family cannot be loaded.
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    }
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setItalic(false);
    return font;
}

} // namespace

QStringList monospaceFamilyCandidates()
{
    return {QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"),
            QStringLiteral("Liberation Mono"), QStringLiteral("Monospace")};
}

QString firstInstalledFamily(const QStringList &candidates)
{
    // Checked in list order and the first hit wins. For example, if only the second and third
    // candidates are installed, the second is returned.
    for (const QString &family : candidates) {
        if (QFontDatabase::hasFamily(family))
            return family;
    }
    // Used only when no candidate is installed: the platform's own fixed-pitch family.
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString monospaceFamily()
{
    // Looked up once; fonts installed after the first call are not seen.
    static const QString family = firstInstalledFamily(monospaceFamilyCandidates());
    return family;
}

// Defines name() as a function that returns a reference to a function-local static, so the
// reference stays valid for the rest of the program. The remaining arguments are forwarded to
// makeFont, so design defaults to standard.
#define WENDLARK_FONT(name, ...)                                                                        \
    const QFont &name()                                                                                 \
    {                                                                                                   \
        static const QFont font = makeFont(__VA_ARGS__);                                                \
        return font;                                                                                    \
    }

WENDLARK_FONT(body, 13, QFont::Medium)
WENDLARK_FONT(bodyEmph, 13, QFont::DemiBold)
WENDLARK_FONT(bodyReg, 13, QFont::Normal)
WENDLARK_FONT(bodyMono, 13, QFont::Normal, Design::monospaced)
WENDLARK_FONT(bodyMonoEmph, 13, QFont::Medium, Design::monospaced)
WENDLARK_FONT(label, 12, QFont::Medium)
WENDLARK_FONT(labelEmph, 12, QFont::DemiBold)
WENDLARK_FONT(labelReg, 12, QFont::Normal)
// 16, unlike the other label sizes: it is the large monospace label.
WENDLARK_FONT(labelMono, 16, QFont::Medium, Design::monospaced)
WENDLARK_FONT(labelMonoReg, 12, QFont::Normal, Design::monospaced)
WENDLARK_FONT(caption, 11, QFont::Normal)
WENDLARK_FONT(captionEmph, 11, QFont::Medium)
WENDLARK_FONT(captionStrong, 11, QFont::DemiBold)
WENDLARK_FONT(captionBold, 11, QFont::Bold)
WENDLARK_FONT(micro, 10, QFont::Medium)
WENDLARK_FONT(microReg, 10, QFont::Normal)
WENDLARK_FONT(microMono, 10, QFont::Normal, Design::monospaced)
WENDLARK_FONT(microStrong, 10, QFont::DemiBold)
WENDLARK_FONT(chevron, 8, QFont::Medium)
WENDLARK_FONT(chevronStrong, 8, QFont::DemiBold)
WENDLARK_FONT(pip, 8, QFont::Bold)
WENDLARK_FONT(closeGlyph, 9, QFont::Bold)
WENDLARK_FONT(formValue, 14, QFont::Normal)
WENDLARK_FONT(formValueEmph, 14, QFont::Medium)
WENDLARK_FONT(formValueStrong, 14, QFont::DemiBold)
WENDLARK_FONT(heroXL, 28, QFont::Medium)
WENDLARK_FONT(heroL, 24, QFont::Light)
WENDLARK_FONT(heroM, 20, QFont::Bold)
WENDLARK_FONT(titleL, 18, QFont::DemiBold)
WENDLARK_FONT(titleM, 16, QFont::DemiBold)
WENDLARK_FONT(badgeBold, 15, QFont::Bold)
WENDLARK_FONT(iconGlyphCTA, 16, QFont::DemiBold)
WENDLARK_FONT(iconGlyphFAB, 18, QFont::DemiBold)
WENDLARK_FONT(iconGlyphXL, 32, QFont::Normal)

#undef WENDLARK_FONT

} // namespace wendlark::LarkType
