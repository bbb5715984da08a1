#pragma once

#include "base/LarkStateTypes.h"

#include <QByteArray>

namespace wendlark {

// In the light appearance, program output meant for a dark background is made readable: white
// text (SGR 37 and 97) becomes black and a black or dark grey 256-colour background (48;5;0 and
// 48;5;8) becomes light grey. Only those four exact parameter texts are rewritten; each chunk is
// looked at by itself, so a sequence split between chunks passes unchanged. In the dark
// appearance the chunk is returned as it is.
QByteArray rewriteDarkColorsForLight(const QByteArray &chunk, Appearance appearance);

} // namespace wendlark
