#include "platform/SystemMonospaceFont.h"

#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

namespace wendlark {

namespace {

QString fontconfigMatch(const char *name)
{
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(name));
    if (!pattern)
        return {};
    QString family;
    // The same steps as any fontconfig client that asks for a name, so the user's own aliases
    // for "monospace" are honoured.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern *match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8 *value = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value)
            family = QString::fromUtf8(reinterpret_cast<const char *>(value));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

} // namespace

QString systemMonospaceFamily()
{
    const QString family = fontconfigMatch("monospace");
    return family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family() : family;
}

} // namespace wendlark
