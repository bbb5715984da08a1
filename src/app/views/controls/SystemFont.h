#pragma once

#include "views/controls/LarkIcon.h"

#include <QFont>
#include <QGuiApplication>

#include <cmath>

namespace wendlark {

// The desktop's interface font at a size the type scale does not name, for the few symbols and
// figures the cards size on their own. Sizes are logical pixels, as everywhere.
inline QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setItalic(false);
    return font;
}

// The width of a symbol that stands alone beside text of `font`, not in the 16-wide title column.
inline int symbolWidth(const QFont &font)
{
    return int(std::ceil(LarkIcon::glyphSize(font)));
}

} // namespace wendlark
